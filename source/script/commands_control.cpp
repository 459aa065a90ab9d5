// Control commands: conditions, loops, calls, delays, signals, and the end
// of all script execution.
#include <vector>

#include "core/base/numbers.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/names.h"

namespace mengine {

namespace {

// The cell before the header holds a sub-block or frame-block operand when the command has a body;
// any other kind gives nullptr, which the callers treat as no body.
const Block* blockOf(const Instruction* ins) {
    const Value& cell = blockCellOf(ins);
    if (cell.kind() == OperandSubBlock || cell.kind() == OperandFrameBlock) return valueObject<Block>(cell);
    return nullptr;
}

void runBlockOf(ScriptRuntime& rt, const Instruction* ins) {
    if (const Block* block = blockOf(ins)) runList(rt, block->head);
}

// The delay of `after`, `call_fx` and `signal` in hundredths of a second.
int32_t delayOf(const Value& seconds) { return seconds.isNumber() ? secondsToTicks(seconds.number) : 0; }

// Code running outside a script object uses the global object's clock, timers and calls.
ScriptObject* currentScriptObject(ScriptRuntime& rt) {
    return rt.context.scriptObject ? rt.context.scriptObject : rt.global();
}

uint32_t cmdIf(ScriptRuntime& rt, Value* args, int given) {
    const Instruction* ins = rt.currentInstruction;
    const Instruction* next = rt.code.at(ins->next);
    // Only an else placed directly after the if pairs with it.
    const bool hasElse = next && next->opcode == OpElse;
    if (evaluateCondition(args, given)) runBlockOf(rt, ins);
    else if (hasElse) runBlockOf(rt, next);
    // The else is done with: the list goes on after it.
    if (hasElse) rt.currentInstruction = next;
    return 0;
}

uint32_t cmdElse(ScriptRuntime&, Value*, int) { return 0; }

// Writes the loop index into its frame slot.
void setLoopLocal(ScriptRuntime& rt, const Instruction* ins, const Value& value) {
    // Operand 0 holds the frame slot as raw bits; a slot outside the current frame is ignored.
    uint64_t slot = operandsOf(ins)[0].bits;
    if (slot < rt.context.frameSize) rt.stack[rt.context.frameBase + slot] = value;
}

// After one pass of a loop body: true when the loop must stop.
bool loopShouldStop(ScriptRuntime& rt) {
    // Consuming the break flag here ends only the innermost loop; any other flag stays set, so it
    // ends this loop and every loop around it.
    if (rt.flags & kFlagBreak) {
        rt.flags &= ~kFlagBreak;
        return true;
    }
    return rt.flags != 0;
}

uint32_t cmdFor(ScriptRuntime& rt, Value* args, int given) {
    const Instruction* ins = rt.currentInstruction;
    // The defaults are from 1, to 0 and step 1. With from 1, to 10 and step 3, the loop visits 1,
    // 4, 7 and 10; step -2 from 5 to 0 visits 5, 3 and 1; step 0 runs nothing.
    int64_t from = args[1].isNumber() ? roundToInt(args[1].number) : 1;
    int64_t to = args[2].isNumber() ? roundToInt(args[2].number) : 0;
    int64_t step = args[3].isNumber() ? roundToInt(args[3].number) : 1;
    if (step == 0) return 0;
    // The body is fixed code: look it up once.
    const Block* block = blockOf(ins);
    // loopDepth tells break that it sits inside a loop.
    ++rt.loopDepth;
    for (int64_t i = from; step > 0 ? i <= to : i >= to; i += step) {
        // A negative stepBudget means no limit; otherwise each pass spends a step, and an
        // exhausted budget ends the loop.
        if (rt.stepBudget >= 0 && !spendStep(rt)) break;
        setLoopLocal(rt, ins, Value::makeNumber(static_cast<double>(i)));
        if (block) runList(rt, block->head);
        if (rt.flags != 0 && loopShouldStop(rt)) break;
    }
    --rt.loopDepth;
    return 0;
}

uint32_t cmdForEach(ScriptRuntime& rt, Value* args, int given) {
    const Instruction* ins = rt.currentInstruction;
    const Value collection = args[1];
    ++rt.loopDepth;
    const Block* block = blockOf(ins);
    // Returns false when the iteration must end.
    auto visit = [&](const Value& item) {
        if (rt.stepBudget >= 0 && !spendStep(rt)) return false;
        setLoopLocal(rt, ins, item);
        if (block) runList(rt, block->head);
        return rt.flags == 0 || !loopShouldStop(rt);
    };
    switch (collection.kind()) {
        case ValueEmpty:
            break;
        case KindGroup: {
            std::vector<Value> members;
            // Members come from the host; only element members are visited.
            if (rt.host.groupMembers) rt.host.groupMembers(collection, members);
            for (const Value& m : members)
                if (m.kind() == KindElement && !visit(m)) break;
            break;
        }
        case KindArray: {
            // Read the count every step: the body may change the array.
            auto* array = valueObject<ArrayRecord>(collection);
            for (int32_t i = 0; i < array->count(); ++i) {
                // Empty items are skipped without spending a step.
                Value item = copyValue(array->at(i));
                if (item.isEmpty()) continue;
                if (!visit(item)) break;
            }
            break;
        }
        case KindTable: {
            auto* table = valueObject<VariableTable>(collection);
            // Each variable is visited as a reference value rather than as its contents.
            for (size_t i = 0; i < table->order.size(); ++i)
                if (!visit(variableRefValue(table->order[i]))) break;
            break;
        }
        default:
            // Any other value runs the body once with that value as the item.
            visit(collection);
            break;
    }
    --rt.loopDepth;
    return 0;
}

uint32_t cmdBreak(ScriptRuntime& rt, Value*, int) {
    // Outside any loop, break does nothing.
    if (rt.loopDepth > 0) rt.flags |= kFlagBreak;
    return 0;
}

uint32_t cmdCall(ScriptRuntime& rt, Value* args, int given) {
    if (given < 1) return 0;
    return callValue(rt, args[0], args + 1, given - 1) << 1;
}

uint32_t cmdAfter(ScriptRuntime& rt, Value* args, int given) {
    const Instruction* ins = rt.currentInstruction;
    int32_t delay = delayOf(args[0]);
    // delayOf gives 0 for a non-number, so a missing or zero delay runs the body now, in line.
    if (delay <= 0) {
        runBlockOf(rt, ins);
        return 0;
    }
    const Block* block = blockOf(ins);
    if (!block) return 0;
    ScriptObject* so = currentScriptObject(rt);
    AfterTimer timer;
    timer.due = rt.sceneTime(*so) + delay;
    timer.instruction = ins;
    timer.block = block;
    timer.frame = const_cast<FrameBlock*>(rt.context.frame);
    timer.task = rt.context.task;
    timer.element = rt.context.element;
    timer.instance = rt.context.instance;
    // The frame's locals are copied, so the body later runs with the values they had when it was
    // scheduled.
    timer.locals.assign(rt.stack.get() + rt.context.frameBase,
                        rt.stack.get() + rt.context.frameBase + rt.context.frameSize);
    so->timers.push_back(std::move(timer));
    // Reports an "AFTER" wait entry for this script object, tagged with the body's first
    // instruction.
    if (rt.host.addWaitEntry) rt.host.addWaitEntry(*so, "AFTER", rt.code.at(block->head));
    return 0;
}

uint32_t cmdCallFx(ScriptRuntime& rt, Value* args, int given) {
    if (given < 2) return 0;
    int32_t delay = delayOf(args[0]);
    if (delay <= 0) {
        // With no delay, the callee runs now with the arguments after it.
        callValue(rt, args[1], args + 2, given - 2);
        return 0;
    }
    ScriptObject* so = currentScriptObject(rt);
    DeferredCall call;
    call.due = rt.sceneTime(*so) + delay;
    call.callee = args[1];
    // The arguments after the callee are copied into the deferred call.
    call.args.assign(args + 2, args + given);
    so->deferredCalls.push_back(std::move(call));
    return 0;
}

uint32_t cmdSignal(ScriptRuntime& rt, Value* args, int given) {
    auto* signal = objectOfKind<SignalRecord>(args[0], KindSignal);
    if (!signal) return 0;
    int32_t delay = delayOf(args[1]);
    // A negative delay clamps to 0, but the signal is only scheduled here and never fired: a delay
    // of 1.5 seconds sets dueTime 150 ticks past the owner's scene time.
    if (delay < 0) delay = 0;
    // The signal's own script object supplies the clock when it has one.
    ScriptObject* so = signal->owner ? signal->owner : currentScriptObject(rt);
    signal->scheduled = true;
    signal->dueTime = rt.sceneTime(*so) + delay;
    return 0;
}

bool callsTarget(const Value& callee, const Value& target) {
    if (callee.kind() == target.kind() && callee.pointer == target.pointer) return true;
    // Aborting a function also drops calls of it as a bound method.
    if (target.kind() == KindFunction && callee.kind() == KindBoundMethod)
        return valueObject<BoundMethod>(callee)->function == target.pointer;
    return false;
}

uint32_t cmdAbort(ScriptRuntime& rt, Value* args, int given) {
    const Value& target = args[0];
    if (auto* signal = objectOfKind<SignalRecord>(target, KindSignal)) {
        signal->scheduled = false;
        return 0;
    }
    if (target.kind() != KindFunction && target.kind() != KindBoundMethod) return 0;
    // Only the current script object's deferred calls are searched; matching ones are removed in
    // place, and the rest keep their order.
    auto& calls = currentScriptObject(rt)->deferredCalls;
    size_t kept = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (!callsTarget(calls[i].callee, target)) {
            if (kept != i) calls[kept] = std::move(calls[i]);
            ++kept;
        }
    calls.resize(kept);
    return 0;
}

uint32_t stopScripts(ScriptRuntime& rt, bool restart) {
    // A set abort flag makes each running loop stop through loopShouldStop; the host's quit
    // callback is told whether to restart.
    rt.flags |= kFlagAbort;
    if (rt.host.quit) rt.host.quit(rt, restart);
    return 0;
}

uint32_t cmdQuit(ScriptRuntime& rt, Value*, int) { return stopScripts(rt, false); }
uint32_t cmdRestart(ScriptRuntime& rt, Value*, int) { return stopScripts(rt, true); }

// Each entry gives the opcode, name, implementation, declared operand count and flags. for
// declares four operands, the loop slot followed by from, to and step, which is why its arguments
// start at args[1].
const CommandSpec kCommands[] = {
    {OpIf, "if", cmdIf, 3, kOwnsBlock},
    {OpElse, "else", cmdElse, 0, kOwnsBlock},
    {OpFor, "for", cmdFor, 4, kOwnsBlock},
    {OpForEach, "for_each", cmdForEach, 2, kOwnsBlock},
    {OpBreak, "break", cmdBreak, 0, 0},
    {OpCall, "call", cmdCall, 1, 0},
    {OpAfter, "after", cmdAfter, 1, kOwnsBlock},
    {OpCallFx, "call_fx", cmdCallFx, 2, 0},
    {92, "signal", cmdSignal, 2, 0},
    {93, "abort", cmdAbort, 1, 0},
    {115, "quit", cmdQuit, 1, 0},
    {116, "restart", cmdRestart, 1, 0},
};

}  // namespace

const CommandGroup kControlCommands = commandGroup(kCommands);

}  // namespace mengine
