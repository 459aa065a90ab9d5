/*
 * Moves the global script object's profile variables between live values and SavedNamedValue
 * records. Capture keeps only values that lack the save mark, apply writes records back through
 * createVariable, clear empties them, and mark sets the save mark on each value. All four walk the
 * same filtered list of that object's PrefixVariable table.
 */
#include "script/save_profile_variables.h"

#include <cmath>
#include <map>

#include "platform/log.h"
#include "script/runtime.h"
#include "script/save_values.h"
#include "script/script_object.h"

namespace mengine {

namespace {

template <class F>
void forEachProfileVariable(ScriptRuntime& rt, F f) {
    ScriptObject* g = rt.global();
    if (!g) return;
    // Walks the table in its `order` list, skipping null entries, nameless variables and names
    // that are not profile names; with no global object nothing is visited.
    for (Variable* v : g->tables[PrefixVariable].order)
        if (v && v->name && isProfileVariableName(v->name->view())) f(*v);
}

}  // namespace

bool isProfileVariableName(std::string_view name) {
    // "?a" and "?_x" qualify; "?A", "?1" and a lone "?" do not.
    return name.size() >= 2 && name[0] == '?' && ((name[1] >= 'a' && name[1] <= 'z') || name[1] == '_');
}

void captureProfileVariables(ScriptRuntime& rt, std::vector<SavedNamedValue>& out) {
    ValueCapture capture(rt);
    forEachProfileVariable(rt, [&](Variable& v) {
        SavedNamedValue named;
        named.name = std::string(v.name->view());
        named.isArray = isArrayName(named.name);
        if (!named.isArray) {
            // A value still carrying the save mark, or an empty one, is left out, so only values
            // changed since the last marking are captured.
            if (isSaveMarked(v.value()) || v.value().isEmpty()) return;
            named.value = capture.value(v.value());
            out.push_back(std::move(named));
            return;
        }
        ArrayRecord* array = objectOfKind<ArrayRecord>(v.value(), KindArray);
        if (!array) return;
        capture.contents(*array, named.contents, 0, false);
        // Profile arrays carry their member map, which matches transferProfileVariables passing
        // withMembers as true.
        named.contents.hasMembers = true;
        capture.properties(array->members, named.contents.members);
        // An array with neither entries nor members adds no record.
        if (named.contents.entries.empty() && named.contents.members.empty()) return;
        out.push_back(std::move(named));
    });
    if (capture.unsavable)
        report(LogWarning, "Save", "%d profile value(s) of kinds a save cannot hold are saved as empty",
               capture.unsavable);
}

void applyProfileVariables(ScriptRuntime& rt, const std::vector<SavedNamedValue>& in) {
    ScriptObject* g = rt.global();
    if (!g) return;
    ValueApply apply(rt);
    for (const SavedNamedValue& named : in) {
        // The name is checked again so that a record cannot create a variable outside the profile
        // set.
        if (!isProfileVariableName(named.name)) continue;
        Variable* v = rt.createVariable(g, PrefixVariable, atom(named.name));
        if (!v) continue;
        if (!named.isArray) {
            storeLoaded(v->value(), apply.value(named.value));
            continue;
        }
        ArrayRecord* array = objectOfKind<ArrayRecord>(v->value(), KindArray);
        // Array contents are applied only when the created variable's value already is an array
        // record.
        if (!array) continue;
        apply.contents(*array, named.contents);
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
        // The variable's own value is marked, and for arrays so is every element and every member.
        v.value().tag |= kSaveMarkFlag;
        if (ArrayRecord* array = objectOfKind<ArrayRecord>(v.value(), KindArray)) {
            for (int32_t i = 0; i < array->count(); ++i) array->at(i).tag |= kSaveMarkFlag;
            for (auto& entry : array->members.entries) entry.second.tag |= kSaveMarkFlag;
        }
    });
}

Value applySavedValue(ScriptRuntime& rt, const SavedValue& saved) {
    ValueApply apply(rt);
    return apply.value(saved);
}

}  // namespace mengine
