// The script layer's front door for the layers above it: calling into
// scripts from engine code, what is running, reading a command's
// arguments, binding engine variables and answering alerts. The
// interpreter's own machinery (frames, the value stack, the execution
// context) stays behind it.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>

#include "script/runtime.h"

namespace mengine {

// What engine code makes current for a call into scripts. A field left
// unset keeps what is current. The call itself still makes the function's
// owner current: its script object and scene always, and its task (`#@`)
// and element (`#$`) when it belongs to one.
struct ScriptCallContext {
    ScriptObject* scriptObject = nullptr;  // entered when set; its scene becomes `#+`
    std::optional<Value> task = std::nullopt;     // `#@`
    std::optional<Value> element = std::nullopt;  // `#$`
    std::optional<Value> item = std::nullopt;     // `#^`
};

// Engine code that runs script code: saves the whole execution context,
// makes `context` current and restores everything when it ends.
class ScriptContextScope {
public:
    ScriptContextScope(ScriptRuntime& rt, const ScriptCallContext& context);
    ScriptContextScope(const ScriptContextScope&) = delete;
    ScriptContextScope& operator=(const ScriptContextScope&) = delete;

private:
    ContextGuard guard_;
};

// The one way engine code calls into scripts. The callee (a function, a
// bound method, a task or a signal) runs with `context` current and the
// arguments on the value stack; everything is restored afterwards. Returns
// false when nothing was called: no callee, or no room for the arguments.
bool callScript(ScriptRuntime& rt, const ScriptCallContext& context, const Value& callee,
                std::span<const Value> args);
bool callScript(ScriptRuntime& rt, const ScriptCallContext& context, const Value& callee,
                std::initializer_list<Value> args = {});
bool callScript(ScriptRuntime& rt, const ScriptCallContext& context, FunctionRecord* function,
                std::initializer_list<Value> args = {});

// The function handler of that name defined in a script object (nullptr
// when not defined), for engine code that keeps it to call later. Looking
// it up clears its referenced mark: no script has to define it.
FunctionRecord* findHandler(ScriptRuntime& rt, ScriptObject* so, Atom* name);

// Calls the function handler of that name of a script object (the
// interface scene's root functions, a scene's handlers) with the script
// object current; false when it is not defined.
bool callHandler(ScriptRuntime& rt, ScriptObject* so, Atom* name, std::span<const Value> args);
bool callHandler(ScriptRuntime& rt, ScriptObject* so, Atom* name, std::initializer_list<Value> args = {});

// Calls the sub-function of that name of a task (on_hover_begin, on_hint,
// ...) when the task has one; false when it has none.
bool callTaskFunction(ScriptRuntime& rt, const ScriptCallContext& context, const Task& task, Atom* name,
                      std::initializer_list<Value> args = {});

// Runs a block without arguments (a time event's block) in its own frame.
void runScriptBlock(ScriptRuntime& rt, const ScriptCallContext& context, const FrameBlock* block);

// ---- what is running -------------------------------------------------------

// The script object and the task (`#@`, empty when none) of the script code
// that is running, for commands that tag what they start with it.
ScriptObject* currentScriptObject(const ScriptRuntime& rt);
const Value& currentTask(const ScriptRuntime& rt);

// `quit` and `restart`: every running script ends after its current
// instruction, and none runs again until the engine is rebuilt.
void stopAllScripts(ScriptRuntime& rt);
bool scriptsStopped(const ScriptRuntime& rt);

// Reports a run-time error naming the script and line of the running
// instruction. The format gets "%s" arguments only for outside text.
void scriptError(ScriptRuntime& rt, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- a command's arguments -------------------------------------------------
// args[i] of the `given` arguments, when it was given and has the kind asked
// for; the fallback otherwise.

inline double argNumber(const Value* args, int given, int i, double fallback = 0.0) {
    return i < given && args[i].isNumber() ? args[i].number : fallback;
}

inline Atom* argText(const Value* args, int given, int i) {
    return i < given && args[i].isText() ? args[i].atom : nullptr;
}

template <class T>
T* argObject(const Value* args, int given, int i, uint32_t kind) {
    return i < given && args[i].kind() == kind ? static_cast<T*>(args[i].pointer) : nullptr;
}

// ---- engine variables ------------------------------------------------------

// The `#` variable of that name in a script object stores its value in the
// engine's slot from now on; the slot keeps its value.
Variable* bindEngineVariable(ScriptRuntime& rt, ScriptObject* so, Atom* name, Value* slot);

// Defines the engine variables of the interface scene: values that are set
// once, variables bound to the engine's slots, and variables the engine
// reads with their start values. The runtime keeps the link for the option
// natives. Run once the interface script object exists, before compiling.
void installEngineVariables(ScriptRuntime& rt, const EngineLink& link);

// ---- alerts ----------------------------------------------------------------

// The player answered alert `number` (queued by show_alert) with a button:
// the alert leaves the queue and `callback` receives that button's callback
// (empty when it has none, or when the button does not exist). False when no
// such alert is waiting.
bool takeAlertAnswer(ScriptRuntime& rt, int number, int button, Value& callback);

}  // namespace mengine
