#include "script/tasks.h"

#include "platform/log.h"
#include "script/interpreter.h"
#include "script/names.h"

namespace mengine {

Atom* taskStateName(int32_t state) {
    switch (state) {
        case TaskDisabled: return nm::Disabled;
        case TaskEnabled: return nm::Enabled;
        case TaskCompleted: return nm::Completed;
        case TaskIgnored: return nm::Ignored;
        case TaskExecuted: return nm::Executed;
        default: return atoms().empty();
    }
}

namespace {

void setOwnState(Task* task, int32_t state) {
    if (task->state != TaskExecuted) task->oldState = task->state;
    task->state = state;
}

void callStateHandler(ScriptRuntime& rt, Task* task) {
    FunctionRecord* handler = findHandler(rt, rt.global(), nm::on_task_state);
    if (!handler) return;
    uint32_t top = rt.stackTop;
    if (Value* arg = reserveStack(rt, 1)) {
        *arg = makeObjectValue(KindTask, task);
        callFunction(rt, handler, nullptr, arg, 1);
    }
    rt.stackTop = top;
}

void propagate(Task* task, int32_t state) {
    if (task->base) {
        Task* base = task->base;
        if (state == TaskEnabled) {
            setOwnState(base, TaskEnabled);
            return;
        }
        ArrayRecord* copies = base->copies;
        bool all = true;
        for (int32_t i = 0; copies && i < copies->count(); ++i) {
            Task* copy = objectOfKind<Task>(copies->at(i), KindTask);
            if (copy && copy->state != TaskIgnored && copy->state != state) all = false;
        }
        if (all) setOwnState(base, state);
        return;
    }
    for (int32_t i = 0; task->copies && i < task->copies->count(); ++i)
        if (Task* copy = objectOfKind<Task>(task->copies->at(i), KindTask)) setOwnState(copy, state);
}

}  // namespace

void setTaskState(ScriptRuntime& rt, Task* task, int32_t state) {
    if (!task) return;
    setOwnState(task, state);
    if (state == TaskExecuted) return;
    propagate(task, state);
    callStateHandler(rt, task);
}

void runTask(ScriptRuntime& rt, Task* task) {
    if (!task || !task->handler) return;
    setOwnState(task, TaskExecuted);
    if (FunctionRecord* executed = findHandler(rt, rt.global(), nm::on_task_executed)) {
        uint32_t top = rt.stackTop;
        if (Value* arg = reserveStack(rt, 1)) {
            *arg = makeObjectValue(KindTask, task);
            callFunction(rt, executed, nullptr, arg, 1);
        }
        rt.stackTop = top;
    }
    callFunction(rt, task->handler, nullptr, nullptr, 0);
    if (task->state != TaskExecuted) return;
    if (task->mandatory) {
        report(LogError, "Script", "state of task %s in script %s is invalid!", task->name->text,
               task->owner ? task->owner->name->text : "");
        setTaskState(rt, task, TaskCompleted);
    } else {
        setTaskState(rt, task, TaskEnabled);
    }
}

}  // namespace mengine
