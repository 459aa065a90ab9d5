// Setting up the pointer (variables, root functions, commands) and the
// carried object: take and untake.
#include <algorithm>
#include <utility>
#include <vector>

#include "game/pointer_internal.h"
#include "platform/log.h"
#include "core/display/system_cursor.h"
#include "scene/element_commands.h"
#include "script/commands.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

uint32_t cmdTake(PointerState& s, ScriptRuntime&, Value* args, int given) {
    takeObject(s, given > 0 ? args[0] : Value(), argNumber(args, given, 1, 0));
    return 0;
}

uint32_t cmdUntake(PointerState& s, ScriptRuntime&, Value* args, int given) {
    untakeObject(s, argNumber(args, given, 0, 0));
    return 0;
}

void markForRedraw(Element& e) {
    e.flags |= kElementChanged;
    e.dirty = true;
}

}  // namespace

PointerState::~PointerState() { releasePointerImages(*this); }

void callPointerFunction(PointerState& s, FunctionRecord* function, const double* argument) {
    if (!function || !s.rt) return;
    const ScriptCallContext context{.scriptObject = s.rt->global()};
    if (argument) callScript(*s.rt, context, function, {Value::makeNumber(*argument)});
    else callScript(*s.rt, context, function);
}

void callTaskSubFunction(PointerState& s, Task& task, Atom* name) {
    if (!s.rt) return;
    callTaskFunction(*s.rt, ScriptCallContext{.scriptObject = task.owner, .task = makeObjectValue(KindTask, &task)},
                     task, name);
}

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
    if (ScriptObject* global = rt.global()) {
        rt.bindVariable(global, PrefixVariable, nm::Pointer, &s.pointerValue);
        rt.bindVariable(global, PrefixVariable, nm::Wait_pointer, &s.waitPointerValue);
        rt.bindVariable(global, PrefixVariable, nm::Taken_object, &s.take.takenObject);
        rt.bindVariable(global, PrefixVariable, nm::Old_taken_object, &s.take.oldTakenObject);
    }
    replaceCommand(rt, "take", bindState<cmdTake>(s));
    replaceCommand(rt, "untake", bindState<cmdUntake>(s));
    findPointerFunctions(s);
}

void findPointerFunctions(PointerState& s) {
    if (!s.rt || !s.rt->global()) return;
    ScriptRuntime& rt = *s.rt;
    ScriptObject* root = rt.global();
    s.onObjectTaken = findHandler(rt, root, nm::on_object_taken);
    s.onObjectUntaken = findHandler(rt, root, nm::on_object_untaken);
    s.onDummyClick = findHandler(rt, root, nm::on_dummy_click);
    s.onWaitingClick = findHandler(rt, root, nm::on_waiting_click);
    s.onLongPress = findHandler(rt, root, nm::on_long_press);
    s.onEscape = findHandler(rt, root, nm::on_escape);
}

bool carrying(const PointerState& s) { return !s.take.takenObject.isEmpty(); }

void takeObject(PointerState& s, const Value& object, double flag) {
    untakeObject(s, 0);
    if (object.kind() != KindElement && object.kind() != KindItem) {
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
    if (t.takenObject.isEmpty()) return;
    t.oldTakenObject = t.takenObject;
    if (t.takenObject.kind() == KindItem && s.hooks.itemUntaken) s.hooks.itemUntaken(t.takenObject);
    if (Element* e = elementOf(t.takenObject)) markForRedraw(*e);
    t.takenObject = Value();
    t.takeMode = kTakeModeNone;
    if (s.tasks) s.tasks->input.carried = Value();
    callPointerFunction(s, s.onObjectUntaken, &flag);
}

}  // namespace mengine
