// The per-tick gesture, the order in which scenes are offered the input,
// the hit test of a scene's interactive tasks and the clicks nothing used.
#include <algorithm>
#include <cmath>

#include "core/text/font.h"
#include "core/base/numbers.h"
#include "game/pointer_internal.h"
#include "scene/hit_test.h"
#include "scene/scene_camera.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/tasks.h"
#include "script/values.h"

namespace mengine {

namespace {

constexpr int kLongPressTicks = 80;  // 0.8 s of real time at engine speed 1

void clearTargets(PointerInput& in) {
    in.clickTarget = PointerTarget();
    in.lookTarget = PointerTarget();
    in.useTarget = PointerTarget();
    in.invalidUseTarget = PointerTarget();
}

Atom* pointerOf(const Task& task) {
    Atom* p = task.pointer ? task.pointer : (task.base ? task.base->pointer : nullptr);
    return p && p->length > 0 ? p : nullptr;
}

Atom* clickTypeOf(const Task& task) {
    Atom* type = task.clickType ? task.clickType : (task.base ? task.base->clickType : nullptr);
    return type ? type : nm::click;
}

float dragOffsetOf(const Element& e) {
    const Value* v = e.property(nm::drag_offset);
    return v && v->isNumber() ? static_cast<float>(v->number) : 0.0f;
}

// The carried object can be used on the element when one of the element's
// use tasks registered this tick asks for it.
bool elementAccepts(PointerState& s, const Element& e) {
    const Value& carried = s.take.takenObject;
    if (carried.isEmpty()) return false;
    for (const InteractiveTask& t : s.tasks->interactive)
        if (t.kind == InteractionUse && t.element == &e && objectIncludes(*s.rt, taskObject(*s.rt, *t.task), carried))
            return true;
    return false;
}

void selectTask(PointerState& s, const InteractiveTask& hit, bool fired) {
    PointerInput& in = s.input;
    TaskInput& ti = s.tasks->input;
    Task& task = *hit.task;
    Element& e = *hit.element;
    const PointerTarget target{&e, pointerOf(task)};
    switch (hit.kind) {
        case InteractionUse:
            if (elementAccepts(s, e)) {
                ti.hoveredTask = &task;
                in.useTarget = target;
                if (in.pressed[0]) in.pressTask = &task;
                if (fired) {
                    ti.usedElement = &e;
                    ti.usedObject = copyValue(s.take.takenObject);
                }
            } else {
                in.invalidUseTarget = target;
                if (fired) ti.invalidUseElement = &e;
            }
            break;
        case InteractionLook:
            if (carrying(s)) break;
            ti.hoveredTask = &task;
            in.lookTarget = target;
            if (fired) ti.lookedElement = &e;
            break;
        case InteractionClick:
            if (carrying(s)) break;
            ti.hoveredTask = &task;
            in.clickTarget = target;
            if (fired) ti.clickedElement = &e;
            break;
        default:
            break;
    }
}

bool outsideScreen(const PointerState& s) {
    const float w = s.registry->screenWidth, h = s.registry->screenHeight;
    return !(s.input.x >= 0 && s.input.x < w && s.input.y >= 0 && s.input.y < h);
}

// A long press that no scene used: a task under the pointer may take it
// through its own on_long_press; else the root function, when nothing is
// carried.
void longPressNobodyUsed(PointerState& s) {
    if (!s.input.longPress) return;
    s.input.longPress = false;
    if (!carrying(s)) callPointerFunction(s, s.onLongPress, nullptr);
}

}  // namespace

void preprocessPointerInput(PointerState& s, float x, float y, uint8_t* buttonPressed, uint8_t* buttonReleased,
                            const uint8_t* buttonHeld, bool escapePressed, double engineSpeed) {
    PointerInput& in = s.input;
    TaskInput& ti = s.tasks->input;
    for (int b = 0; b < 2; ++b) in.pressed[b] = in.released[b] = in.clicked[b] = 0;
    ti.previousHoveredTask = ti.hoveredTask;
    ti.hoveredTask = nullptr;
    s.take.oldTakenObject = Value();
    clearTargets(in);
    ti.clickedElement = ti.lookedElement = ti.usedElement = ti.invalidUseElement = nullptr;
    ti.usedObject = Value();
    ti.clickConsumed = false;

    if (s.config) {
        in.dragThreshold = static_cast<float>(s.config->getFloat(nm::BuildDragOffset, 64));
        in.takenDragThreshold = static_cast<float>(s.config->getFloat(nm::BuildDragTakenOffset, 64));
    }

    in.x = x;
    in.y = y;
    for (int b = 0; b < 2; ++b) {
        if (buttonPressed) {
            in.pressed[b] = buttonPressed[b] ? 1 : 0;
            buttonPressed[b] = 0;
        }
        if (buttonReleased) {
            in.released[b] = buttonReleased[b] ? 1 : 0;
            buttonReleased[b] = 0;
        }
    }
    in.leftHeld = buttonHeld && buttonHeld[0];
    in.escape = escapePressed;
    if (in.pressed[0]) in.pressTask = nullptr;
    // A click is the press itself, so a press and release inside one tick
    // is still one click.
    in.clicked[0] = in.pressed[0];
    in.clicked[1] = in.pressed[1];

    if (in.pressed[0]) {
        in.pressX = x;
        in.pressY = y;
        in.longPress = false;
        in.gesture = GestureIdle;
        in.holdTicks = 0;
        in.holdDistance = 0;
    } else if (in.leftHeld) {
        if (in.holdTicks < INT32_MAX) ++in.holdTicks;
        in.holdDistance = std::hypot(x - in.pressX, y - in.pressY);
        const double speed = std::isfinite(engineSpeed) ? engineSpeed : 0;
        in.longPress = in.holdTicks == roundToInt(kLongPressTicks * speed);
        if (carrying(s) && in.holdDistance >= in.takenDragThreshold) in.gesture = GesturePastThreshold;
        if (in.dragThreshold > 0 && in.holdDistance >= in.dragThreshold) in.gesture = GesturePastThreshold;
    } else {
        if (!in.released[0]) in.gesture = GestureIdle;
        in.holdTicks = 0;
        in.holdDistance = 0;
        in.longPress = false;
    }

    ti.leftHeld = in.leftHeld;
    ti.carried = s.take.takenObject;
}

bool processSceneInput(PointerState& s, Scene& scene) {
    if (!s.rt || !s.registry || !s.tasks || outsideScreen(s)) return false;
    PointerInput& in = s.input;
    registerInteractiveTasks(*s.rt, *s.registry, *s.tasks, scene);
    // The list comes in ascending z, and a smaller z is nearer the player,
    // so the front-most element is tried first. Tasks of equal z keep their
    // registration order: the one declared first in the script wins,
    // whatever the order of the elements in the scene file.
    s.visit = s.tasks->interactive;
    const float w = s.registry->screenWidth, h = s.registry->screenHeight;
    const bool carried = carrying(s);
    for (const InteractiveTask& hit : s.visit) {
        Element& e = *hit.element;
        if (!e.visible()) continue;
        Atom* type = carried && hit.kind != InteractionUse ? nm::click : clickTypeOf(*hit.task);
        const bool drag = type == nm::drag;
        // A drag belongs to the element the press began on.
        float px = drag ? in.pressX : in.x;
        float py = drag ? in.pressY : in.y;
        if (e.scene) screenToCamera(e.scene->sceneCamera, w, h, px, py);
        if (!hitTest(*s.registry, e, px, py)) continue;

        if (drag) {
            const bool fires = in.gesture != GesturePressed && in.leftHeld;
            if (fires) in.gesture = GestureDragging;
            selectTask(s, hit, fires);
            return true;
        }
        if (in.gesture == GestureIdle) {
            // An element with its own drag_offset becomes a drag once the
            // pointer moved that far (so a shorter move stays a click);
            // without one, a drag threshold of 0 makes every press a press.
            const float dragOffset = dragOffsetOf(e);
            if (dragOffset > 0) {
                if (in.holdDistance >= dragOffset) in.gesture = GestureDragging;
            } else if (in.dragThreshold == 0) {
                in.gesture = GesturePressed;
            }
        }
        bool fires = false;
        // Once the gesture is a drag it is no click, press or release.
        if (in.gesture != GestureDragging &&
            ((type == nm::click && in.clicked[0]) || (type == nm::press && in.pressed[0]) ||
             (type == nm::release && in.released[0]))) {
            in.gesture = GesturePressed;
            fires = true;
        }
        if (in.gesture == GestureDragging) continue;
        selectTask(s, hit, fires);
        return true;
    }
    return false;
}

bool dispatchPointerInput(PointerState& s, const PointerScenes& scenes) {
    if (s.hooks.inventoryVisibility) s.hooks.inventoryVisibility();
    if (scenes.waiting) return false;
    auto offer = [&](Scene* scene) { return scene && processSceneInput(s, *scene); };
    const Scene* play = scenes.play;
    const double noHud = play ? numberOr(play->noHud, 0) : 0;
    bool used = offer(scenes.console) || offer(scenes.overlay);
    Scene* active = scenes.active;
    bool blocked = false;
    bool activeOffered = false;
    if (!used && active && active->system && active != play && numberOr(active->layer, 0) > 0) {
        used = offer(active);
        activeOffered = true;
        // A modal scene keeps the input from everything under it.
        blocked = !used && !(numberOr(active->isPassiveScene, 0) > 0.5);
    }
    if (!used && !blocked) {
        if (active && noHud < 1.5) used = offer(scenes.overHud);
        const bool straightToActive =
            active && active->system && !active->item && active != play && !(numberOr(active->layer, 0) > 0);
        if (!used && !straightToActive && !(active && numberOr(active->noInventory, 0) >= 0.5) && noHud < 0.5) {
            // One receiver: the hud scene, the right-click drop, then the
            // bars, which run even when the hud used the click (so a click
            // on an arrow reaches the scroll step). The drop uses nothing.
            if (s.hooks.inventoryInput) {
                used = s.hooks.inventoryInput();
            } else {
                used = offer(scenes.hud);
                if (s.input.clicked[1] && carrying(s)) untakeObject(s, 1);
            }
        }
        // A passive scene that let the input through passes it on to the
        // scene under it rather than being asked a second time.
        if (!used) used = offer(activeOffered ? (scenes.underActive ? scenes.underActive : scenes.play) : active);
    }
    if (!used) {
        s.input.clickTarget = s.input.lookTarget = s.input.useTarget = PointerTarget();
        longPressNobodyUsed(s);
    } else if (s.input.longPress) {
        // The task under the pointer may take the long press itself.
        if (Task* hovered = s.tasks->input.hoveredTask) {
            const Value* f = hovered->variables.find(nm::on_long_press);
            if (f && f->kind() == KindFunction) {
                s.input.longPress = false;
                callTaskSubFunction(s, *hovered, nm::on_long_press);
            }
        }
    }
    return used;
}

void finishPointerDispatch(PointerState& s, bool waiting) {
    PointerInput& in = s.input;
    if (in.clicked[0] && !in.clickTarget.element && !in.lookTarget.element && !in.useTarget.element && carrying(s) &&
        !in.pressTask) {
        s.take.untakeRequest = true;
        in.clicked[0] = 0;
    }
    if (in.released[0]) in.pressTask = nullptr;
    if (in.escape && !waiting) callPointerFunction(s, s.onEscape, nullptr);
}

void finishPointerTick(PointerState& s, bool waiting) {
    const bool consumed = s.tasks && s.tasks->input.clickConsumed;
    if (s.take.untakeRequest && !consumed) untakeObject(s, 0);
    s.take.untakeRequest = false;
    if (s.input.clicked[0] && !consumed) callPointerFunction(s, waiting ? s.onWaitingClick : s.onDummyClick, nullptr);
}

}  // namespace mengine
