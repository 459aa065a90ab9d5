// Task state commands: disable, enable, complete, ignore.
#include "script/commands.h"
#include "script/tasks.h"

namespace mengine {

namespace {

// The current task without operand; the task operand; every task of an
// array operand. An operand that reads empty (a misspelt task name) names
// nothing: it never falls back to the running task.
uint32_t setStateOf(ScriptRuntime& rt, Value* args, int given, int32_t state) {
    const Value& target = given > 0 ? args[0] : rt.context.task;
    if (auto* task = objectOfKind<Task>(target, KindTask)) {
        setTaskState(rt, task, state);
    } else if (auto* array = objectOfKind<ArrayRecord>(target, KindArray)) {
        for (int32_t i = 0; i < array->count(); ++i)
            if (auto* t = objectOfKind<Task>(array->at(i), KindTask)) setTaskState(rt, t, state);
    }
    return 0;
}

uint32_t cmdDisable(ScriptRuntime& rt, Value* args, int given) { return setStateOf(rt, args, given, TaskDisabled); }
uint32_t cmdEnable(ScriptRuntime& rt, Value* args, int given) { return setStateOf(rt, args, given, TaskEnabled); }
uint32_t cmdComplete(ScriptRuntime& rt, Value* args, int given) { return setStateOf(rt, args, given, TaskCompleted); }
uint32_t cmdIgnore(ScriptRuntime& rt, Value* args, int given) { return setStateOf(rt, args, given, TaskIgnored); }

const CommandSpec kCommands[] = {
    {111, "disable", cmdDisable, 1, 0},
    {112, "enable", cmdEnable, 1, 0},
    {113, "complete", cmdComplete, 1, 0},
    {114, "ignore", cmdIgnore, 1, 0},
};

}  // namespace

const CommandGroup kTaskCommands = commandGroup(kCommands);

}  // namespace mengine
