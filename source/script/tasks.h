// Task states and running a task's handler. The per-tick task update and
// the interaction rules belong to the layers that own elements and the
// pointer; they plug in through ScriptHost::taskUpdate.
#pragma once

#include "script/runtime.h"

namespace mengine {

// Sets a task's state, propagates it between a task and its per-element
// copies and calls `on_task_state`.
void setTaskState(ScriptRuntime& rt, Task* task, int32_t state);

// Runs a task's `do` handler with the Executed state around it.
void runTask(ScriptRuntime& rt, Task* task);

// The name a state reads as ("Disabled", "Enabled", ...).
Atom* taskStateName(int32_t state);

}  // namespace mengine
