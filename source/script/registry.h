// The registry of names: the command table, the built-in function records
// and the engine variables that scripts see.
#pragma once

#include "script/runtime.h"

namespace mengine {

// Fills the command table and makes every command and native function a
// function variable (`&`) of the interface scene's script object. Run once
// the interface script object exists and before any script is compiled.
void bindCommands(ScriptRuntime& rt);

// Registers one command (the per-command step of bindCommands).
void registerCommand(ScriptRuntime& rt, uint8_t opcode, const char* name, CommandBody implementation,
                     uint8_t declaredCount, uint8_t flags);
void registerNative(ScriptRuntime& rt, const char* name, CommandBody implementation, uint8_t declaredCount);

}  // namespace mengine
