/*
 * Engine code reaches the interpreter through these wrappers. Each call into scripts builds a
 * ScriptContextScope, copies the arguments onto the value stack and hands the callee to callValue.
 * Every overload ends in the span form. The remaining functions read or set runtime state
 * directly: the abort flag, the current context, variable binding and the alert queue.
 */
#include "script/script_api.h"

#include <cstddef>

#include "script/interpreter.h"
#include "script/values.h"

namespace mengine {

// guard_ is built before the body runs, so its restore also undoes everything set here; a field
// left unset in context keeps the current value.
ScriptContextScope::ScriptContextScope(ScriptRuntime& rt, const ScriptCallContext& context) : guard_(rt) {
    if (context.scriptObject) enterScriptObject(rt, context.scriptObject);
    if (context.task) rt.context.task = *context.task;
    if (context.element) rt.context.element = *context.element;
    if (context.item) rt.context.item = *context.item;
}

bool callScript(ScriptRuntime& rt, const ScriptCallContext& context, const Value& callee,
                std::span<const Value> args) {
    if (callee.isEmpty()) return false;
    ScriptContextScope scope(rt, context);
    const auto count = static_cast<uint32_t>(args.size());
    // Zero arguments skip the reservation; otherwise a null reservation means no room, and the
    // call is abandoned before anything runs, with the scope still restoring the context.
    Value* slots = count ? reserveStack(rt, count) : nullptr;
    if (count && !slots) return false;
    for (uint32_t i = 0; i < count; ++i) slots[i] = args[i];
    // The result of callValue is not read, so true only means the callee was reached.
    callValue(rt, callee, slots, static_cast<int>(count));
    return true;
}

bool callScript(ScriptRuntime& rt, const ScriptCallContext& context, const Value& callee,
                std::initializer_list<Value> args) {
    return callScript(rt, context, callee, std::span<const Value>(args.begin(), args.size()));
}

bool callScript(ScriptRuntime& rt, const ScriptCallContext& context, FunctionRecord* function,
                std::initializer_list<Value> args) {
    if (!function) return false;
    return callScript(rt, context, makeObjectValue(KindFunction, function), args);
}

bool callHandler(ScriptRuntime& rt, ScriptObject* so, Atom* name, std::span<const Value> args) {
    FunctionRecord* f = so ? findHandler(rt, so, name) : nullptr;
    if (!f) return false;
    return callScript(rt, ScriptCallContext{.scriptObject = so}, makeObjectValue(KindFunction, f), args);
}

bool callHandler(ScriptRuntime& rt, ScriptObject* so, Atom* name, std::initializer_list<Value> args) {
    return callHandler(rt, so, name, std::span<const Value>(args.begin(), args.size()));
}

bool callTaskFunction(ScriptRuntime& rt, const ScriptCallContext& context, const Task& task, Atom* name,
                      std::initializer_list<Value> args) {
    // The sub-function is the task variable of that name; a missing variable, or one not holding a
    // function, gives nullptr, which the FunctionRecord overload turns into false.
    const Value* fv = task.variables.find(name);
    auto* function = fv ? objectOfKind<FunctionRecord>(*fv, KindFunction) : nullptr;
    return callScript(rt, context, function, args);
}

void runScriptBlock(ScriptRuntime& rt, const ScriptCallContext& context, const FrameBlock* block) {
    if (!block) return;
    ScriptContextScope scope(rt, context);
    runFrame(rt, block, nullptr, 0);
}

ScriptObject* currentScriptObject(const ScriptRuntime& rt) { return rt.context.scriptObject; }

const Value& currentTask(const ScriptRuntime& rt) { return rt.context.task; }

// Only sets the abort flag; nothing here clears it.
void stopAllScripts(ScriptRuntime& rt) { rt.flags |= kFlagAbort; }

bool scriptsStopped(const ScriptRuntime& rt) { return (rt.flags & kFlagAbort) != 0; }

Variable* bindEngineVariable(ScriptRuntime& rt, ScriptObject* so, Atom* name, Value* slot) {
    return so ? rt.bindVariable(so, PrefixVariable, name, slot) : nullptr;
}

bool takeAlertAnswer(ScriptRuntime& rt, int number, int button, Value& callback) {
    // The first alert with that number is removed even when the button index is out of range.
    // Example: answering a two-button alert with button 2 or -1 drops it and leaves callback
    // empty.
    for (size_t i = 0; i < rt.library.alerts.size(); ++i) {
        if (rt.library.alerts[i].number != number) continue;
        callback = Value();
        if (button >= 0 && static_cast<size_t>(button) < rt.library.alerts[i].buttons.size())
            callback = rt.library.alerts[i].buttons[static_cast<size_t>(button)].callback;
        rt.library.alerts.erase(rt.library.alerts.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

}  // namespace mengine
