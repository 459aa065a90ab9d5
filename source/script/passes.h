// The script work of every logic tick: deferred calls posted by threads,
// after timers, call_fx calls, scheduled signals, and the task and `always`
// pass. Passes owned by later layers (hover end, time events, overlay
// signals, task updates) are called through ScriptHost in their places.
#pragma once

#include <cstddef>

#include "script/runtime.h"

namespace mengine {

// One tick over the active script objects, the interface scene's first.
void runScriptTick(ScriptRuntime& rt, ScriptObject* const* active, size_t count);

// The passes one by one.
void movePostedCalls(ScriptRuntime& rt);
void runAfterTimers(ScriptRuntime& rt, ScriptObject& so);
void runDeferredCalls(ScriptRuntime& rt, ScriptObject& so);
void runScheduledSignals(ScriptRuntime& rt, ScriptObject& so);
void runTaskAndAlwaysPass(ScriptRuntime& rt, ScriptObject& so);

}  // namespace mengine
