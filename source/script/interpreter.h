// Running compiled code: instruction lists, frames, function calls,
// signals, and operand evaluation.
#pragma once

#include <cstdint>

#include "script/runtime.h"
#include "script/script_api.h"

namespace mengine {

// Runs the instructions of a list in the current frame.
void runList(ScriptRuntime& rt, CodeLink head);

// Opens a frame for the block (its first `count` slots are the arguments,
// which already sit at `args` on the value stack, or none), runs it and
// closes the frame. Returns the write-back mask (always 0 for script code).
uint32_t runFrame(ScriptRuntime& rt, const FrameBlock* frame, Value* args, int count);

// Calls a function, as a bound method when instance is given. Arguments sit
// on the value stack. Returns the write-back mask of a native function.
uint32_t callFunction(ScriptRuntime& rt, FunctionRecord* function, InstanceRecord* instance, Value* args,
                      int count);

// Calls whatever a `call` operand holds: function, bound method, task or
// signal; anything else does nothing.
uint32_t callValue(ScriptRuntime& rt, const Value& callee, Value* args, int count);

// Runs a deferred call: its arguments are copied to the value stack first.
void runDeferred(ScriptRuntime& rt, DeferredCall& call);

// Runs a due `after` block with the context and locals it saved.
void runAfterTimer(ScriptRuntime& rt, ScriptObject* so, AfterTimer& timer);

// Runs the handlers of a signal now.
void emitSignal(ScriptRuntime& rt, SignalRecord* signal);

// Makes a new instance of a class and runs its constructor with the
// arguments (which sit on the value stack).
InstanceRecord* createInstance(ScriptRuntime& rt, ClassRecord* cls, Value* args, int count);

// Reads and writes compiled operands.
void evaluate(ScriptRuntime& rt, const Value& cell, Value& out);
void assign(ScriptRuntime& rt, const Value& cell, const Value& value);
// The composite kinds: indexing, members, qualified variables, build keys.
void evaluateComposite(ScriptRuntime& rt, const Value& cell, Value& out);
void assignComposite(ScriptRuntime& rt, const Value& cell, const Value& value);
// Member access on a value, used by operands and by commands.
void readMember(ScriptRuntime& rt, const Value& object, Atom* name, int prefix, Value& out);
void writeMember(ScriptRuntime& rt, const Value& object, Atom* name, int prefix, const Value& value);

// A script value referring to a variable (an element of a variable table).
Value variableRefValue(Variable* v);

// Reserves slots on the value stack; nullptr (with a report) when full.
Value* reserveStack(ScriptRuntime& rt, uint32_t count);

// Counts one loop step or call against the compile-time budget; false when
// it is used up (the run is then aborted).
bool spendStep(ScriptRuntime& rt);

// Makes a script object current (and its scene `#+`).
void enterScriptObject(ScriptRuntime& rt, ScriptObject* so);

}  // namespace mengine
