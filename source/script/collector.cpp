/*
 * Marks and sweeps script memory. Constructing a Collector starts a new epoch in the atom table.
 * markAll then queues every root (script objects, the execution context, the live stack, posted
 * calls, alert callbacks, the build configuration and host roots), and drain visits the queue,
 * stamping each reached record with the epoch. sweep hands that epoch to the host, the array and
 * instance pools and the atom table, which free what holds an older mark. collectorTick decides
 * from two global variables when a cycle runs.
 */
#include "script/collector.h"

#include "core/assets/config.h"
#include "core/base/numbers.h"
#include "script/names.h"

namespace mengine {

Collector::Collector(ScriptRuntime& rt) : rt_(rt) {
    int32_t current = atoms().currentGeneration();
    // Generation INT32_MAX is reserved for permanent atoms.
    epoch_ = current < kPermanentGeneration - 1 ? current + 1 : current;
    atoms().setCurrentGeneration(epoch_);
}

void Collector::markAtom(Atom* atom) { atoms().mark(atom); }

void Collector::markValue(const Value& value) {
    pending_.push_back(value);
    // Draining past 4096 queued values keeps the queue bounded; the order of visits does not
    // matter, since each record is stamped once per cycle.
    if (pending_.size() > 4096) drain();
}

void Collector::markMembers(const MemberMap& members) {
    // Values are pushed straight onto the queue without the size check; the caller's next drain
    // handles them.
    for (const auto& entry : members.entries) {
        markAtom(entry.first);
        pending_.push_back(entry.second);
    }
}

void Collector::markConfiguration(const MConfigurationAsset& config) {
    for (const ConfigEntry* entry : config.entriesInFileOrder()) {
        markAtom(entry->key);
        if (entry->value.isText()) markAtom(entry->value.atom);
    }
}

// One value; what it refers to goes on the work list, so deep structures
// never deepen the C++ stack.
void Collector::visit(const Value& value) {
    switch (value.kind()) {
        case ValueText:
            markAtom(value.atom);
            return;
        case KindArray: {
            auto* a = valueObject<ArrayRecord>(value);
            // A mark equal to the epoch means the record was reached this cycle, which stops
            // cycles between records and repeated work; records left with an older mark are what
            // sweep frees.
            if (a->mark >= epoch_) return;
            a->mark = epoch_;
            markAtom(a->name);
            for (const Value& item : a->items) pending_.push_back(item);
            for (Value* slot : a->bound)
                if (slot) pending_.push_back(*slot);
            markMembers(a->members);
            return;
        }
        case KindInstance: {
            auto* instance = valueObject<InstanceRecord>(value);
            if (instance->mark >= epoch_) return;
            instance->mark = epoch_;
            // The class and function go through the queue so that their own mark checks apply.
            if (instance->cls) pending_.push_back(makeObjectValue(KindClass, instance->cls));
            markMembers(instance->fields);
            return;
        }
        case KindBoundMethod: {
            // A bound method has no mark of its own here; it is followed each time it is reached,
            // and its instance and function stop at their marks.
            auto* m = valueObject<BoundMethod>(value);
            if (m->instance) pending_.push_back(makeObjectValue(KindInstance, m->instance));
            if (m->function) pending_.push_back(makeObjectValue(KindFunction, m->function));
            return;
        }
        case KindFunction: {
            auto* f = valueObject<FunctionRecord>(value);
            if (f->mark >= epoch_) return;
            f->mark = epoch_;
            markAtom(f->name);
            markAtom(f->shortName);
            pending_.push_back(f->ownerObject);
            markMembers(f->members);
            return;
        }
        case KindTask: {
            auto* t = valueObject<Task>(value);
            if (t->mark >= epoch_) return;
            t->mark = epoch_;
            markAtom(t->name);
            markAtom(t->pointer);
            markAtom(t->clickType);
            pending_.push_back(t->object);
            pending_.push_back(t->element);
            pending_.push_back(t->blocker);
            pending_.push_back(t->initialBlocker);
            pending_.push_back(t->targetHintTask);
            if (t->handler) pending_.push_back(makeObjectValue(KindFunction, t->handler));
            if (t->copies) pending_.push_back(makeObjectValue(KindArray, t->copies));
            if (t->base) pending_.push_back(makeObjectValue(KindTask, t->base));
            markMembers(t->variables);
            return;
        }
        case KindSignal: {
            auto* s = valueObject<SignalRecord>(value);
            if (s->mark >= epoch_) return;
            s->mark = epoch_;
            markAtom(s->name);
            markMembers(s->members);
            return;
        }
        case KindClass: {
            auto* c = valueObject<ClassRecord>(value);
            if (c->mark >= epoch_) return;
            c->mark = epoch_;
            markAtom(c->name);
            for (FunctionRecord* f : c->methods) pending_.push_back(makeObjectValue(KindFunction, f));
            return;
        }
        case KindVariableRef:
        case KindArrayVariableRef: {
            auto* v = valueObject<Variable>(value);
            markAtom(v->name);
            pending_.push_back(*v->slot);
            return;
        }
        // Scene-layer objects are left to the host's markObject callback; without that callback
        // nothing is marked for them.
        case KindElement:
        case KindGroup:
        case KindScene:
        case KindItem:
        case KindSound:
            if (rt_.host.markObject) rt_.host.markObject(*this, value);
            return;
        default:
            return;
    }
}

void Collector::drain() {
    while (!pending_.empty()) {
        // The value is copied before the pop, since visit pushes onto pending_.
        Value v = pending_.back();
        pending_.pop_back();
        visit(v);
    }
}

void Collector::markScriptObject(ScriptObject& so) {
    markAtom(so.name);
    markValue(so.scene);
    for (VariableTable& table : so.tables)
        for (Variable* v : table.order) {
            markAtom(v->name);
            markValue(*v->slot);
        }
    for (ArrayRecord* a : so.allArrays) markValue(makeObjectValue(KindArray, a));
    for (const TickEntry& entry : so.tickEntries)
        if (entry.task) markValue(makeObjectValue(KindTask, entry.task));
    for (const TimeEvent& event : so.timeEvents) markValue(event.element);
    for (const AfterTimer& timer : so.timers) {
        markValue(timer.task);
        markValue(timer.element);
        markValue(timer.instance);
        for (const Value& local : timer.locals) markValue(local);
    }
    for (const DeferredCall& call : so.deferredCalls) {
        markValue(call.callee);
        for (const Value& arg : call.args) markValue(arg);
    }
    // Draining after each script object keeps the queue short.
    drain();
}

void Collector::markAll() {
    for (const auto& so : rt_.scriptObjects()) markScriptObject(*so);
    const ExecutionContext& c = rt_.context;
    for (const Value* v : {&c.scene, &c.task, &c.element, &c.item, &c.instance}) markValue(*v);
    // Only slots below stackTop hold live values.
    for (uint32_t i = 0; i < rt_.stackTop; ++i) markValue(rt_.stack[i]);
    {
        // Read under postedMutex, the lock that guards rt_.posted.
        std::lock_guard<std::mutex> lock(rt_.postedMutex);
        for (const PostedCall& call : rt_.posted) {
            markValue(call.callee);
            for (const Value& arg : call.args) markValue(arg);
        }
    }
    // Alerts wait for the player with their button callbacks.
    for (const ScriptAlert& alert : rt_.library.alerts)
        for (const ScriptAlert::Button& button : alert.buttons) markValue(button.callback);
    if (rt_.buildConfig) markConfiguration(*rt_.buildConfig);
    // Each host root is a callback that marks its own values through this collector.
    for (const auto& root : rt_.host.roots)
        if (root) root(*this);
    drain();
}

void Collector::sweep() {
    if (rt_.host.sweepObjects) rt_.host.sweepObjects(rt_, epoch_);
    rt_.arrays.sweep(epoch_);
    rt_.instances.sweep(epoch_);
    atoms().sweep();
}

void collectGarbage(ScriptRuntime& rt) {
    // The constructor's new epoch makes every mark left from the last cycle count as unreached.
    Collector collector(rt);
    collector.markAll();
    collector.sweep();
}

void collectorTick(ScriptRuntime& rt) {
    // The counter rises even while collection is disabled, so enabling it after a long pause can
    // start a cycle at the next tick.
    ++rt.ticksSinceCollection;
    // The cached variable is used when set; otherwise the global is looked up by name.
    Variable* enabled = rt.gcEnabledVariable ? rt.gcEnabledVariable
                                             : rt.findVariable(rt.global(), PrefixVariable, nm::GC_ENABLED);
    if (!enabled || !enabled->slot->isNumber() || roundToInt(enabled->slot->number) < 1) return;
    Variable* timeout = rt.gcTimeoutVariable ? rt.gcTimeoutVariable
                                             : rt.findVariable(rt.global(), PrefixVariable, nm::GC_TIMEOUT);
    int64_t every = 1;
    // Seconds become hundredths: a GC_TIMEOUT of 2.5 gives a cycle every 250 ticks, while 0.004
    // rounds to 0 and is raised to 1.
    if (timeout && timeout->slot->isNumber()) every = roundToInt64(timeout->slot->number * 100.0);
    if (every < 1) every = 1;  // 0, empty or negative: every tick, never a division by zero
    if (rt.ticksSinceCollection < every) return;
    // Only between scripts: nothing may hold a value the marking cannot see.
    if (rt.callDepth > 0 || rt.stackTop > 0) return;
    rt.ticksSinceCollection = 0;
    collectGarbage(rt);
}

}  // namespace mengine
