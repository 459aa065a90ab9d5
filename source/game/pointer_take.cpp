// Setting up the pointer (variables, root functions, commands) and the
// carried object: take and untake.
#include <algorithm>
#include <utility>
#include <vector>

#include "game/pointer_internal.h"
#include "platform/log.h"
#include "core/assets/config.h"
#include "core/display/system_cursor.h"
#include "scene/element_commands.h"
#include "scene/hit_test.h"
#include "scene/scene_camera.h"
#include "scene/scene_draw.h"
#include "script/commands.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// With no arguments the object is empty, which takeObject turns into a silent untake; the second
// argument is the flag passed on to on_object_taken, and it is 0 when absent.
uint32_t cmdTake(PointerState& s, ScriptRuntime&, Value* args, int given) {
    takeObject(s, given > 0 ? args[0] : Value(), argNumber(args, given, 1, 0));
    return 0;
}

// The only argument is the flag handed to on_object_untaken, and it is 0 when absent.
uint32_t cmdUntake(PointerState& s, ScriptRuntime&, Value* args, int given) {
    untakeObject(s, argNumber(args, given, 0, 0));
    return 0;
}

// Called when an element stops being carried, so it is drawn again at its own place now that
// placeTakenElement no longer moves or scales it.
void markForRedraw(Element& e) {
    e.flags |= kElementChanged;
    e.dirty = true;
}

// How much bigger a carried element shows while the press that picked it
// up still holds it.
constexpr float kPickUpScale = 1.2f;

// A missing property gives the fallback; the result is narrowed to float for the element fields.
float numberPropertyOr(const Element& e, Atom* name, float fallback) {
    const Value* v = e.property(name);
    return static_cast<float>(v ? numberOr(*v, fallback) : fallback);
}

// Keeps a screen point inside the screen box of the element.
void clampToScreenBox(SceneRegistry& registry, const Element& area, float& x, float& y) {
    // An area that belongs to no scene leaves the point unchanged.
    if (!area.scene) return;
    const ScreenBox box = elementScreenBox(registry, drawingScene(registry, *area.scene, area), area);
    x = std::clamp(x, box.left, box.right);
    y = std::clamp(y, box.top, box.bottom);
}

// The pick-up state: the press that took the element is still held and has
// not become a drag.
bool pickingUp(const PointerState& s) {
    // takeObject stores the pointer position at the moment of the take, so this holds only when
    // the take happened at the press point. Taken at (40,60) while pressed at (40,60) is a
    // pick-up; a take made after the pointer moved never is.
    const PointerInput& in = s.input;
    return in.gesture == GesturePressed && in.leftHeld && s.take.takePositionX == in.pressX &&
           s.take.takePositionY == in.pressY;
}

// The scene update's step for the carried element, after it was composed
// with its parents: while dragged it follows the pointer (plus the grab
// offset and the game's and its own taken offsets), inside its move area,
// at its taken scale; while picked up it shows a little bigger. Otherwise
// it stays at its own place.
void placeTakenElement(PointerState& s, SceneRegistry& registry, Scene& scene) {
    // The hook runs on every scene update; it goes on only in the scene that holds the carried
    // element, and returns when elementOf gives no element.
    Element* e = elementOf(s.take.takenObject);
    if (!e || e->scene != &scene) return;
    const PointerInput& in = s.input;
    if (in.gesture == GestureDragging || in.gesture == GesturePastThreshold) {
        // The sum is in screen units: a pointer at x 100 with grab offset 20, game offset 10 and
        // Taken_offset_x 5 gives 135, before clamping and before conversion to camera space.
        float x = in.x + s.take.takenOffsetX + s.takenOffsetX +
                  numberPropertyOr(*e, nm::Taken_offset_x, 0);
        float y = in.y + s.take.takenOffsetY + s.takenOffsetY +
                  numberPropertyOr(*e, nm::Taken_offset_y, 0);
        const Value* area = e->property(nm::move_area);
        // Clamping happens in screen space, before the point is turned into the camera space of
        // the scene that draws the element.
        if (Element* box = area ? elementOf(*area) : nullptr) clampToScreenBox(registry, *box, x, y);
        const Scene& camera = drawingScene(registry, scene, *e);
        screenToCamera(camera.sceneCamera, registry.screenWidth, registry.screenHeight, x, y);
        e->absX = x;
        e->absY = y;
        const float scale = numberPropertyOr(*e, nm::taken_scale, 1);
        // The scales are multiplied rather than set, so the scale composed from the parents stays
        // in effect.
        e->absSx *= scale;
        e->absSy *= scale;
    } else if (pickingUp(s)) {
        e->absSx *= kPickUpScale;
        e->absSy *= kPickUpScale;
    }
}

}  // namespace

PointerState::~PointerState() { releasePointerImages(*this); }

// A null argument pointer means a call with no arguments at all; the global script object is the
// call context.
void callPointerFunction(PointerState& s, FunctionRecord* function, const double* argument) {
    if (!function || !s.rt) return;
    const ScriptCallContext context{.scriptObject = s.rt->global()};
    if (argument) callScript(*s.rt, context, function, {Value::makeNumber(*argument)});
    else callScript(*s.rt, context, function);
}

// The task's owner is the script object and the task itself is passed as the task value, so the
// sub-function runs as that task.
void callTaskSubFunction(PointerState& s, Task& task, Atom* name) {
    if (!s.rt) return;
    callTaskFunction(*s.rt, ScriptCallContext{.scriptObject = task.owner, .task = makeObjectValue(KindTask, &task)},
                     task, name);
}

// Matching is by identity (same kind and same pointer), never by content. An empty wanted value or
// an empty entry never matches. Arrays are searched one level deep. Groups are searched only when
// the host provides groupMembers; without it a group is compared as a single object.
bool objectIncludes(ScriptRuntime& rt, const Value& object, const Value& wanted) {
    auto same = [&](const Value& v) { return !v.isEmpty() && v.kind() == wanted.kind() && v.pointer == wanted.pointer; };
    if (wanted.isEmpty()) return false;
    if (auto* array = objectOfKind<ArrayRecord>(object, KindArray)) {
        for (int32_t i = 0; i < array->count(); ++i)
            if (same(array->at(i))) return true;
        return false;
    }
    if (object.kind() == KindGroup && rt.host.groupMembers) {
        std::vector<Value> members;
        rt.host.groupMembers(object, members);
        return std::any_of(members.begin(), members.end(), same);
    }
    return same(object);
}

void installPointer(PointerState& s, SceneRegistry& registry, ScriptRuntime& rt, TaskUpdateState& tasks,
                    const MConfigurationAsset* config) {
    s.registry = &registry;
    s.rt = &rt;
    s.tasks = &tasks;
    s.config = config;
    // Without a configuration the game's offsets and item scale keep their defaults.
    if (config) {
        s.takenOffsetX = static_cast<float>(config->getFloat(nm::taken_offset_x, 0));
        s.takenOffsetY = static_cast<float>(config->getFloat(nm::taken_offset_y, 0));
        s.takenItemScale = static_cast<float>(config->getFloat(nm::taken_scale, 1));
    }
    if (ScriptObject* global = rt.global()) {
        // Each variable is bound to a state field, so scripts read and write these fields
        // directly.
        rt.bindVariable(global, PrefixVariable, nm::Pointer, &s.pointerValue);
        rt.bindVariable(global, PrefixVariable, nm::Wait_pointer, &s.waitPointerValue);
        rt.bindVariable(global, PrefixVariable, nm::Taken_object, &s.take.takenObject);
        rt.bindVariable(global, PrefixVariable, nm::Old_taken_object, &s.take.oldTakenObject);
    }
    // The hook captures the state by reference, so the state must outlive the registry's use of
    // the hook.
    registry.updateHooks.takenObject = [&s](SceneRegistry& r, Scene& scene) { placeTakenElement(s, r, scene); };
    replaceCommand(rt, "take", bindState<cmdTake>(s));
    replaceCommand(rt, "untake", bindState<cmdUntake>(s));
    findPointerFunctions(s);
}

void findPointerFunctions(PointerState& s) {
    if (!s.rt || !s.rt->global()) return;
    ScriptRuntime& rt = *s.rt;
    ScriptObject* root = rt.global();
    // Each handler is looked up again on the global root; callPointerFunction skips any that come
    // back null.
    s.onObjectTaken = findHandler(rt, root, nm::on_object_taken);
    s.onObjectUntaken = findHandler(rt, root, nm::on_object_untaken);
    s.onDummyClick = findHandler(rt, root, nm::on_dummy_click);
    s.onWaitingClick = findHandler(rt, root, nm::on_waiting_click);
    s.onLongPress = findHandler(rt, root, nm::on_long_press);
    s.onEscape = findHandler(rt, root, nm::on_escape);
}

bool carrying(const PointerState& s) { return !s.take.takenObject.isEmpty(); }

void takeObject(PointerState& s, const Value& object, double flag) {
    // Any carried object is dropped first with flag 0, so on_object_untaken fires even when the
    // new object is then refused.
    untakeObject(s, 0);
    if (object.kind() != KindElement && object.kind() != KindItem) {
        // An empty value acts as a plain untake and is not reported.
        if (!object.isEmpty()) report(LogWarning, "Script", "%s", "take needs an element or an inventory item");
        return;
    }
    TakeState& t = s.take;
    t.takenObject = copyValue(object);
    t.takenOffsetX = t.takenOffsetY = 0;
    t.takeMode = kTakeModeCarried;
    t.takePositionX = s.input.x;
    t.takePositionY = s.input.y;
    if (Element* e = elementOf(object)) {
        const Value* keep = e->property(nm::Taken_no_center_on_pointer);
        // Only a number above 0.5 keeps the grab offset, which is the element's absolute position
        // less its scene camera's offset. Otherwise both offsets stay 0 and the dragged element
        // sits at the pointer plus the other offsets.
        if (keep && keep->isNumber() && keep->number > 0.5) {
            const SceneCamera* camera = e->scene ? &e->scene->sceneCamera : nullptr;
            t.takenOffsetX = e->absX - (camera ? camera->offsetX : 0);
            t.takenOffsetY = e->absY - (camera ? camera->offsetY : 0);
        }
    }
    if (s.tasks) s.tasks->input.carried = t.takenObject;
    callPointerFunction(s, s.onObjectTaken, &flag);
}

void untakeObject(PointerState& s, double flag) {
    TakeState& t = s.take;
    // When nothing is carried, neither the item hook nor on_object_untaken is called.
    if (t.takenObject.isEmpty()) return;
    // Old_taken_object keeps the last carried value for scripts.
    t.oldTakenObject = t.takenObject;
    if (t.takenObject.kind() == KindItem && s.hooks.itemUntaken) s.hooks.itemUntaken(t.takenObject);
    if (Element* e = elementOf(t.takenObject)) markForRedraw(*e);
    t.takenObject = Value();
    t.takeMode = kTakeModeNone;
    if (s.tasks) s.tasks->input.carried = Value();
    callPointerFunction(s, s.onObjectUntaken, &flag);
}

}  // namespace mengine
