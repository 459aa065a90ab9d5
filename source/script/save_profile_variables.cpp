#include "script/save_profile_variables.h"

#include <cmath>
#include <map>

#include "platform/log.h"
#include "script/runtime.h"
#include "script/script_object.h"

namespace mengine {

namespace {

struct CaptureState {
    std::map<const ArrayRecord*, int32_t> arrays;
    int32_t next = 0;
    int unsavable = 0;
};

bool isMarked(const Value& v) { return (v.tag & kSaveMarkFlag) != 0; }

SavedValue capture(const Value& v, CaptureState& state, int depth);

void captureContents(ArrayRecord& array, SavedArrayContents& out, CaptureState& state, int depth, bool allEntries) {
    out.count = std::min<int32_t>(array.count(), kMaxSavedArrayCount);
    for (int32_t i = 0; i < out.count; ++i) {
        const Value& item = array.at(i);
        if (item.isEmpty() || (!allEntries && isMarked(item))) continue;
        out.entries.push_back({i + 1, capture(item, state, depth + 1)});
    }
}

SavedValue capture(const Value& v, CaptureState& state, int depth) {
    switch (v.kind()) {
        case ValueEmpty:
            return {};
        case ValueNumber:
            return SavedValue::numberValue(v.number);
        case ValueText:
            return SavedValue::textValue(v.atom ? std::string(v.atom->view()) : std::string());
        default:
            break;
    }
    ArrayRecord* array = objectOfKind<ArrayRecord>(v, KindArray);
    if (array && (array->prefix & kAnonymousArrayBit) && depth < kMaxSavedNesting - 1) {
        SavedValue out;
        out.kind = SavedKindArray;
        out.prefixByte = kSavedAnonymousArrayBit;
        out.name = array->name ? std::string(array->name->view()) : std::string();
        auto known = state.arrays.find(array);
        if (known != state.arrays.end()) {
            out.sequence = known->second;
            return out;
        }
        // Numbered before its contents, so an array that holds itself ends.
        out.sequence = state.arrays[array] = ++state.next;
        out.contents = std::make_shared<SavedArrayContents>();
        captureContents(*array, *out.contents, state, depth, true);
        return out;
    }
    ++state.unsavable;
    return {};
}

bool sameForMark(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.isNumber()) return std::trunc(a.number * 2048) == std::trunc(b.number * 2048);
    return a.bits == b.bits;
}

// Stores a loaded value; equal to the old one it carries the save mark.
void storeLoaded(Value& slot, const Value& loaded) {
    bool same = sameForMark(slot, loaded);
    slot = loaded;
    if (same) slot.tag |= kSaveMarkFlag;
}

struct ApplyState {
    std::map<int32_t, ArrayRecord*> arrays;
};

Value apply(ScriptRuntime& rt, const SavedValue& saved, ApplyState& state);

void applyContents(ScriptRuntime& rt, ArrayRecord& array, const SavedArrayContents& contents, ApplyState& state) {
    array.items.resize(static_cast<size_t>(contents.count));
    for (const SavedArrayEntry& e : contents.entries) storeLoaded(array.at(e.index - 1), apply(rt, e.value, state));
    for (const SavedProperty& p : contents.members)
        storeLoaded(array.members.getOrCreate(atom(p.name)), apply(rt, p.value, state));
}

Value apply(ScriptRuntime& rt, const SavedValue& saved, ApplyState& state) {
    switch (saved.kind) {
        case SavedKindNumber:
            return Value::makeNumber(saved.number);
        case SavedKindString:
            return Value::makeText(atom(saved.text));
        case SavedKindArray: {
            if (!(saved.prefixByte & kSavedAnonymousArrayBit)) return {};
            ArrayRecord*& array = state.arrays[saved.sequence];
            if (!array) array = rt.newAnonymousArray();
            if (saved.contents) applyContents(rt, *array, *saved.contents, state);
            return makeObjectValue(KindArray, array);
        }
        default:
            return {};
    }
}

template <class F>
void forEachProfileVariable(ScriptRuntime& rt, F f) {
    ScriptObject* g = rt.global();
    if (!g) return;
    for (Variable* v : g->tables[PrefixVariable].order)
        if (v && v->name && isProfileVariableName(v->name->view())) f(*v);
}

}  // namespace

bool isProfileVariableName(std::string_view name) {
    return name.size() >= 2 && name[0] == '?' && ((name[1] >= 'a' && name[1] <= 'z') || name[1] == '_');
}

void captureProfileVariables(ScriptRuntime& rt, std::vector<SavedNamedValue>& out) {
    CaptureState state;
    forEachProfileVariable(rt, [&](Variable& v) {
        SavedNamedValue named;
        named.name = std::string(v.name->view());
        named.isArray = isArrayName(named.name);
        if (!named.isArray) {
            if (isMarked(v.value()) || v.value().isEmpty()) return;
            named.value = capture(v.value(), state, 0);
            out.push_back(std::move(named));
            return;
        }
        ArrayRecord* array = objectOfKind<ArrayRecord>(v.value(), KindArray);
        if (!array) return;
        captureContents(*array, named.contents, state, 0, false);
        named.contents.hasMembers = true;
        for (auto& [name, value] : array->members.entries)
            if (name && !isMarked(value) && !name->view().empty())
                named.contents.members.push_back({std::string(name->view()), capture(value, state, 1)});
        if (named.contents.entries.empty() && named.contents.members.empty()) return;
        out.push_back(std::move(named));
    });
    if (state.unsavable)
        report(LogWarning, "Save", "%d profile value(s) of kinds a profile does not keep are saved as empty",
               state.unsavable);
}

void applyProfileVariables(ScriptRuntime& rt, const std::vector<SavedNamedValue>& in) {
    ScriptObject* g = rt.global();
    if (!g) return;
    ApplyState state;
    for (const SavedNamedValue& named : in) {
        if (!isProfileVariableName(named.name)) continue;
        Variable* v = rt.createVariable(g, PrefixVariable, atom(named.name));
        if (!v) continue;
        if (!named.isArray) {
            storeLoaded(v->value(), apply(rt, named.value, state));
            continue;
        }
        ArrayRecord* array = objectOfKind<ArrayRecord>(v->value(), KindArray);
        if (!array) continue;
        applyContents(rt, *array, named.contents, state);
    }
}

void clearProfileVariables(ScriptRuntime& rt) {
    forEachProfileVariable(rt, [&](Variable& v) {
        if (ArrayRecord* array = objectOfKind<ArrayRecord>(v.value(), KindArray)) {
            array->items.clear();
            array->members.entries.clear();
        } else if (!isArrayName(std::string(v.name->view()))) {
            v.value() = Value();
        }
    });
}

void markProfileVariablesSaved(ScriptRuntime& rt) {
    forEachProfileVariable(rt, [&](Variable& v) {
        v.value().tag |= kSaveMarkFlag;
        if (ArrayRecord* array = objectOfKind<ArrayRecord>(v.value(), KindArray)) {
            for (int32_t i = 0; i < array->count(); ++i) array->at(i).tag |= kSaveMarkFlag;
            for (auto& entry : array->members.entries) entry.second.tag |= kSaveMarkFlag;
        }
    });
}

Value applySavedValue(ScriptRuntime& rt, const SavedValue& saved) {
    ApplyState state;
    return apply(rt, saved, state);
}

}  // namespace mengine
