// The collector: marks every text and object reachable from the runtime's
// roots with a new epoch, then frees unreached arrays and instances and
// sweeps the atom table (incrementally).
#pragma once

#include <vector>

#include "script/runtime.h"

namespace mengine {

class MConfigurationAsset;

class Collector {
public:
    explicit Collector(ScriptRuntime& rt);
    int32_t epoch() const { return epoch_; }

    void markValue(const Value& value);
    void markAtom(Atom* atom);
    // Keys and text values of a configuration asset.
    void markConfiguration(const MConfigurationAsset& config);

    // Marks the roots and everything they reach.
    void markAll();
    // Frees what was not reached.
    void sweep();

private:
    void markScriptObject(ScriptObject& so);
    void drain();
    void visit(const Value& value);
    void markMembers(const MemberMap& members);

    ScriptRuntime& rt_;
    int32_t epoch_ = 0;
    std::vector<Value> pending_;
};

// One full cycle now. No script may be running.
void collectGarbage(ScriptRuntime& rt);

// Called at the end of every logic tick: a cycle every N ticks while the
// global `GC_ENABLED` holds a number whose nearest integer is 1 or more;
// N is `GC_TIMEOUT` seconds in ticks (at least 1).
void collectorTick(ScriptRuntime& rt);

}  // namespace mengine
