/*
 * Runs the scene lifecycle during and after loading. System scenes are prepared first, then every
 * scene is prepared and made ready in resumable steps driven by a shared cursor. Activation and
 * deactivation acquire or release element textures and scene sounds, and cascade to the scene's
 * zoom zones. Loading-screen placement moves the bar's crop, the glow and the continue prompt from
 * the phase and progress. A snapshot packs thirteen element states into flag bits, and the startup
 * scene is picked when it is set to play.
 */
#include "scene/scene_loading.h"

#include <algorithm>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/run/loading_phase.h"
#include "platform/log.h"
#include "scene/element_commands.h"
#include "scene/element_properties.h"
#include "scene/scene_camera.h"
#include "scene/scene_description.h"
#include "scene/scene_elements.h"
#include "scene/scene_prepare.h"
#include "scene/scene_sounds.h"
#include "scene/scene_update.h"

namespace mengine {

void prepareSystemScenes(SceneRegistry& registry) {
    if (Scene* images = registry.find(std::string_view("images"))) {
        // Black and white are looked up only after the images scene is prepared.
        prepareScene(registry, *images);
        registry.blackElement = findSceneElement(*images, "black");
        registry.whiteElement = findSceneElement(*images, "white");
        // Shown by scripts anywhere, so they are loaded once for the run.
        for (Element* e : {registry.blackElement, registry.whiteElement})
            if (e) acquireElementTexture(*e, true);
    }
    if (Scene* loading = registry.loading) {
        // The loading scene is made ready and activated immediately so that it can be drawn while
        // other scenes load.
        prepareScene(registry, *loading);
        makeSceneReady(registry, *loading);
        activateScene(registry, *loading, true);
    }
    if (Scene* pointers = registry.pointers) {
        prepareScene(registry, *pointers);
        // Pointer elements start hidden and inactive.
        for (Element* e : pointers->elements)
            if (e) e->flags &= ~(kElementVisible | kElementActive);
    }
}

// The cursor persists between calls, so work resumes where it stopped. When countOne returns true
// the step pauses and reports whether all scenes are done. Example: with 3 scenes and countOne
// true at once, the cursor becomes 1 and false is returned. An empty countOne runs every scene in
// one call.
bool prepareScenesStep(SceneRegistry& registry, size_t& cursor, const std::function<bool()>& countOne) {
    while (cursor < registry.size()) {
        prepareScene(registry, registry.at(cursor++));
        if (countOne && countOne()) return cursor >= registry.size();
    }
    return true;
}

bool readyScenesStep(SceneRegistry& registry, size_t& cursor, const std::function<bool()>& countOne) {
    while (cursor < registry.size()) {
        makeSceneReady(registry, registry.at(cursor++));
        if (countOne && countOne()) return cursor >= registry.size();
    }
    return true;
}

void activateScene(SceneRegistry& registry, Scene& scene, bool immediate) {
    scene.current = true;
    scene.active = true;
    for (Element* e : scene.elements) {
        if (!e) continue;
        // A system scene loads every element's texture; other scenes load only their visible
        // elements' textures.
        if (scene.system || e->visible()) acquireElementTexture(*e, immediate);
    }
    activateSceneSounds(registry, scene, registry.preloadSounds);
    // A scene's zoom zones open over it without a loading pause.
    for (size_t i = 0; i < registry.size(); ++i) {
        Scene& zone = registry.at(i);
        // The recursion also opens zones of zones; the self-check stops a scene that is its own
        // parent from recursing forever.
        if (zone.zoomZone && zone.parent == &scene && &zone != &scene) activateScene(registry, zone, immediate);
    }
}

void deactivateScene(SceneRegistry& registry, Scene& scene) {
    scene.current = false;
    scene.active = false;
    for (Element* e : scene.elements)
        if (e) releaseElementTexture(*e);
    deactivateSceneSounds(scene);
    for (size_t i = 0; i < registry.size(); ++i) {
        Scene& zone = registry.at(i);
        if (zone.zoomZone && zone.parent == &scene && &zone != &scene) deactivateScene(registry, zone);
    }
}

void placeLoadingScreen(SceneRegistry& registry, Scene& loading, int phase, double progress, bool clickAfterLoading) {
    progress = std::clamp(progress, 0.0, 1.0);
    static Atom* const cropOffsetX = atoms().internPermanent("crop_offset_x");
    Element* bar = findSceneElement(loading, "bar");
    float width = 0, left = 0;
    if (bar) {
        MImageAsset* image = elementImage(*bar);
        // The image's width is used, falling back to the base width when there is no image or its
        // width is not positive.
        width = image ? static_cast<float>(image->width()) : elementBaseWidth(*bar);
        if (width <= 0) width = elementBaseWidth(*bar);
        // The bar's left edge is its absolute x minus the anchor's share of its drawn width.
        left = bar->absX - bar->anchorX * bar->absW;
        // Example: width 400 and progress 0.25 give an offset of -400 + 100 = -300, hiding three
        // quarters of the bar. From kPhaseProfiles onward the offset is 0 and the full bar shows.
        const double offset = phase < kPhaseProfiles ? -width + width * progress : 0.0;
        bar->properties.getOrCreate(cropOffsetX) = Value::makeNumber(offset);
        bar->dirty = true;
    }
    if (Element* glow = findSceneElement(loading, "glow")) {
        if (bar) {
            // The glow sits at the bar's filled edge and moves only when a bar exists.
            glow->values[ValueX] = static_cast<float>(left + width * progress);
            glow->dirty = true;
        }
    }
    if (Element* more = findSceneElement(loading, "loading_continue")) {
        // The continue prompt shows only in the wait-for-click phase when clicking after loading
        // is required.
        if (phase == kPhaseWaitForClick && clickAfterLoading) more->flags |= kElementVisible | kElementActive;
        else more->flags &= ~(kElementVisible | kElementActive);
        more->dirty = true;
    }
}

uint32_t loadedStateBits(const Element& e) {
    // State i goes to bit kElementSnapshotShift + i in the listed order: visible is shift + 0,
    // crop element is shift + 12. An alpha other than 1024 counts as a state.
    const bool states[13] = {
        (e.flags & kElementVisible) != 0,
        (e.flags & kElementActive) != 0,
        (e.flags & kElementTinted) != 0,
        (e.flags & kElementAnimating) != 0,
        e.imageSource != nullptr,
        e.hasSizeOverride,
        e.hasScale,
        e.hasOffset,
        e.charsCount != 0,
        e.charsSpeed != 0,
        !e.hotspot.isEmpty(),
        e.alpha != 1024,
        e.cropElement != nullptr,
    };
    uint32_t bits = 0;
    for (int i = 0; i < 13; ++i)
        if (states[i]) bits |= 1u << (kElementSnapshotShift + i);
    return bits;
}

void snapshotLoadedState(SceneRegistry& registry) {
    for (size_t i = 0; i < registry.size(); ++i)
        for (Element* e : registry.at(i).elements)
            if (e) e->flags = (e->flags & ~kElementSnapshotMask) | loadedStateBits(*e);
}

Scene* startScene(SceneRegistry& registry) {
    Scene* s = registry.find(std::string_view("startup"));
    // The startup scene is returned only when its play flag is set; otherwise nullptr.
    return s && s->play ? s : nullptr;
}

}  // namespace mengine
