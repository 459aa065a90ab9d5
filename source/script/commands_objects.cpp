// Arrays and objects: clearing, searching, creating and deleting.
#include "script/commands.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/names.h"

namespace mengine {

namespace {

// Also empties bound. A value that is not an array is ignored.
uint32_t cmdClear(ScriptRuntime&, Value* args, int) {
    if (auto* array = objectOfKind<ArrayRecord>(args[0], KindArray)) {
        array->items.clear();
        array->bound.clear();
    }
    return 0;
}

// in_array dest value array: the destination gets the 1-based index of the first equal element, or
// 0 when none matches or args[2] is not an array. Finding 7 in [5, 7] gives 2.
uint32_t cmdInArray(ScriptRuntime&, Value* args, int) {
    int32_t found = 0;
    if (auto* array = objectOfKind<ArrayRecord>(args[2], KindArray)) {
        for (int32_t i = 0; i < array->count(); ++i)
            if (compareValues(array->at(i), nm::op_eq, args[1])) {
                found = i + 1;
                break;
            }
    }
    args[0] = Value::makeNumber(found);
    return 1;
}

uint32_t cmdResetObject(ScriptRuntime& rt, Value* args, int) {
    // For arrays only the member values are cleared, not the items. Elements go to the host hook
    // when one is set.
    if (auto* array = objectOfKind<ArrayRecord>(args[0], KindArray))
        array->members.clearValues();
    else if (args[0].kind() == KindElement && rt.host.resetObject)
        rt.host.resetObject(rt, args[0]);
    return 0;
}

uint32_t cmdNew(ScriptRuntime& rt, Value* args, int given) {
    const Value source = args[1];
    // The destination is emptied first, so kinds with no case, missing hooks and failed copies all
    // leave it empty.
    args[0] = Value();
    switch (source.kind()) {
        case KindElement:
            if (rt.host.cloneElement) args[0] = rt.host.cloneElement(rt, source);
            break;
        case KindClass: {
            // Arguments after the class are passed to createInstance; a task copy needs a third
            // argument.
            int count = given > 2 ? given - 2 : 0;
            InstanceRecord* instance = createInstance(rt, valueObject<ClassRecord>(source), args + 2, count);
            args[0] = makeObjectValue(KindInstance, instance);
            break;
        }
        case KindTask:
            if (given > 2)
                if (Task* copy = makeRunTimeTaskCopy(rt, valueObject<Task>(source), args[2]))
                    args[0] = makeObjectValue(KindTask, copy);
            break;
        case OperandEmptyArray:
            args[0] = makeObjectValue(KindArray, rt.newAnonymousArray());
            break;
        default:
            break;
    }
    return 1;
}

uint32_t cmdDelete(ScriptRuntime& rt, Value* args, int) {
    // The destination is always emptied; only elements are passed to the host's delete hook.
    if (args[0].kind() == KindElement && rt.host.deleteObject) rt.host.deleteObject(rt, args[0]);
    args[0] = Value();
    return 1;
}

const CommandSpec kCommands[] = {
    {49, "clear", cmdClear, 1, 0},
    {50, "in_array", cmdInArray, 3, 0},
    {51, "reset_object", cmdResetObject, 1, 0},
    {OpNew, "new", cmdNew, 2, 0},
    {OpDelete, "delete", cmdDelete, 1, 0},
};

}  // namespace

const CommandGroup kObjectCommands = commandGroup(kCommands);

}  // namespace mengine
