#include "script/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/log.h"
#include "script/commands.h"
#include "script/names.h"
#include "script/tasks.h"

namespace mengine {

// ---- the value stack ------------------------------------------------------

namespace {

void reportStackFull(ScriptRuntime& rt) {
    scriptError(rt, "script value stack is full - call skipped");
}

}  // namespace

Value* reserveStack(ScriptRuntime& rt, uint32_t count) {
    if (count > kValueStackSize - rt.stackTop) {
        reportStackFull(rt);
        return nullptr;
    }
    Value* slots = rt.stack.get() + rt.stackTop;
    rt.stackTop += count;
    return slots;
}

bool spendStep(ScriptRuntime& rt) {
    if (rt.stepBudget < 0) return true;
    if (rt.stepBudget == 0) {
        if (!(rt.flags & kFlagAbort))
            scriptError(rt, "script runs too long while compiling - stopped");
        rt.flags |= kFlagAbort;
        return false;
    }
    --rt.stepBudget;
    return true;
}

// ---- operands -------------------------------------------------------------

namespace {

// Copies a value with the save mark cleared, word by word: commands write
// their results in 8-byte parts, and one 16-byte read of such a value (or a
// 16-byte write followed by a tag update) would stall the store forwarding.
inline void copyUnmarked(Value& to, const Value& from) {
    uint64_t head, body;
    std::memcpy(&head, &from, sizeof head);
    std::memcpy(&body, reinterpret_cast<const char*>(&from) + sizeof head, sizeof body);
    static_assert(offsetof(Value, tag) == 0, "the tag is the low half of the first word");
    head &= ~static_cast<uint64_t>(kSaveMarkFlag);
    std::memcpy(static_cast<void*>(&to), &head, sizeof head);
    std::memcpy(reinterpret_cast<char*>(&to) + sizeof head, &body, sizeof body);
}

}  // namespace

void evaluate(ScriptRuntime& rt, const Value& cell, Value& out) {
    switch (cell.kind()) {
        case OperandVariable:
            copyUnmarked(out, *valueObject<Variable>(cell)->slot);
            return;
        case OperandLocal:
        case OperandLoopLocal: {
            uint64_t slot = cell.bits;
            // A local is only seen inside the frame it was compiled for.
            if (slot < rt.context.frameSize) {
                copyUnmarked(out, rt.stack[rt.context.frameBase + slot]);
            } else {
                out = Value();
            }
            return;
        }
        case OperandIndex1:
        case OperandIndex2:
        case OperandMember:
        case OperandQualified:
        case OperandBuildConfig:
            evaluateComposite(rt, cell, out);
            return;
        default:
            out = cell;  // constants
            return;
    }
}

void assign(ScriptRuntime& rt, const Value& cell, const Value& value) {
    switch (cell.kind()) {
        case OperandVariable:
            copyUnmarked(*valueObject<Variable>(cell)->slot, value);
            return;
        case OperandLocal:
        case OperandLoopLocal: {
            uint64_t slot = cell.bits;
            if (slot < rt.context.frameSize) copyUnmarked(rt.stack[rt.context.frameBase + slot], value);
            return;
        }
        case OperandIndex1:
        case OperandIndex2:
        case OperandMember:
        case OperandQualified:
        case OperandBuildConfig:
            assignComposite(rt, cell, value);
            return;
        default:
            return;  // constants ignore writes
    }
}

// ---- lists and frames -----------------------------------------------------

namespace {

// The operand kinds the loop reads inline: constants (every kind below the
// compiler's operand kinds), variables and frame slots. The rest goes to
// evaluate().
inline void evaluateOperand(ScriptRuntime& rt, const Value& cell, Value& out, const Value* frame,
                            uint32_t frameSize) {
    uint32_t kind = cell.kind();
    if (kind < OperandVariable) {
        out = cell;
        return;
    }
    if (kind == OperandVariable) {
        copyUnmarked(out, *valueObject<Variable>(cell)->slot);
        return;
    }
    if (kind == OperandLocal || kind == OperandLoopLocal) {
        // A local is only seen inside the frame it was compiled for.
        if (cell.bits < frameSize) {
            copyUnmarked(out, frame[cell.bits]);
        } else {
            out = Value();
        }
        return;
    }
    evaluate(rt, cell, out);
}

inline void assignOperand(ScriptRuntime& rt, const Value& cell, const Value& value) {
    uint32_t kind = cell.kind();
    if (kind == OperandVariable) {
        copyUnmarked(*valueObject<Variable>(cell)->slot, value);
        return;
    }
    if (kind == OperandLocal || kind == OperandLoopLocal) {
        if (cell.bits < rt.context.frameSize) copyUnmarked(rt.stack[rt.context.frameBase + cell.bits], value);
        return;
    }
    assign(rt, cell, value);
}

__attribute__((noinline)) void writeBack(ScriptRuntime& rt, const Instruction* ins, const Value* slots,
                                         uint32_t mask) {
    const Value* operands = operandsOf(ins);
    uint32_t given = ins->givenCount;
    for (uint32_t i = 1; i < given && i < 32; ++i)
        if (mask & (1u << i)) assign(rt, operands[i], slots[i]);
}

}  // namespace

namespace {

// The number an operand reads as, when it is a number constant or a
// variable or local holding one.
inline const Value* numberOperand(const Value& cell, const Value* frame, uint32_t frameSize) {
    uint32_t kind = cell.kind();
    const Value* v = &cell;
    if (kind == OperandVariable) v = valueObject<Variable>(cell)->slot;
    else if (kind == OperandLocal || kind == OperandLoopLocal) v = cell.bits < frameSize ? &frame[cell.bits] : nullptr;
    return v && v->isNumber() ? v : nullptr;
}

// add, sub and mul of a number into a variable or local that holds a
// number: done in place, the commonest statements of loops. False leaves
// the statement to the command.
inline bool arithmeticInPlace(const Instruction* ins, const Value* operands, Value* frame, uint32_t frameSize) {
    const Value& destCell = operands[0];
    const uint32_t kind = destCell.kind();
    Value* dest = nullptr;
    if (kind == OperandVariable) dest = valueObject<Variable>(destCell)->slot;
    else if ((kind == OperandLocal || kind == OperandLoopLocal) && destCell.bits < frameSize) dest = &frame[destCell.bits];
    if (!dest || !dest->isNumber()) return false;
    const Value* source = numberOperand(operands[1], frame, frameSize);
    if (!source) return false;
    double n = dest->number;
    switch (ins->opcode) {
        case OpAdd: n += source->number; break;
        case OpSub: n -= source->number; break;
        default: n *= source->number; break;
    }
    *dest = Value::makeNumber(std::isfinite(n) ? n : 0.0);
    return true;
}

}  // namespace

namespace {

// Reported once, at the instruction where the run stopped.
void stopLongRun(ScriptRuntime& rt) {
    if (!(rt.flags & kFlagOutOfSteps))
        scriptError(rt, "script runs more than %lld instructions - run stopped",
                    static_cast<long long>(rt.runBudget));
    rt.flags |= kFlagOutOfSteps;
}

}  // namespace

void runList(ScriptRuntime& rt, CodeLink head) {
    // The outermost list starts a run with a fresh budget. Entering a list
    // counts as a step too, so that a loop with an empty body is counted.
    if (rt.runDepth == 0) rt.runStepsLeft = rt.runBudget;
    ++rt.runDepth;
    if (--rt.runStepsLeft < 0) stopLongRun(rt);
    const Instruction* saved = rt.currentInstruction;
    CodeStore& code = rt.code;
    // The next statement follows the current instruction, which a command
    // may move on (an `if` steps over the `else` it has dealt with).
    for (const Instruction* ins = code.at(head); ins && rt.flags == 0; ins = code.at(rt.currentInstruction->next)) {
        rt.currentInstruction = ins;
        if (--rt.runStepsLeft < 0) {
            stopLongRun(rt);
            break;
        }
        uint32_t base = rt.stackTop;
        uint32_t n = ins->operandCount;
        if (n > kValueStackSize - base) {
            reportStackFull(rt);
            break;
        }
        Value* stack = rt.stack.get();
        Value* slots = stack + base;
        rt.stackTop = base + n;
        const Value* operands = operandsOf(ins);
        Value* frame = stack + rt.context.frameBase;
        uint32_t frameSize = rt.context.frameSize;
        if (ins->opcode >= OpAdd && ins->opcode <= OpMul && ins->givenCount == 2 && n == 2 &&
            rt.commands[ins->opcode].implementation.plain == rt.arithmeticCommands[ins->opcode - OpAdd] &&
            arithmeticInPlace(ins, operands, frame, frameSize)) {
            rt.stackTop = base;
            continue;
        }
        for (uint32_t i = 0; i < n; ++i) evaluateOperand(rt, operands[i], slots[i], frame, frameSize);
        uint32_t mask = rt.commands[ins->opcode].implementation(rt, slots, ins->givenCount);
        if (mask) {
            // Most commands write only their first operand.
            if ((mask & 1u) && ins->givenCount > 0) assignOperand(rt, operands[0], slots[0]);
            if (mask & ~1u) writeBack(rt, ins, slots, mask);
        }
        rt.stackTop = base;
    }
    rt.currentInstruction = saved;
    if (--rt.runDepth == 0) {
        rt.mostStepsInOneRun = std::max(rt.mostStepsInOneRun, rt.runBudget - rt.runStepsLeft);
        rt.flags &= ~kFlagOutOfSteps;  // the next run starts afresh
    }
}

namespace {

// Makes the block's frame current on the value stack: its first `count`
// slots are the arguments at `args` (or none), the other locals start
// empty. False (reported) when the stack is full. The caller restores the
// frame fields and the stack top.
bool openFrame(ScriptRuntime& rt, const FrameBlock* frame, Value* args, int count) {
    uint32_t base = args ? static_cast<uint32_t>(args - rt.stack.get()) : rt.stackTop;
    uint32_t argCount = args ? static_cast<uint32_t>(count) : 0;
    uint32_t size = frame->localCount > argCount ? frame->localCount : argCount;
    if (base > kValueStackSize || size > kValueStackSize - base) {
        scriptError(rt, "script value stack is full - call skipped");
        return false;
    }
    for (uint32_t i = base + argCount; i < base + size; ++i) rt.stack[i] = Value();
    if (base + size > rt.stackTop) rt.stackTop = base + size;
    rt.context.frame = frame;
    rt.context.frameBase = base;
    rt.context.frameSize = size;
    return true;
}

// A frame on the value stack for the duration of a scope.
struct FrameScope {
    FrameScope(ScriptRuntime& rt, const FrameBlock* frame, Value* args, int count) : rt(rt) {
        savedFrame = rt.context.frame;
        savedBase = rt.context.frameBase;
        savedSize = rt.context.frameSize;
        savedTop = rt.stackTop;
        open = openFrame(rt, frame, args, count);
    }
    ~FrameScope() {
        rt.context.frame = savedFrame;
        rt.context.frameBase = savedBase;
        rt.context.frameSize = savedSize;
        rt.stackTop = savedTop;
    }
    ScriptRuntime& rt;
    const FrameBlock* savedFrame;
    uint32_t savedBase, savedSize, savedTop;
    bool open = false;
};

}  // namespace

uint32_t runFrame(ScriptRuntime& rt, const FrameBlock* frame, Value* args, int count) {
    if (!frame) return 0;
    FrameScope scope(rt, frame, args, count);
    if (!scope.open) return 0;
    runList(rt, frame->head);
    return 0;
}

// ---- context --------------------------------------------------------------

ContextGuard::ContextGuard(ScriptRuntime& rt)
    : rt(rt), saved(rt.context), savedInstruction(rt.currentInstruction), savedTop(rt.stackTop) {}

ContextGuard::~ContextGuard() {
    rt.context = saved;
    rt.currentInstruction = savedInstruction;
    rt.stackTop = savedTop;
}

void enterScriptObject(ScriptRuntime& rt, ScriptObject* so) {
    rt.context.scriptObject = so;
    rt.context.scene = so ? so->scene : Value();
}

void scriptError(ScriptRuntime& rt, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (const Instruction* ins = rt.currentInstruction)
        report(LogError, "Script", "%s (script %s, line %u)", message, rt.sourceName(ins->source), ins->line);
    else
        report(LogError, "Script", "%s", message);
}

FunctionRecord* findHandler(ScriptRuntime& rt, ScriptObject* so, Atom* name) {
    Variable* v = rt.findVariable(so, PrefixFunction, name);
    FunctionRecord* f = v ? objectOfKind<FunctionRecord>(*v->slot, KindFunction) : nullptr;
    if (!f) return nullptr;
    f->referenced = false;  // the engine asks for it; no script has to define it
    return f->kindByte == FunctionUndefined ? nullptr : f;
}

// ---- calls ----------------------------------------------------------------

namespace {

void reportStackOverflow(ScriptRuntime& rt) {
    report(LogError, "Callstack", "stack overflow");
    int outermost = rt.callDepth < 16 ? rt.callDepth : 16;
    for (int i = outermost - 1; i >= 0; --i) {
        const CallRecord& call = rt.calls[i];
        if (!call.isFunction) continue;
        report(LogError, "Callstack", "   called from %s:%s", call.owner ? call.owner->name->text : "",
               call.name->text);
    }
}

// Enters one call level; false when the limit is reached (reported).
bool enterCall(ScriptRuntime& rt, ScriptObject* owner, Atom* name, bool isFunction) {
    if (rt.callDepth >= kCallLimit) {
        reportStackOverflow(rt);
        return false;
    }
    if (!spendStep(rt)) return false;
    rt.calls[rt.callDepth++] = CallRecord{owner, name, isFunction};
    return true;
}

void leaveCall(ScriptRuntime& rt) { --rt.callDepth; }

// Call_stack[] mirrors the active calls for scripts; the limit uses the
// interpreter's own count, so a script that writes the array cannot break it.
void pushCallStackArray(ScriptRuntime& rt, FunctionRecord* f) {
    ArrayRecord* a = rt.callStackVariable ? objectOfKind<ArrayRecord>(*rt.callStackVariable->slot, KindArray)
                                          : nullptr;
    if (a && a->count() < kMaxArrayElements) a->items.push_back(makeObjectValue(KindFunction, f));
}

void popCallStackArray(ScriptRuntime& rt) {
    ArrayRecord* a = rt.callStackVariable ? objectOfKind<ArrayRecord>(*rt.callStackVariable->slot, KindArray)
                                          : nullptr;
    if (a && !a->items.empty()) a->items.pop_back();
}

}  // namespace

uint32_t callFunction(ScriptRuntime& rt, FunctionRecord* f, InstanceRecord* instance, Value* args, int count) {
    if (!f || f->kindByte == FunctionUndefined) return 0;
    if (!enterCall(rt, f->owner, f->name, true)) return 0;
    ContextGuard guard(rt);
    enterScriptObject(rt, f->owner);
    if (Task* task = objectOfKind<Task>(f->ownerObject, KindTask)) {
        rt.context.task = f->ownerObject;
        rt.context.element = task->element;
    }
    rt.context.function = f;
    if (f->ownerObject.kind() == KindElement) rt.context.element = f->ownerObject;
    rt.context.instance = instance ? makeObjectValue(KindInstance, instance) : Value();
    pushCallStackArray(rt, f);

    uint32_t mask = 0;
    if (f->kindByte == FunctionNative) {
        if (count < f->declaredCount) {
            // Natives may read up to their declared count: give them empty slots.
            Value* top = rt.stack.get() + rt.stackTop;
            if (args + count != top) {
                Value* copy = reserveStack(rt, static_cast<uint32_t>(count));
                if (!copy) count = 0;
                for (int i = 0; i < count; ++i) copy[i] = args[i];
                Value* extra = reserveStack(rt, f->declaredCount - static_cast<uint32_t>(count));
                if (copy && extra) {
                    for (int i = count; i < f->declaredCount; ++i) copy[i] = Value();
                    mask = f->native(rt, copy, count);
                    for (int i = 0; i < count; ++i)
                        if (mask & (1u << i)) args[i] = copy[i];
                }
            } else if (Value* extra = reserveStack(rt, f->declaredCount - static_cast<uint32_t>(count))) {
                for (int i = 0; i < f->declaredCount - count; ++i) extra[i] = Value();
                mask = f->native(rt, args, count);
            }
        } else {
            mask = f->native(rt, args, count);
        }
    } else if (f->body && openFrame(rt, f->body, args, count)) {
        // The guard restores the caller's frame and stack top.
        runList(rt, f->body->head);
    }
    popCallStackArray(rt);
    leaveCall(rt);
    return mask;
}

uint32_t callValue(ScriptRuntime& rt, const Value& callee, Value* args, int count) {
    switch (callee.kind()) {
        case KindFunction:
            return callFunction(rt, valueObject<FunctionRecord>(callee), nullptr, args, count);
        case KindBoundMethod: {
            auto* m = valueObject<BoundMethod>(callee);
            return callFunction(rt, m->function, m->instance, args, count);
        }
        case KindTask:
            runTask(rt, valueObject<Task>(callee));
            return 0;
        case KindSignal:
            emitSignal(rt, valueObject<SignalRecord>(callee));
            return 0;
        default:
            return 0;
    }
}

void runDeferred(ScriptRuntime& rt, DeferredCall& call) {
    uint32_t top = rt.stackTop;
    int count = static_cast<int>(call.args.size());
    Value* args = reserveStack(rt, static_cast<uint32_t>(count));
    if (!args) return;
    for (int i = 0; i < count; ++i) args[i] = call.args[i];
    if (call.hasText && call.textSlot >= 0 && call.textSlot < count)
        args[call.textSlot] = Value::makeText(atoms().intern(call.text));
    callValue(rt, call.callee, args, count);
    rt.stackTop = top;
}

void runAfterTimer(ScriptRuntime& rt, ScriptObject* so, AfterTimer& timer) {
    if (!timer.block) return;
    ContextGuard guard(rt);
    enterScriptObject(rt, so);
    rt.context.task = timer.task;
    if (timer.element.kind() == KindElement) rt.context.element = timer.element;
    rt.context.instance = timer.instance;
    static const FrameBlock kNoLocals;
    const FrameBlock* frame = timer.frame ? timer.frame : &kNoLocals;
    FrameScope scope(rt, frame, nullptr, 0);
    if (!scope.open) return;
    size_t n = std::min<size_t>(timer.locals.size(), rt.context.frameSize);
    for (size_t i = 0; i < n; ++i) rt.stack[rt.context.frameBase + i] = timer.locals[i];
    rt.currentInstruction = timer.instruction;
    runList(rt, timer.block->head);
}

void emitSignal(ScriptRuntime& rt, SignalRecord* signal) {
    if (!signal) return;
    ContextGuard guard(rt);
    enterScriptObject(rt, signal->owner);
    // Handlers are only added while declaring, so the index stays valid.
    for (size_t i = 0; i < signal->handlers.size() && !(rt.flags & kFlagAbort); ++i) {
        const SignalHandler& handler = signal->handlers[i];
        const Instruction* on = handler.on;
        const FrameBlock* frame = objectOfKind<FrameBlock>(blockCellOf(on), OperandFrameBlock);
        if (!frame) continue;
        // Each handler run counts as a call, so a handler that raises its own
        // signal meets the call limit.
        if (!enterCall(rt, signal->owner, signal->name, false)) break;
        {
            FrameScope scope(rt, frame, nullptr, 0);
            if (scope.open) {
                bool run = true;
                const Value* operands = operandsOf(on);
                if (on->givenCount >= 2 && isTextAtom(operands[1], nm::if_)) {
                    int n = on->givenCount - 2;
                    uint32_t top = rt.stackTop;
                    Value* values = reserveStack(rt, static_cast<uint32_t>(n));
                    if (values) {
                        rt.currentInstruction = on;
                        for (int k = 0; k < n; ++k) evaluate(rt, operands[2 + k], values[k]);
                        run = evaluateCondition(values, n);
                    } else {
                        run = false;
                    }
                    rt.stackTop = top;
                }
                if (run) {
                    rt.context.task = handler.task ? makeObjectValue(KindTask, handler.task) : Value();
                    rt.context.element = handler.task ? handler.task->element : Value();
                    rt.currentInstruction = on;
                    runList(rt, frame->head);
                    rt.flags &= ~kFlagBreak;
                }
            }
        }
        leaveCall(rt);
    }
}

InstanceRecord* createInstance(ScriptRuntime& rt, ClassRecord* cls, Value* args, int count) {
    InstanceRecord* instance = rt.newInstance(cls);
    if (cls->constructor) {
        if (!enterCall(rt, cls->owner, cls->name, false)) return instance;
        ContextGuard guard(rt);
        enterScriptObject(rt, cls->owner);
        rt.context.instance = makeObjectValue(KindInstance, instance);
        runFrame(rt, cls->constructor, args, count);
        leaveCall(rt);
    }
    return instance;
}

}  // namespace mengine
