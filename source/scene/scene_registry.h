// The registry of scenes: the interface scene "game" at index 0 and one scene
// per line of data/scenes.cfg, with names, folders, parents and kinds, and
// each scene's script object with the variables the engine shares with it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/atom.h"
#include "core/assets/config.h"
#include "core/base/value.h"
#include "scene/element.h"
#include "script/command_body.h"

namespace mengine {

class MConfigurationAsset;
class ScriptRuntime;
struct SceneDrawer;
struct ScriptObject;
struct AnimationLayer;
struct ParticleLayer;

struct Scene {
    Atom* name = nullptr;
    Atom* baseName = nullptr;   // the name after its last '.', for file names
    Atom* folder = nullptr;
    Scene* parent = nullptr;
    int registryIndex = 0;
    int districtIndex = 0;

    bool system = false;
    bool gameplay = false;
    bool main = false;
    bool play = false;
    bool sub = false;
    bool zoomZone = false;
    bool zoom = false;
    bool puzzle = false;
    bool matchThree = false;
    bool minishow = false;
    bool hiddenObject = false;
    bool item = false;
    bool temporary = false;

    ScriptObject* script = nullptr;
    // The settings file "%s/_%s.sxcfg" (empty when missing), in file order.
    std::unique_ptr<MConfigurationAsset> settings;

    // Content, filled by preparation. elements is the draw order (a slot may
    // be empty); updateList holds every element, parents before children.
    std::vector<Element*> elements;
    std::vector<Element*> updateList;
    std::vector<ElementGroup*> groups;
    std::vector<SceneSound*> sounds;
    // Sound assets the scene acquired when it became active (its ambience
    // and, with BuildPreloadSounds, its effects); released on deactivation.
    std::vector<MAsset*> loadedSounds;
    size_t elementCountAtPreparation = 0;
    size_t groupCountAtPreparation = 0;
    Element* root = nullptr;
    Element* camera = nullptr;
    // root_top_left, root_top, root_top_right, root_left, root_right,
    // root_bottom_left, root_bottom, root_bottom_right.
    Element* rootAnchors[8] = {};
    int templateCounter = 0;
    bool preparing = false;
    bool prepared = false;
    bool ready = false;
    bool makingReady = false;

    // Per-tick state of the update and drawing.
    std::vector<Element*> animationList, fadeList, blendList, typingList;
    std::vector<HighlightLink*> highlightLinks;
    std::vector<Element*> updatedThisTick;  // scratch of the update
    SceneCamera sceneCamera;
    float sceneAlpha = 1;
    float blacknessAlpha = 0;
    int32_t firstToDraw = -1;
    bool zOrderChanged = false;
    bool drawListsChanged = false;
    bool updateRequested = false;
    bool active = false;   // updated this run (current or overlaid)
    bool current = false;  // textures of shown elements are held
    int64_t tickCounter = 0;

    // Camera and overlay numbers shared with the scene script.
    Value cameraX, cameraY, cameraScale, cameraScaleX, cameraScaleY;
    Value zoomScale, zoomScaleX, zoomScaleY, zoomAlpha, zoomCameraScale, zoomCameraOffset;
    Value backgroundBlacknessAlpha;
    Value pointerX, pointerY;
    Value openTime, closeTime, isOpened;
    Value isPassiveScene, noInventory, noPointer, noHud, layer, isSerializable;

    std::string folderText() const { return folder ? std::string(folder->view()) : std::string(); }
    std::string baseNameText() const { return baseName ? std::string(baseName->view()) : std::string(); }
};

class SceneRegistry;

// What the scene update, element commands and properties ask of the media
// layers (sound, video, skeletons, particles). The sound slots are filled
// by the game layer's installSound, the video slots by its installVideo;
// attach and elementStep are chained by installParticles and
// installSkeletons.
struct SceneMediaHooks {
    // Update step 12: videos, skeletons and emitters of an element advance.
    std::function<void(SceneRegistry&, Scene&, Element&, bool advancing)> elementStep;
    // Readiness: videos, skeletons and particle emitters of an element.
    std::function<void(SceneRegistry&, Scene&, Element&)> attach;
    // Update step 16: the release countdown of the scene's silent sounds.
    std::function<void(SceneRegistry&, Scene&)> soundCountdown;
    // reset: the element's video plays again from its first frame.
    std::function<void(Element&)> restartVideo;
    std::function<bool(const Element&)> videoPlaying;
    std::function<double(const Element&)> videoDuration;  // seconds; 0 while not loaded
    // Sound properties kept on the sound asset (volume, loop, random_seek,
    // inter_scene_fx, use_sound_volume, is_playing); false when not handled.
    std::function<bool(SceneSound&, Atom* name, Value& out)> readSoundAsset;
    std::function<bool(SceneSound&, Atom* name, const Value& in)> writeSoundAsset;
    // Preparation: a sound read from the scene's sound table gets its asset.
    std::function<void(SceneSound&)> soundPrepared;
};

// Steps of the scene update owned by other parts, called at their place,
// grouped by who fills them. Each may be left empty.
struct SceneUpdateHooks {
    // Filled by the animation part (installAnimations): time events, the
    // animation, blend and fade steps, wait entries, and what element
    // commands and properties ask of animations and fades.
    std::function<void(SceneRegistry&, Scene&)> timeEvents;      // steps 2 and 13
    std::function<void(SceneRegistry&, Scene&, bool advancing)> animationStep;  // step 3
    std::function<void(SceneRegistry&, Scene&)> blendStep;       // step 4 (before typing)
    std::function<void(SceneRegistry&, Scene&)> fadeStep;        // step 7 (before highlights)
    std::function<void(SceneRegistry&, Scene&, Element&, bool advancing)> addWaitEntries;  // step 6
    // Readiness: the element's animation started at time 0, not waiting.
    std::function<void(SceneRegistry&, Element&)> startIdleAnimation;
    std::function<void(SceneRegistry&, Element&)> endFade;           // show
    std::function<void(SceneRegistry&, Element&)> restartAnimation;  // move/set_z/rotate without a value
    std::function<float(const Element&)> animationSpeed;             // 1 without an animation
    std::function<void(SceneRegistry&, Element&, float speed)> setAnimationSpeed;
    // A dynamic element is about to return to its pool: release what other
    // parts hold for it (animation and fade states, emitter, references).
    // Each part that holds something chains itself in front.
    std::function<void(SceneRegistry&, Element&)> elementRemoved;

    // Filled by the game layer's pointer and its engine run.
    std::function<void(SceneRegistry&, Scene&)> takenObject;  // step 9: the carried element follows the pointer
    // The element of the hovered task (highlight step), or nullptr.
    std::function<Element*()> hoveredElement;
    // The screen pointer (for Pointer_x / Pointer_y).
    std::function<void(float& x, float& y)> pointer;

    // Filled by the fonts of the engine run (font_text).
    std::function<bool(int font)> fontExists;

    SceneMediaHooks media;
};


// True when the build configuration holds key with a text that lists name
// enclosed in colons (":a:b:" lists a and b).
bool isListed(const MConfigurationAsset* config, std::string_view key, std::string_view name);

// The extension of scene descriptions: "mscene" with BuildSupportMScene.
const char* sceneDescriptionExtension(const MConfigurationAsset* config);

// The kind flags of a scene from its folder, names and parent.
void classifyScene(Scene& scene, const MConfigurationAsset* config);

class SceneRegistry : public CommandContext {
public:
    // Registration: the interface scene, then data/scenes.cfg read through
    // the archives. With a runtime each scene gets its script object, its
    // own script text and its variables, and is registered as a `+` name in
    // the interface scene. The runtime may be null (tests of the model).
    void build(ScriptRuntime* rt, const MConfigurationAsset* config);

    // First scene of that name in registry order; nullptr when none.
    Scene* find(const Atom* name) const;
    Scene* find(std::string_view name) const;

    size_t size() const { return scenes_.size(); }
    Scene& at(size_t index) { return *scenes_[index]; }
    const Scene& at(size_t index) const { return *scenes_[index]; }

    Scene* interfaceScene = nullptr;
    Scene* guiImages = nullptr;
    Scene* hud = nullptr;
    Scene* overHud = nullptr;
    Scene* overlay = nullptr;
    Scene* inventory = nullptr;
    Scene* console = nullptr;
    Scene* particles = nullptr;
    Scene* loading = nullptr;
    Scene* pointers = nullptr;
    std::vector<Scene*> zoomTemplates;

    // The name of the loading scene (a restart may name another one).
    std::string loadingSceneName = "loading_se";

    // What scene content needs from the engine run. runtime and config are
    // set by build(); the others by the owner before preparing.
    ScriptRuntime* runtime = nullptr;
    const MConfigurationAsset* config = nullptr;
    float screenWidth = 640, screenHeight = 480;
    std::string languageSuffix;  // "" for the base language, "_de", ...
    int hotspotSizeIncrement = 0;
    bool preloadSounds = false;  // BuildPreloadSounds, set by build()
    ScenePools pools;
    SceneUpdateHooks updateHooks;
    // The drawing of the engine run (texts measured and drawn at once by
    // scripts); nullptr without one.
    SceneDrawer* drawer = nullptr;
    // The engine's solid images (elements "black" and "white" of "images").
    Element* blackElement = nullptr;
    Element* whiteElement = nullptr;
    // Animation, fade and overlay state (pools, wait list); set by
    // installAnimations.
    std::shared_ptr<AnimationLayer> animationLayer;
    // Emitters, free emitters and the particles' generator; set by
    // installParticles.
    std::shared_ptr<ParticleLayer> particleLayer;

private:
    Scene* addScene(ScriptRuntime* rt, const MConfigurationAsset* config, std::string_view name,
                    const std::string& folder, Scene* parent);
    void registerLine(ScriptRuntime* rt, const MConfigurationAsset* config, std::string_view line);
    void bindSceneVariables(ScriptRuntime& rt, Scene& scene);

    std::deque<std::unique_ptr<Scene>> scenes_;
};

}  // namespace mengine
