// Running compiled code: instruction lists, frames, function calls,
// signals, and operand evaluation.
#pragma once

#include <cstdint>

#include "script/runtime.h"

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

// Runs engine code with the script object current and restores the whole
// context afterwards.
struct ContextGuard {
    explicit ContextGuard(ScriptRuntime& rt);
    ~ContextGuard();
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

    ScriptRuntime& rt;
    ExecutionContext saved;
    const Instruction* savedInstruction;
    uint32_t savedTop;
};

// Makes a script object current (and its scene `#+`).
void enterScriptObject(ScriptRuntime& rt, ScriptObject* so);

// Reports a run-time error naming the script and line of the current
// instruction. The format gets "%s" arguments only for outside text.
void scriptError(ScriptRuntime& rt, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The function handler of that name defined in a script object (nullptr
// when not defined). Looking it up clears its referenced mark.
FunctionRecord* findHandler(ScriptRuntime& rt, ScriptObject* so, Atom* name);

// Calls the handler of that name of a script object without arguments,
// with the script object current; nothing when it is not defined.
void callHandler(ScriptRuntime& rt, ScriptObject* so, Atom* name);

}  // namespace mengine
