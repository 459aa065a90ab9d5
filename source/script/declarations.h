// The declaration pass, the link checks and the link-time `init` pass of a
// compiled script object.
#pragma once

#include "script/runtime.h"

namespace mengine {

// Turns the declaration statements of the script object's top-level list
// (fun, task, action, do, on, when, init, always, class) into records.
void declare(ScriptRuntime& rt, ScriptObject* so);

// The per-element copy of a task for an element of its scene, made at run
// time (`new`) with the task's body declared again for it; an existing
// copy for that element is returned as it is. nullptr (with a report for an
// element of another scene) when none can be made.
Task* makeRunTimeTaskCopy(ScriptRuntime& rt, Task* base, const Value& element);

// Reports undefined functions, tasks, signals and classes and variables
// used both plain and as arrays; each reported entry is emptied.
void link(ScriptRuntime& rt, ScriptObject* so);

// Runs every top-level `init` block once, and the `init` blocks inside task
// bodies once per task (or per element copy) with that task as context.
void runInitPass(ScriptRuntime& rt, ScriptObject* so);

}  // namespace mengine
