// The script layer's front door for the layers above it: calling into
// scripts from engine code. The interpreter's own machinery (frames, the
// value stack, the execution context) stays behind it.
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

}  // namespace mengine
