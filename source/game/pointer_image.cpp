// Pointer kinds, the choice of the pointer for a frame, the system cursor
// and the software pointer and carried item drawn over everything.
#include <cmath>
#include <string>

#include "core/assets/config.h"
#include "core/pictures/cursor_file.h"
#include "core/run/engine.h"
#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "core/display/renderer.h"
#include "core/assets/sprite_frame.h"
#include "game/pointer_internal.h"
#include "core/display/system_cursor.h"
#include "scene/element_commands.h"
#include "scene/element_properties.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// An element named with this prefix and at least one more character becomes a pointer kind named
// by the rest, so "pointer_look" gives "look".
constexpr std::string_view kPointerPrefix = "pointer_";

// Empty texts and non-text values count as no name, so they never match a pointer kind.
Atom* textOf(const Value& v) { return v.isText() && v.atom && v.atom->length > 0 ? v.atom : nullptr; }

// A name the player sees over the target, or the kind's own word.
Atom* targetPointer(const PointerTarget& target, Atom* fallback) {
    return target.pointer ? target.pointer : fallback;
}

// The loading phases, except the one that waits for a click.
bool pointerHiddenWhileLoading(int phase) { return isLoadingPhase(phase) && phase != kPhaseWaitForClick; }

// Null without a runtime, a pointers scene or its script, so callers check before writing.
Value* pointersVariable(PointerState& s, Atom* name) {
    Scene* pointers = s.registry ? s.registry->pointers : nullptr;
    if (!s.rt || !pointers || !pointers->script) return nullptr;
    VariableRef ref = s.rt->resolve(pointers->script, PrefixVariable, name, true);
    return ref.variable ? ref.variable->slot : nullptr;
}

void callPointersFunction(PointerState& s, Atom* name) {
    Scene* pointers = s.registry ? s.registry->pointers : nullptr;
    if (s.rt && pointers) callHandler(*s.rt, pointers->script, name);
}

// Caches the last state and skips the platform call when nothing changed. The first call always
// goes through, because systemCursorKnown starts false.
void setCursorShown(PointerState& s, bool shown) {
    if (s.systemCursorKnown && s.systemCursorShown == shown) return;
    showSystemCursor(shown);
    s.systemCursorShown = shown;
    s.systemCursorKnown = true;
}

// The element's current picture frame, through its atlas page.
bool drawElementImage(Renderer& renderer, const Element& e, const float quad[8], SDL_Color colour) {
    // Returns false, drawing nothing, when the element has no image or its page has no texture or
    // no size.
    const MImageAsset* image = elementImage(e);
    if (!image) return false;
    const MImageAsset& page = image->atlasPage ? *image->atlasPage : *image;
    if (!page.image.texture || page.image.width <= 0 || page.image.height <= 0) return false;
    const float offsetX = image->atlasPage ? static_cast<float>(image->regionX) : 0.0f;
    const float offsetY = image->atlasPage ? static_cast<float>(image->regionY) : 0.0f;
    // The frame follows the element's time rounded to a whole tick. On an atlas page the region
    // offset shifts it: region x 100 on a 1024-wide page with frame x 0..32 gives u from 100/1024
    // to 132/1024. The corners are ordered to match the quad.
    const FrameRectangle frame = frameRectangle(*image, roundToInt64(e.time));
    const float pw = static_cast<float>(page.image.width), ph = static_cast<float>(page.image.height);
    const float u0 = (offsetX + frame.x[0]) / pw, v0 = (offsetY + frame.y[0]) / ph;
    const float u1 = (offsetX + frame.x[2]) / pw, v1 = (offsetY + frame.y[2]) / ph;
    const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    rendererDrawQuad(renderer, page.image.texture, quad, uv, colour, e.blendMode);
    return true;
}

}  // namespace

void loadPointerImages(PointerState& s) {
    if (s.imagesLoaded) return;
    // Set before any check, so a missing pointers scene still counts as loaded until
    // releasePointerImages clears the flag.
    s.imagesLoaded = true;
    Scene* pointers = s.registry ? s.registry->pointers : nullptr;
    if (!pointers) return;
    for (Element* e : pointers->elements) {
        if (!e || !e->name) continue;
        const std::string_view name = e->name->view();
        // The exact name "pointer_" is skipped, because its kind name would be empty.
        if (name.size() <= kPointerPrefix.size() || name.substr(0, kPointerPrefix.size()) != kPointerPrefix) continue;
        PointerImage image;
        image.name = atoms().intern(name.substr(kPointerPrefix.size()));
        image.element = e;
        acquireElementTexture(*e, true);
        // Cursor files are named with '\' in the data; the archives use '/'.
        CursorImage cursor;
        // For "pointer_wait" the path is data/pointer_wait.cur. If loading fails, cursor stays
        // null and the kind still works as a drawn sprite.
        if (loadCursorFile("data/" + std::string(name) + ".cur", cursor)) image.cursor = createSystemCursor(cursor);
        s.images.push_back(image);
    }
}

void releasePointerImages(PointerState& s) {
    // The active system cursor is reset before the cursors are destroyed, so none stays set after
    // release.
    if (s.systemCursor) setSystemCursor(nullptr);
    s.systemCursor = nullptr;
    for (PointerImage& image : s.images) destroySystemCursor(image.cursor);
    s.images.clear();
    s.imagesLoaded = false;
}

// Linear search comparing atom pointers. Names are interned, so equal names share one atom.
const PointerImage* findPointerImage(const PointerState& s, const Atom* name) {
    if (!name) return nullptr;
    for (const PointerImage& image : s.images)
        if (image.name == name) return &image;
    return nullptr;
}

// The order is the priority. Pause, splash and loading come first. Then the waiting pointer, the
// Pointer variable, the inventory hover, and finally the targets found this tick. For example,
// Wait_pointer "hourglass" with no such kind falls back to "wait".
Atom* choosePointerName(PointerState& s, const PointerFrame& frame) {
    if (frame.paused) return nm::click;
    if (frame.phase >= kPhaseSplashFirst) return frame.splashFading ? nm::wait : nm::click;
    if (pointerHiddenWhileLoading(frame.phase)) return nullptr;
    // Outside the wait-for-click phase, no play scene or a play scene whose noPointer is 0.5 or
    // more means no pointer.
    if (frame.phase != kPhaseWaitForClick && (!frame.play || numberOr(frame.play->noPointer, 0) >= 0.5))
        return nullptr;
    if (frame.waiting) {
        Atom* wanted = textOf(s.waitPointerValue);
        return findPointerImage(s, wanted) ? wanted : nm::wait;
    }
    // A Pointer value naming a loaded kind overrides every hover and target below it.
    if (Atom* wanted = textOf(s.pointerValue); findPointerImage(s, wanted)) return wanted;
    const PointerInput& in = s.input;
    if (s.hooks.hoveredItem) {
        const InventoryHover hover = s.hooks.hoveredItem();
        if (hover.hovered) return hover.hasItemScene ? nm::look : nm::pick;
    }
    if (in.invalidUseTarget.element) return targetPointer(in.invalidUseTarget, nm::use);
    if (in.lookTarget.element) return targetPointer(in.lookTarget, nm::look);
    // A use target counts only while something is carried; otherwise the search falls through to
    // the click target.
    if (in.useTarget.element && carrying(s)) return targetPointer(in.useTarget, nm::use);
    if (in.clickTarget.element) return targetPointer(in.clickTarget, nm::click);
    return nm::click;
}

void updatePointerChoice(PointerState& s, const PointerFrame& frame) {
    Atom* chosen = choosePointerName(s, frame);
    s.chosenPointer = chosen;
    Value* current = pointersVariable(s, nm::Current_pointer);
    Value* previous = pointersVariable(s, nm::Prev_pointer);
    // Prev_pointer receives the old Current_pointer on every call, even when the choice did not
    // change.
    const Value old = current ? *current : Value();
    if (previous) *previous = old;
    if (frame.paused) {
        // Emptied, so the pointer after the pause counts as a change.
        if (current) *current = Value();
    } else {
        const Value now = chosen ? Value::makeText(chosen) : Value();
        if (current) *current = now;
        const Atom* oldName = textOf(old);
        // on_pointer_changed runs only on an actual change, such as "look" to "click", and never
        // while paused.
        if (oldName != chosen && !(oldName == nullptr && chosen == nullptr))
            callPointersFunction(s, nm::on_pointer_changed);
    }

    const PointerImage* image = findPointerImage(s, chosen);
    // With the hardware cursor, a chosen name with no loaded kind hides the cursor; for example, a
    // loading phase chooses nullptr. The software path hides the system cursor so only the drawn
    // sprite shows.
    if (frame.hardwareCursor) {
        if (!image) {
            setCursorShown(s, false);
            return;
        }
        setCursorShown(s, true);
        // The cursor is set again when it differs from the last one set, or when the kind has no
        // cursor of its own.
        if (s.systemCursor != image->cursor || !image->cursor) setSystemCursor(image->cursor);
        s.systemCursor = image->cursor;
    } else {
        setCursorShown(s, false);
    }
}

void drawCarriedItem(PointerState& s, Renderer& renderer) {
    // Only item values are drawn, and only when the inventory gave a drawing hook.
    if (s.take.takenObject.kind() != KindItem || !s.hooks.drawCarriedItem) return;
    const CameraTransform* savedCamera = renderer.camera;
    // The camera is cleared so the item sits at screen coordinates, then restored for later
    // drawing.
    renderer.camera = nullptr;
    s.hooks.drawCarriedItem(renderer, s.take.takenObject, s.input.x + s.takenOffsetX, s.input.y + s.takenOffsetY,
                            s.takenItemScale);
    renderer.camera = savedCamera;
}

void drawPointer(PointerState& s, Renderer& renderer, const PointerFrame& frame) {
    // The carried item is drawn first, so the pointer appears over it.
    drawCarriedItem(s, renderer);
    if (!frame.hardwareCursor) {
        const PointerImage* image = findPointerImage(s, s.chosenPointer);
        if (image && image->element) {
            const Element& e = *image->element;
            const float scale = s.config ? static_cast<float>(s.config->getFloat(nm::hud_pointer_scale, 1)) : 1.0f;
            const float x = static_cast<float>(roundToInt(s.input.x));
            const float y = static_cast<float>(roundToInt(s.input.y));
            const float w = e.absW * scale, h = e.absH * scale;
            // The anchor places the hotspot. A 32x32 element at hud_pointer_scale 1.5 with anchor
            // 0.5 is 48 wide, and its left edge is x - 24.
            const float left = x - e.anchorX * w, top = y - e.anchorY * h;
            const float quad[8] = {left, top, left + w, top, left + w, top + h, left, top + h};
            const CameraTransform* savedCamera = renderer.camera;
            renderer.camera = nullptr;
            drawElementImage(renderer, e, quad, SDL_Color{255, 255, 255, 255});
            renderer.camera = savedCamera;
        }
    }
    // Flushes even when nothing was drawn, so any queued quads reach the screen before the
    // tooltip.
    rendererFlush(renderer);
}

}  // namespace mengine
