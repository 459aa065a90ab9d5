// The commands and native functions whose work belongs to higher layers.
// The script layer declares all of them (opcode, name, declared count) so
// that scripts compile and run without those layers; see
// commands_pending.cpp for which layer brings each body.
#pragma once

#include "script/runtime.h"

namespace mengine {

// The body of a command the scene or game layer installs over it (by name,
// keeping the opcode and count declared here). Until then it does nothing,
// as in script-only runs and tests.
uint32_t bodyFromLayerAbove(ScriptRuntime& rt, Value* args, int given);

// The body of a command no layer provides yet: does nothing.
uint32_t notYetAvailable(ScriptRuntime& rt, Value* args, int given);

}  // namespace mengine
