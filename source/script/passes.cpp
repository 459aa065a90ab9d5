/*
 * Runs the per-tick script work for each active script object. For each object, runScriptTick
 * first calls the host's hover-end hook. On the interface object it then moves calls that threads
 * posted into that object's deferred calls. Next come the host's time events, due after timers,
 * due deferred calls, the overlay signals (only for the first object), scheduled signals and
 * finally the task and `always` pass. Every pass stops early once kFlagAbort is set. The timer and
 * call passes borrow rt.dueTimers and rt.dueCalls as scratch lists and hand them back to keep
 * their capacity.
 */
#include "script/passes.h"

#include <utility>
#include <vector>

#include "script/interpreter.h"
#include "script/names.h"

namespace mengine {

// Drains the calls posted through ScriptRuntime::postCall under the same mutex, turning each into
// a deferred call of the interface object due at its current scene time. That object's
// runDeferredCalls pass in this same tick then runs them.
void movePostedCalls(ScriptRuntime& rt) {
    ScriptObject* global = rt.global();
    if (!global) return;
    std::lock_guard<std::mutex> lock(rt.postedMutex);
    int64_t now = rt.sceneTime(*global);
    for (PostedCall& p : rt.posted) {
        DeferredCall call;
        call.due = now;
        call.callee = p.callee;
        call.args = std::move(p.args);
        call.hasText = p.hasText;
        call.textSlot = p.textSlot;
        call.text = std::move(p.text);
        global->deferredCalls.push_back(std::move(call));
    }
    rt.posted.clear();
}

void runAfterTimers(ScriptRuntime& rt, ScriptObject& so) {
    const int64_t now = rt.sceneTime(so);
    // Due timers are taken out first, so timers made while they run wait for
    // a later pass and none is skipped or run twice.
    std::vector<AfterTimer> due;
    due.swap(rt.dueTimers);
    due.clear();
    size_t kept = 0;
    // A stable compaction: due timers move to the scratch list and the rest slide down in order,
    // so waiting timers keep their relative order.
    for (size_t i = 0; i < so.timers.size(); ++i) {
        if (so.timers[i].due <= now) {
            due.push_back(std::move(so.timers[i]));
        } else {
            if (kept != i) so.timers[kept] = std::move(so.timers[i]);
            ++kept;
        }
    }
    so.timers.resize(kept);
    for (AfterTimer& timer : due) {
        // After an abort, the remaining due timers are not run; they are already out of so.timers
        // and are cleared with the scratch list.
        if (rt.flags & kFlagAbort) break;
        runAfterTimer(rt, &so, timer);
    }
    // Each timer still waiting after the pass is reported to the host as an "AFTERING" wait entry
    // at the head of its block.
    if (rt.host.addWaitEntry)
        for (const AfterTimer& timer : so.timers)
            if (timer.block) rt.host.addWaitEntry(so, "AFTERING", rt.code.at(timer.block->head));
    due.clear();
    rt.dueTimers.swap(due);  // keep the capacity for the next tick
}

void runDeferredCalls(ScriptRuntime& rt, ScriptObject& so) {
    const int64_t now = rt.sceneTime(so);
    std::vector<DeferredCall> due;
    due.swap(rt.dueCalls);
    due.clear();
    size_t kept = 0;
    for (size_t i = 0; i < so.deferredCalls.size(); ++i) {
        if (so.deferredCalls[i].due <= now) {
            due.push_back(std::move(so.deferredCalls[i]));
        } else {
            if (kept != i) so.deferredCalls[kept] = std::move(so.deferredCalls[i]);
            ++kept;
        }
    }
    so.deferredCalls.resize(kept);
    for (DeferredCall& call : due) {
        if (rt.flags & kFlagAbort) break;
        // Each call gets its own guard and re-enters the object, so context changes made by one
        // call do not leak into the next.
        ContextGuard guard(rt);
        enterScriptObject(rt, &so);
        runDeferred(rt, call);
    }
    due.clear();
    rt.dueCalls.swap(due);
}

void runScheduledSignals(ScriptRuntime& rt, ScriptObject& so) {
    const int64_t now = rt.sceneTime(so);
    auto& order = so.tables[PrefixSignal].order;
    // Walked by index, since handlers may add signals; those wait for the
    // next pass.
    const size_t count = order.size();
    // The bound is fixed at the start so signals added by handlers wait; the size check also
    // covers the list shrinking meanwhile.
    for (size_t i = 0; i < count && i < order.size() && !(rt.flags & kFlagAbort); ++i) {
        auto* signal = objectOfKind<SignalRecord>(*order[i]->slot, KindSignal);
        if (!signal || !signal->scheduled || signal->dueTime > now) continue;
        // A paused signal is skipped but stays scheduled, so it fires on the first pass after its
        // paused member drops to 0.5 or below.
        if (const Value* paused = signal->members.find(nm::paused))
            if (paused->isNumber() && paused->number > 0.5) continue;
        // Cleared before the handlers run, so a handler can schedule the signal again for a later
        // pass.
        signal->scheduled = false;
        emitSignal(rt, signal);
    }
}

void runTaskAndAlwaysPass(ScriptRuntime& rt, ScriptObject& so) {
    // Walked by index, since handlers may declare tasks or make copies;
    // those take part from the next pass.
    const size_t count = so.tickEntries.size();
    for (size_t i = 0; i < count && i < so.tickEntries.size() && !(rt.flags & kFlagAbort); ++i) {
        // Copied, not referenced, because a handler may add entries and reallocate tickEntries.
        TickEntry entry = so.tickEntries[i];
        if (entry.always) {
            ContextGuard guard(rt);
            enterScriptObject(rt, &so);
            runFrame(rt, entry.always, nullptr, 0);
            continue;
        }
        Task* task = entry.task;
        if (!task || !rt.host.taskUpdate) continue;
        // A task with copies is updated through each copy instead of itself; both the snapshot
        // count and the current count bound the loop.
        if (task->copies && task->copies->count() > 0) {
            const int32_t copies = task->copies->count();
            for (int32_t c = 0; c < copies && c < task->copies->count() && !(rt.flags & kFlagAbort); ++c)
                if (auto* copy = objectOfKind<Task>(task->copies->at(c), KindTask)) rt.host.taskUpdate(rt, *copy);
        } else {
            rt.host.taskUpdate(rt, *task);
        }
    }
}

void runScriptTick(ScriptRuntime& rt, ScriptObject* const* active, size_t count) {
    ++rt.ticks;
    for (size_t i = 0; i < count; ++i) {
        ScriptObject* so = active[i];
        if (!so || (rt.flags & kFlagAbort)) continue;
        if (rt.host.hoverEnd) rt.host.hoverEnd(rt, *so);
        if (so == rt.global()) movePostedCalls(rt);
        if (rt.host.timeEvents) rt.host.timeEvents(rt, *so);
        runAfterTimers(rt, *so);
        runDeferredCalls(rt, *so);
        // Only the first active object, the interface scene per the header, triggers the host's
        // overlay signals, and only after its deferred calls.
        if (i == 0 && rt.host.overlaySignals) rt.host.overlaySignals(rt);
        runScheduledSignals(rt, *so);
        runTaskAndAlwaysPass(rt, *so);
    }
}

}  // namespace mengine
