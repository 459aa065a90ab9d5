// Task states and running a task's handler. The per-tick task update and
// the interaction rules belong to the layers that own elements and the
// pointer; they plug in through ScriptHost::taskUpdate.
#pragma once

#include "script/runtime.h"

namespace mengine {

// Sets a task's state, propagates it between a task and its per-element
// copies and calls `on_task_state` once, with this task.
void setTaskState(ScriptRuntime& rt, Task* task, int32_t state);

// Runs a task's `do` handler with the Executed state around it. Does not
// look at the current state: `call` may run a disabled task.
void runTask(ScriptRuntime& rt, Task* task);

// The name a state reads as ("Disabled", "Enabled", ...); empty text for
// numbers without a name.
Atom* taskStateName(int32_t state);

// The object a task works with this tick: the stored object, or, while that
// is empty, the current value of the variable the declaration named.
Value taskObject(ScriptRuntime& rt, const Task& task);

// Click for no object, look for a scene, use for anything else.
TaskInteraction interactionOf(const Value& object);

// The per-element copy of a task for an element (by value or by name), or
// nullptr.
Task* taskCopyFor(const Task& base, const Value& element);
Task* taskCopyNamed(ScriptRuntime& rt, const Task& base, const Atom* elementName);

// The blocker in effect: the task's own, else its base task's.
Task* effectiveBlocker(const Task& task);

}  // namespace mengine
