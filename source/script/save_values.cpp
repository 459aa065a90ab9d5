/*
 * Converts single runtime values to and from SavedValue. ValueCapture keeps numbers and texts as
 * they are, turns engine objects, functions, signals, tasks and named arrays into references by
 * owner scene and name, and turns anonymous arrays into numbered records whose contents appear
 * only at their first occurrence; anything else is counted as unsavable and saved empty.
 * ValueApply reverses this against the running scenes, sharing one array per sequence number and
 * counting each reference it cannot resolve. storeLoaded joins the two: a loaded value equal to
 * the one already in place stays marked, so a later capture leaves it out.
 */
#include "script/save_values.h"

#include <cmath>

#include "script/runtime.h"
#include "script/script_object.h"
#include "script/tasks.h"

namespace mengine {

namespace {

std::string textOf(const Atom* a) { return a ? std::string(a->view()) : std::string(); }

// An object without an owner gives an empty scene name.
std::string ownerName(ScriptObject* so) { return so ? textOf(so->name) : std::string(); }

// Maps reference kinds to the variable table they are found in; empty, number, text and array
// records are handled before this is called, so any other kind gives -1.
int prefixOfKind(uint8_t kind) {
    switch (kind) {
        case SavedKindElement: return PrefixElement;
        case SavedKindGroup: return PrefixGroup;
        case SavedKindScene: return PrefixScene;
        case SavedKindItem: return PrefixItem;
        case SavedKindSound: return PrefixSound;
        case SavedKindFunction: return PrefixFunction;
        case SavedKindTask: return PrefixTask;
        case SavedKindSignal: return PrefixSignal;
        case SavedKindClass: return PrefixClass;
        default: return -1;
    }
}

// Numbers count as equal when they agree after truncating to multiples of 1/2048: 1.0001 and
// 1.0002 both give 2048 and match. Other values compare by kind and raw bits.
bool sameForMark(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.isNumber()) return std::trunc(a.number * 2048) == std::trunc(b.number * 2048);
    return a.bits == b.bits;
}

}  // namespace

// The first character must be a lowercase ASCII letter or an underscore; empty names and names
// starting with an uppercase letter or a digit are never saved.
bool isSavedPropertyName(std::string_view name) {
    return !name.empty() && ((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_');
}

bool isSaveMarked(const Value& v) { return (v.tag & kSaveMarkFlag) != 0; }

void storeLoaded(Value& slot, const Value& loaded) {
    // The comparison must come before the assignment, since afterwards both sides are equal.
    bool same = sameForMark(slot, loaded);
    slot = loaded;
    if (same) slot.tag |= kSaveMarkFlag;
}

void ValueApply::skip(const std::string& what) {
    // Only the first kReportedSkips names are kept for reporting, while skipped counts every one.
    if (skippedNames.size() < kReportedSkips) skippedNames.push_back(what);
    ++skipped;
}

// With allEntries false, marked entries are skipped; anonymous arrays ask for every entry, since
// on load they are filled into an array made by newAnonymousArray.
void ValueCapture::contents(ArrayRecord& array, SavedArrayContents& out, int depth, bool allEntries) {
    out.count = std::min<int32_t>(array.count(), kMaxSavedArrayCount);
    for (int32_t i = 0; i < out.count; ++i) {
        const Value& item = array.at(i);
        if (item.isEmpty() || (!allEntries && isSaveMarked(item))) continue;
        out.entries.push_back({i + 1, value(item, depth + 1)});
    }
}

bool ValueCapture::hasSomethingToSave(const MemberMap& map) const {
    for (const auto& [name, v] : map.entries) {
        if (!name || !isSavedPropertyName(name->view())) continue;
        const ArrayRecord* array = objectOfKind<ArrayRecord>(v, KindArray);
        // An anonymous array counts even when marked, matching properties below, so a map reported
        // as having something yields at least one property.
        if (!isSaveMarked(v) || (array && (array->prefix & kAnonymousArrayBit))) return true;
    }
    return false;
}

void ValueCapture::properties(const MemberMap& map, SavedPropertyList& out, int depth) {
    for (const auto& [name, v] : map.entries) {
        if (!name || !isSavedPropertyName(name->view())) continue;
        const ArrayRecord* array = objectOfKind<ArrayRecord>(v, KindArray);
        if (isSaveMarked(v) && !(array && (array->prefix & kAnonymousArrayBit))) continue;
        out.push_back({textOf(name), value(v, depth + 1)});
    }
}

SavedValue ValueCapture::value(const Value& v, int depth) {
    SavedValue out;
    const ScriptHost& host = rt.host;
    switch (v.kind()) {
        case ValueEmpty:
            return out;
        case ValueNumber:
            return SavedValue::numberValue(v.number);
        case ValueText:
            return SavedValue::textValue(textOf(v.atom));
        case KindElement:
        case KindGroup:
        case KindSound:
        case KindItem:
        case KindScene: {
            // An object the host cannot name becomes unsavable. A scene keeps its name in scene;
            // an item keeps no scene, since apply finds scenes and items in the global object.
            Atom* name = host.objectName ? host.objectName(v) : nullptr;
            if (!name) break;
            out.kind = static_cast<uint8_t>(v.kind());
            if (v.kind() == KindScene) {
                out.scene = textOf(name);
            } else {
                out.name = textOf(name);
                if (v.kind() != KindItem) out.scene = ownerName(host.objectOwner ? host.objectOwner(v) : nullptr);
            }
            return out;
        }
        case KindFunction: {
            auto* f = valueObject<FunctionRecord>(v);
            if (!f || !f->name) break;
            out.kind = SavedKindFunction;
            out.scene = ownerName(f->owner);
            out.name = textOf(f->name);
            return out;
        }
        case KindSignal: {
            auto* s = valueObject<SignalRecord>(v);
            if (!s || !s->name) break;
            out.kind = SavedKindSignal;
            out.scene = ownerName(s->owner);
            out.name = textOf(s->name);
            return out;
        }
        case KindTask: {
            auto* t = valueObject<Task>(v);
            if (!t) break;
            out.kind = SavedKindTask;
            // A copy is named by its base task and carries its element's name in extra; a copy
            // whose element has no name, or a task with no name, becomes unsavable.
            const Task* named = t->base ? t->base : t;
            out.scene = ownerName(named->owner);
            out.name = textOf(named->name);
            if (t->base) {
                Atom* element = host.objectName ? host.objectName(t->element) : nullptr;
                if (!element) break;
                out.extra = textOf(element);
            }
            if (out.name.empty()) break;
            return out;
        }
        case KindArray: {
            auto* array = valueObject<ArrayRecord>(v);
            if (!array) break;
            out.kind = SavedKindArray;
            if (!(array->prefix & kAnonymousArrayBit)) {
                // A named array becomes a reference by table, owner and name; a table index at or
                // beyond kSavedTableCount cannot be written.
                if (array->prefix >= kSavedTableCount || !array->name) break;
                out.prefixByte = array->prefix;
                out.scene = ownerName(array->owner);
                out.name = textOf(array->name);
                return out;
            }
            // Anonymous arrays at depth kMaxSavedNesting - 1 or deeper become unsavable; each
            // contents call passes depth + 1 to its entries.
            if (depth >= kMaxSavedNesting - 1) break;
            out.prefixByte = kSavedAnonymousArrayBit;
            out.name = textOf(array->name);
            auto known = arrays.find(array);
            // A repeat occurrence writes only its sequence number, so an array reached twice loads
            // as one array.
            if (known != arrays.end()) {
                out.sequence = known->second;
                return out;
            }
            // Numbered before its contents, so an array that holds itself ends.
            out.sequence = arrays[array] = ++next;
            out.contents = std::make_shared<SavedArrayContents>();
            contents(*array, *out.contents, depth, true);
            return out;
        }
        default:
            break;
    }
    // Classes, instances, bound methods and engine-only kinds.
    ++unsavable;
    return {};
}

Value ValueApply::value(const SavedValue& saved) {
    switch (saved.kind) {
        case SavedKindEmpty:
            return {};
        case SavedKindNumber:
            return Value::makeNumber(saved.number);
        case SavedKindString:
            return Value::makeText(atom(saved.text));
        case SavedKindArray: {
            if (saved.prefixByte & kSavedAnonymousArrayBit) {
                // The first record with a sequence number creates the array, and only records
                // carrying contents fill it.
                ArrayRecord*& array = arrays[saved.sequence];
                if (!array) array = rt.newAnonymousArray();
                if (saved.contents) contents(*array, *saved.contents);
                return makeObjectValue(KindArray, array);
            }
            ScriptObject* so = rt.host.findScene ? rt.host.findScene(atom(saved.scene)) : nullptr;
            Variable* var = so ? rt.findVariable(so, saved.prefixByte, atom(saved.name)) : nullptr;
            if (var && var->value().kind() == KindArray) return copyValue(var->value());
            skip("array " + saved.scene + ":" + saved.name);
            return {};
        }
        default:
            break;
    }
    int prefix = prefixOfKind(saved.kind);
    if (prefix < 0) return {};
    // Scenes and items are looked up in the global object; other references need a non-empty
    // owning scene.
    bool global = saved.kind == SavedKindScene || saved.kind == SavedKindItem;
    ScriptObject* so = global ? rt.global()
                              : (rt.host.findScene && !saved.scene.empty() ? rt.host.findScene(atom(saved.scene)) : nullptr);
    const std::string& name = saved.kind == SavedKindScene ? saved.scene : saved.name;
    Variable* var = so && !name.empty() ? rt.findVariable(so, prefix, atom(name)) : nullptr;
    // The variable must still hold a value of the saved kind; a missing name or a name now bound
    // to another kind is counted as skipped.
    if (!var || var->value().kind() != saved.kind) {
        skip("reference " + saved.scene + ":" + name);
        return {};
    }
    // A non-empty extra selects the copy of the base task for that element.
    if (saved.kind == SavedKindTask && !saved.extra.empty()) {
        Task* base = valueObject<Task>(var->value());
        Task* copy = base ? taskCopyNamed(rt, *base, atom(saved.extra)) : nullptr;
        if (!copy) {
            skip("task " + saved.scene + ":" + saved.name + " of " + saved.extra);
            return {};
        }
        return makeObjectValue(KindTask, copy);
    }
    return copyValue(var->value());
}

void ValueApply::contents(ArrayRecord& array, const SavedArrayContents& c) {
    // A bound array keeps its count and drops saved indexes past it: with count 3, an entry saved
    // at index 5 is ignored. Other arrays are first resized to the saved count.
    if (!array.bound.empty()) {
        // Engine-bound arrays keep their size; only their entries load.
        for (const SavedArrayEntry& e : c.entries)
            if (e.index - 1 < array.count()) storeLoaded(array.at(e.index - 1), value(e.value));
    } else {
        array.items.resize(static_cast<size_t>(c.count));
        for (const SavedArrayEntry& e : c.entries) storeLoaded(array.at(e.index - 1), value(e.value));
    }
    mergeProperties(array.members, c.members);
}

// Members absent from the list keep their values; listed ones are created when missing, and names
// failing the name rule are ignored.
void ValueApply::mergeProperties(MemberMap& map, const SavedPropertyList& list) {
    for (const SavedProperty& p : list) {
        if (!isSavedPropertyName(p.name)) continue;
        storeLoaded(map.getOrCreate(atom(p.name)), value(p.value));
    }
}

}  // namespace mengine
