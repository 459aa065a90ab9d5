// Live script values to their staging records and back. One capture and
// one apply serve a whole section of a file: anonymous arrays are numbered
// per section in both directions. References name their objects (owning
// scene and name); applying finds them again through the variable tables,
// and a name that no longer exists becomes empty.
#pragma once

#include <map>
#include <string>
#include <vector>
#include <string_view>

#include "core/base/value.h"
#include "script/save_script.h"

namespace mengine {

class ScriptRuntime;
struct ArrayRecord;
struct MemberMap;

// True for a name a save keeps: it begins with a lower-case letter or "_".
bool isSavedPropertyName(std::string_view name);
bool isSaveMarked(const Value& v);

struct ValueCapture {
    explicit ValueCapture(ScriptRuntime& runtime) : rt(runtime) {}
    ScriptRuntime& rt;
    std::map<const void*, int32_t> arrays;
    int32_t next = 0;
    int unsavable = 0;  // values of kinds a file cannot hold, stored as empty

    SavedValue value(const Value& v, int depth = 0);
    // allEntries: save marks are ignored (anonymous arrays keep everything).
    void contents(ArrayRecord& array, SavedArrayContents& out, int depth, bool allEntries);
    // The entries of a property list a save keeps: names a save keeps whose
    // values are not save-marked, and anonymous arrays always.
    void properties(const MemberMap& map, SavedPropertyList& out, int depth = 0);
    // True when properties() would keep something.
    bool hasSomethingToSave(const MemberMap& map) const;
};

struct ValueApply {
    explicit ValueApply(ScriptRuntime& runtime) : rt(runtime) {}
    ScriptRuntime& rt;
    std::map<int32_t, ArrayRecord*> arrays;
    // Records and references whose names matched nothing in the running
    // game: how many, and the first few for the report.
    int skipped = 0;
    std::vector<std::string> skippedNames;
    static constexpr size_t kReportedSkips = 20;
    void skip(const std::string& what);

    Value value(const SavedValue& saved);
    void contents(ArrayRecord& array, const SavedArrayContents& contents);
    // Read properties merge into the existing ones.
    void mergeProperties(MemberMap& map, const SavedPropertyList& list);
};

// Stores a loaded value; equal to the one it replaces (numbers at 1/2048,
// other kinds by identity) it carries the save mark.
void storeLoaded(Value& slot, const Value& loaded);

}  // namespace mengine
