// Helpers shared by the pointer's source files.
#pragma once

#include "game/pointer.h"

namespace mengine {

// Calls a root function with the root scene current, with at most one
// number argument. Nothing happens without the function.
void callPointerFunction(PointerState& state, FunctionRecord* function, const double* argument);
// Calls a task's sub-function (on_long_press, ...) with the task current.
void callTaskSubFunction(PointerState& state, Task& task, Atom* name);

// True when the object (or one entry of an array or group) is `wanted`.
bool objectIncludes(ScriptRuntime& rt, const Value& object, const Value& wanted);

}  // namespace mengine
