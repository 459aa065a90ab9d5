/*
 * Manages task states and runs task handlers. setTaskState changes one task's state and carries it
 * to its base or its per-element copies. It then calls the interface scene's on_task_state
 * handler, but Executed skips both steps. runTask marks the task Executed and records what it was
 * fired on in rt.lastFired. It then calls on_task_executed and the handler, and when the handler
 * leaves Executed it falls back to Completed for mandatory tasks and Enabled for others. Copies
 * live in the base's copies array and are found by element identity or element name.
 */
#include "script/tasks.h"

#include "platform/log.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/script_api.h"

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

// The old state never records Executed: it always names a resting state.
void setOwnState(Task* task, int32_t state) {
    if (task->state != TaskExecuted) task->oldState = task->state;
    task->state = state;
}

Task* copyAt(ArrayRecord* copies, int32_t i) { return objectOfKind<Task>(copies->at(i), KindTask); }

// The state a base takes after one of its copies was set to state (not
// Enabled), or -1 to keep its own. Copies that are all finished (completed
// or ignored) finish the base whatever order they finished in: completed
// when any of them was completed, ignored when all were ignored.
int32_t baseStateFromCopies(ArrayRecord* copies, int32_t state) {
    // Example: copies Completed, Ignored, Ignored give Completed. Copies Disabled, Ignored with
    // state Disabled give Disabled. Copies Disabled, Ignored, Enabled with state Disabled give -1,
    // because Enabled is neither Ignored nor the state.
    bool allFinished = true, anyCompleted = false, allIgnoredOrState = true;
    for (int32_t i = 0; i < copies->count(); ++i) {
        Task* copy = copyAt(copies, i);
        if (!copy) continue;
        if (copy->state == TaskCompleted) anyCompleted = true;
        else if (copy->state != TaskIgnored) allFinished = false;
        if (copy->state != TaskIgnored && copy->state != state) allIgnoredOrState = false;
    }
    if (allFinished) return anyCompleted ? TaskCompleted : TaskIgnored;
    return allIgnoredOrState ? state : -1;
}

void propagate(Task* task, int32_t state) {
    // A copy only updates its base and returns; enabling any copy enables the base at once.
    if (Task* base = task->base) {
        if (state == TaskEnabled) {
            setOwnState(base, TaskEnabled);
        } else if (base->copies) {
            int32_t baseState = baseStateFromCopies(base->copies, state);
            if (baseState >= 0) setOwnState(base, baseState);
        }
        return;
    }
    if (!task->copies) return;
    // A base forces its state onto every copy; setOwnState does not propagate, so this goes one
    // level only.
    for (int32_t i = 0; i < task->copies->count(); ++i)
        if (Task* copy = copyAt(task->copies, i)) setOwnState(copy, state);
}

// Operands that name storage, so their value may change after declaration.
bool namesStorage(const Value& cell) {
    switch (cell.kind()) {
        case OperandVariable:
        case OperandIndex1:
        case OperandIndex2:
        case OperandMember:
        case OperandQualified:
            return true;
        default:
            return false;
    }
}

Value carriedObject(ScriptRuntime& rt) {
    // Taken_object is read from the interface scene's variables; empty when there is no global
    // script object or no such variable.
    Variable* taken = rt.global() ? rt.findVariable(rt.global(), PrefixVariable, nm::Taken_object) : nullptr;
    return taken ? copyValue(*taken->slot) : Value();
}

}  // namespace

void setTaskState(ScriptRuntime& rt, Task* task, int32_t state) {
    if (!task) return;
    setOwnState(task, state);
    // Executed reaches neither base nor copies and fires no on_task_state.
    if (state == TaskExecuted) return;
    propagate(task, state);
    callHandler(rt, rt.global(), nm::on_task_state, {makeObjectValue(KindTask, task)});
}

Value taskObject(ScriptRuntime& rt, const Task& task) {
    // A stored object wins. Otherwise only a declared fourth operand naming storage is evaluated
    // now, so the object follows that storage's current value. A literal operand, or fewer than
    // four, returns the empty stored object.
    if (!task.object.isEmpty() || !task.declaration || task.declaration->givenCount < 4) return task.object;
    const Value& cell = operandsOf(task.declaration)[3];
    if (!namesStorage(cell)) return task.object;
    Value out;
    evaluate(rt, cell, out);
    return out;
}

TaskInteraction interactionOf(const Value& object) {
    // Empty object: click; a scene: look; anything else: use.
    if (object.isEmpty()) return InteractionClick;
    if (object.kind() == KindScene) return InteractionLook;
    return InteractionUse;
}

Task* taskCopyFor(const Task& base, const Value& element) {
    if (!base.copies || element.isEmpty()) return nullptr;
    for (int32_t i = 0; i < base.copies->count(); ++i) {
        Task* copy = copyAt(base.copies, i);
        // Matched by kind and pointer, not by name.
        if (copy && copy->element.kind() == element.kind() && copy->element.pointer == element.pointer) return copy;
    }
    return nullptr;
}

Task* taskCopyNamed(ScriptRuntime& rt, const Task& base, const Atom* elementName) {
    // Without the host's objectName callback no copy can be found by name.
    if (!base.copies || !elementName || !rt.host.objectName) return nullptr;
    for (int32_t i = 0; i < base.copies->count(); ++i) {
        Task* copy = copyAt(base.copies, i);
        if (copy && rt.host.objectName(copy->element) == elementName) return copy;
    }
    return nullptr;
}

Task* effectiveBlocker(const Task& task) {
    // The task's own blocker wins; a copy without one falls back to its base's blocker.
    if (Task* own = objectOfKind<Task>(task.blocker, KindTask)) return own;
    return task.base ? objectOfKind<Task>(task.base->blocker, KindTask) : nullptr;
}

void runTask(ScriptRuntime& rt, Task* task) {
    if (!task || !task->handler) return;
    // Nested runs (a handler calling another task) see their own firing and
    // give the outer run its records back.
    TaskFiring savedFiring = rt.lastFired;
    Value savedItem = rt.context.item;
    rt.lastFired = TaskFiring();
    Value object = taskObject(rt, *task);
    switch (interactionOf(object)) {
        case InteractionClick: rt.lastFired.clickedElement = task->element; break;
        case InteractionLook: rt.lastFired.lookedElement = task->element; break;
        default:
            rt.lastFired.usedElement = task->element;
            rt.lastFired.usedObject = carriedObject(rt);
            // For a use, the carried object is also the current item (`#^`) while the handler
            // runs.
            rt.context.item = rt.lastFired.usedObject;
            break;
    }

    // Set through setOwnState, so neither propagation nor on_task_state happens here.
    setOwnState(task, TaskExecuted);
    callHandler(rt, rt.global(), nm::on_task_executed, {makeObjectValue(KindTask, task)});
    callFunction(rt, task->handler, nullptr, nullptr, 0);
    // A handler that set no state leaves Executed. The fallback goes through setTaskState so base,
    // copies and on_task_state see the result.
    if (task->state == TaskExecuted) {
        if (task->mandatory) {
            report(LogError, "Script", "state of task %s in script %s is invalid!", task->name->text,
                   task->owner && task->owner->name ? task->owner->name->text : "");
            setTaskState(rt, task, TaskCompleted);
        } else {
            setTaskState(rt, task, TaskEnabled);
        }
    }
    // Restored only after the fallback, so on_task_state handlers called there still see this
    // run's firing.
    rt.lastFired = savedFiring;
    rt.context.item = savedItem;
}

}  // namespace mengine
