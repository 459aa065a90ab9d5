/*
 * Moves one scene's script object between the live runtime and its staging record.
 * captureScriptState walks the object's variable tables in six passes (plain and array variables,
 * member maps of arrays in every table, base tasks with their per-element copies, signals,
 * functions, deferred function calls) and keeps only values without the save mark or records that
 * differ from their initial state. applyScriptState replays the same record kinds in the same
 * order onto the running object through ValueApply, which resolves references and counts names it
 * cannot find. markScriptObjectSaved sets the mark on current values, so a later capture leaves
 * out whatever still carries it.
 */
#include "script/save_script_state.h"

#include <algorithm>
#include <limits>

#include "script/declarations.h"
#include "script/runtime.h"
#include "script/script_object.h"
#include "script/tasks.h"

namespace mengine {

namespace {

// A null atom gives an empty string, which the lookups below treat as "no name".
std::string textOf(const Atom* a) { return a ? std::string(a->view()) : std::string(); }

// Times outside the int32 range saturate instead of wrapping: 3,000,000,000 becomes 2,147,483,647
// and -3,000,000,000 becomes the int32 minimum.
int32_t clampTime(int64_t t) {
    return static_cast<int32_t>(std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A null variable gives null; otherwise the value's object is returned only when it has the
// requested kind.
template <class T>
T* recordOf(Variable* v, uint32_t kind) {
    return v ? objectOfKind<T>(v->value(), kind) : nullptr;
}

// An empty name returns null before any lookup or atom is made.
template <class T>
T* findRecord(ScriptRuntime& rt, ScriptObject& so, int prefix, uint32_t kind, const std::string& name) {
    return name.empty() ? nullptr : recordOf<T>(rt.findVariable(&so, prefix, atom(name)), kind);
}

// An array variable's entries worth saving: unmarked ones, and anything
// holding an array, an instance or a bound method.
bool captureArrayEntries(ValueCapture& c, ArrayRecord& array, SavedArrayContents& out) {
    // Entries past kMaxSavedArrayCount are neither counted nor saved, and saved indexes are
    // 1-based, so item 0 is written as index 1. The result is true only when an entry was kept,
    // letting the caller drop arrays with nothing new.
    out.count = std::min<int32_t>(array.count(), kMaxSavedArrayCount);
    for (int32_t i = 0; i < out.count; ++i) {
        const Value& item = array.at(i);
        if (item.isEmpty()) continue;
        uint32_t k = item.kind();
        bool always = k == KindArray || k == KindInstance || k == KindBoundMethod;
        if (isSaveMarked(item) && !always) continue;
        out.entries.push_back({i + 1, c.value(item, 1)});
    }
    return !out.entries.empty();
}

bool captureTask(ValueCapture& c, Task& t, SavedTask& out, bool isCopy, const ElementIsDynamic& dynamic) {
    // A state outside 0..kHighestTaskState is written as TaskDisabled, so only a valid state
    // reaches the low four bits of flags.
    int32_t state = (t.state >= 0 && t.state <= kHighestTaskState) ? t.state : TaskDisabled;
    out.flags = static_cast<uint8_t>(state);
    if (t.runTimeCopy) out.flags |= kTaskRuntimeCopy;
    if (t.hovered) out.flags |= kTaskHovered;
    // The blocker is compared with its initial value by kind and raw bits; only a changed blocker
    // is written, and its flag tells the reader that the value follows.
    bool blockerChanged = t.blocker.kind() != t.initialBlocker.kind() || t.blocker.bits != t.initialBlocker.bits;
    if (blockerChanged) {
        out.flags |= kTaskBlockerChanged;
        out.blocker = c.value(t.blocker);
    }
    c.properties(t.variables, out.variables);
    // Copies are walked only on a base task: the recursive call passes isCopy true, so a copy's
    // own copies are never visited. Copies on dynamic elements, or whose element the host cannot
    // name, are left out.
    if (!isCopy && t.copies) {
        for (int32_t i = 0; i < t.copies->count(); ++i) {
            Task* copy = objectOfKind<Task>(t.copies->at(i), KindTask);
            if (!copy || (dynamic && dynamic(copy->element))) continue;
            Atom* element = c.rt.host.objectName ? c.rt.host.objectName(copy->element) : nullptr;
            if (!element) continue;
            SavedTaskCopy saved;
            // A copy whose capture reports no change is dropped even though its record was filled.
            if (!captureTask(c, *copy, saved.task, true, dynamic)) continue;
            saved.element = textOf(element);
            saved.madeAtRunTime = copy->runTimeCopy ? 1 : 0;
            out.copies.push_back(std::move(saved));
        }
    }
    // Returning false lets callers skip a task that is still as the scene started it.
    return state != t.initialState || t.hovered || blockerChanged || !out.variables.empty() || !out.copies.empty();
}

void applyTask(ValueApply& a, Task& t, const SavedTask& in) {
    // The current state moves to oldState before the saved one replaces it, except when the task
    // is TaskExecuted, which keeps its earlier oldState.
    if (t.state != TaskExecuted) t.oldState = t.state;
    t.state = in.state();
    t.hovered = (in.flags & kTaskHovered) != 0;
    t.runTimeCopy = (in.flags & kTaskRuntimeCopy) != 0;
    if (in.flags & kTaskBlockerChanged) t.blocker = a.value(in.blocker);
    // Saved variables merge into the existing map, so variables absent from the record keep their
    // started values.
    a.mergeProperties(t.variables, in.variables);
    for (const SavedTaskCopy& copy : in.copies) {
        Task* live = taskCopyNamed(a.rt, t, atom(copy.element));
        // A copy not found by element name is rebuilt only when it was made at run time and the
        // base task's owner still has a variable for that element; otherwise it is counted as
        // skipped.
        if (!live && copy.madeAtRunTime && t.owner) {
            // Made by `new` in the saved game: made again for its element.
            Variable* element = a.rt.findVariable(t.owner, PrefixElement, atom(copy.element));
            if (element) live = makeRunTimeTaskCopy(a.rt, &t, element->value());
        }
        if (live) applyTask(a, *live, copy.task);
        else a.skip("task " + textOf(t.name) + " of " + copy.element);
    }
}

void markArray(ArrayRecord& array) {
    for (int32_t i = 0; i < array.count(); ++i) array.at(i).tag |= kSaveMarkFlag;
    markPropertiesSaved(array.members);
}

}  // namespace

void markPropertiesSaved(MemberMap& map) {
    for (auto& entry : map.entries) entry.second.tag |= kSaveMarkFlag;
}

// Plain variables get the mark on their own value and, for arrays, on every entry and member; the
// tables from PrefixElement on mark only the member maps of arrays, the variables of tasks and
// their copies, and signal and function members, never the variable values themselves.
void markScriptObjectSaved(ScriptObject& so) {
    for (Variable* v : so.tables[PrefixVariable].order) {
        if (!v || !v->slot) continue;
        v->value().tag |= kSaveMarkFlag;
        // Arrays made by `new` are anonymous but held by the variable: their
        // entries as play found them are left out of saves too.
        if (ArrayRecord* array = objectOfKind<ArrayRecord>(v->value(), KindArray)) markArray(*array);
    }
    for (int prefix = PrefixElement; prefix < kPrefixCount; ++prefix)
        for (Variable* v : so.tables[prefix].order) {
            if (!v || !v->slot) continue;
            const Value& value = v->value();
            if (auto* array = objectOfKind<ArrayRecord>(value, KindArray)) markPropertiesSaved(array->members);
            if (auto* task = objectOfKind<Task>(value, KindTask)) {
                markPropertiesSaved(task->variables);
                if (task->copies)
                    for (int32_t i = 0; i < task->copies->count(); ++i)
                        if (auto* copy = objectOfKind<Task>(task->copies->at(i), KindTask))
                            markPropertiesSaved(copy->variables);
            }
            if (auto* signal = objectOfKind<SignalRecord>(value, KindSignal)) markPropertiesSaved(signal->members);
            if (auto* function = objectOfKind<FunctionRecord>(value, KindFunction)) markPropertiesSaved(function->members);
        }
}

void captureScriptState(ValueCapture& c, ScriptObject& so, SavedScriptState& out, const ElementIsDynamic& dynamic) {
    // 1. variables
    for (Variable* v : so.tables[PrefixVariable].order) {
        // A plain variable that still carries the save mark is left out.
        if (!v || !v->slot || !v->name || !isSavedPropertyName(v->name->view())) continue;
        SavedNamedValue named;
        named.name = textOf(v->name);
        named.isArray = isArrayName(named.name);
        if (!named.isArray) {
            if (isSaveMarked(v->value())) continue;
            named.value = c.value(v->value());
            out.variables.push_back(std::move(named));
            continue;
        }
        // A name ending in "[]" whose variable does not hold an array is skipped.
        ArrayRecord* array = objectOfKind<ArrayRecord>(v->value(), KindArray);
        if (!array) continue;
        bool entries = captureArrayEntries(c, *array, named.contents);
        // The array's member map is not put in named.contents: it travels in pass 2, so an array
        // with only changed members still gets a variables record with no entries.
        if (entries || c.hasSomethingToSave(array->members)) out.variables.push_back(std::move(named));
    }
    // 2. member maps of array variables, table by table
    for (int prefix = 0; prefix < kPrefixCount; ++prefix)
        for (Variable* v : so.tables[prefix].order) {
            // Every table is walked here, so arrays held under element, task and other tables also
            // have their members saved, keyed by table index and name.
            if (!v || !v->slot || !v->name || !isSavedPropertyName(v->name->view())) continue;
            ArrayRecord* array = objectOfKind<ArrayRecord>(v->value(), KindArray);
            if (!array || !c.hasSomethingToSave(array->members)) continue;
            SavedMemberMap map;
            map.name = textOf(v->name);
            map.table = static_cast<uint8_t>(prefix);
            c.properties(array->members, map.members);
            out.memberMaps.push_back(std::move(map));
        }
    // 3. tasks (base tasks; their copies travel inside them)
    for (Variable* v : so.tables[PrefixTask].order) {
        Task* t = recordOf<Task>(v, KindTask);
        // Only base tasks owned by this object are taken; copies are reached through their base,
        // and tasks of dynamic elements are left out.
        if (!t || t->base || !t->name || t->owner != &so) continue;
        if (dynamic && !t->element.isEmpty() && dynamic(t->element)) continue;
        SavedNamedTask named;
        if (!captureTask(c, *t, named.task, false, dynamic)) continue;
        named.name = textOf(v->name);
        out.tasks.push_back(std::move(named));
    }
    // 4. signals
    for (Variable* v : so.tables[PrefixSignal].order) {
        SignalRecord* s = recordOf<SignalRecord>(v, KindSignal);
        // A signal is saved when it is scheduled or its members hold something to save.
        if (!s || s->owner != &so || !(s->scheduled || c.hasSomethingToSave(s->members))) continue;
        SavedSignal saved;
        saved.name = textOf(v->name);
        // 0 means "not scheduled"; a signal due at time 0 is as due at 1.
        saved.due = s->scheduled ? std::max<int32_t>(clampTime(s->dueTime), 1) : 0;
        c.properties(s->members, saved.properties);
        out.signals.push_back(std::move(saved));
    }
    // 5. functions
    for (Variable* v : so.tables[PrefixFunction].order) {
        FunctionRecord* f = recordOf<FunctionRecord>(v, KindFunction);
        if (!f || f->owner != &so || !c.hasSomethingToSave(f->members)) continue;
        SavedNamedProperties saved;
        saved.name = textOf(v->name);
        c.properties(f->members, saved.properties);
        out.functions.push_back(std::move(saved));
    }
    // 6. deferred calls to functions; background completions stay with
    // their run.
    for (const DeferredCall& call : so.deferredCalls) {
        // Only calls whose callee is a function are kept; arguments beyond kMaxSavedArguments are
        // dropped, and each argument is captured one level down.
        if (call.hasText || call.callee.kind() != KindFunction) continue;
        SavedDeferredCall saved;
        saved.due = clampTime(call.due);
        saved.function = c.value(call.callee);
        size_t count = std::min<size_t>(call.args.size(), kMaxSavedArguments);
        for (size_t i = 0; i < count; ++i) saved.arguments.push_back(c.value(call.args[i], 1));
        out.deferredCalls.push_back(std::move(saved));
    }
}

// The order matches capture: variables come before member maps, so an array created for a saved
// variable already exists when its member map is merged.
void applyScriptState(ValueApply& a, ScriptObject& so, const SavedScriptState& in) {
    ScriptRuntime& rt = a.rt;
    // Skip reports name records as scene:name.
    const std::string scene = textOf(so.name) + ":";
    for (const SavedNamedValue& named : in.variables) {
        // Names are checked again because the record comes from a file.
        if (!isSavedPropertyName(named.name)) continue;
        if (!named.isArray) {
            Variable* v = rt.findVariable(&so, PrefixVariable, atom(named.name));
            if (!v) {
                a.skip("variable " + scene + named.name);
                continue;
            }
            // storeLoaded keeps the save mark when the loaded value equals the started one, so an
            // unchanged value is not written again by the next save.
            storeLoaded(v->value(), a.value(named.value));
            continue;
        }
        // A named array missing from the scene is made.
        Variable* v = rt.createVariable(&so, PrefixVariable, atom(named.name));
        ArrayRecord* array = v ? objectOfKind<ArrayRecord>(v->value(), KindArray) : nullptr;
        if (!array) {
            a.skip("array " + scene + named.name);
            continue;
        }
        // The const record is copied and its members cleared, because member maps are applied in
        // the next loop.
        SavedArrayContents entries = named.contents;
        entries.members.clear();
        a.contents(*array, entries);
    }
    for (const SavedMemberMap& map : in.memberMaps) {
        // A table index at or beyond kPrefixCount is counted as skipped without a lookup.
        Variable* v = map.table < kPrefixCount ? rt.findVariable(&so, map.table, atom(map.name)) : nullptr;
        ArrayRecord* array = v ? objectOfKind<ArrayRecord>(v->value(), KindArray) : nullptr;
        if (array) a.mergeProperties(array->members, map.members);
        else a.skip("array " + scene + map.name);
    }
    for (const SavedNamedTask& named : in.tasks) {
        Task* t = findRecord<Task>(rt, so, PrefixTask, KindTask, named.name);
        if (t) applyTask(a, *t, named.task);
        else a.skip("task " + scene + named.name);
    }
    for (const SavedSignal& saved : in.signals) {
        SignalRecord* s = findRecord<SignalRecord>(rt, so, PrefixSignal, KindSignal, saved.name);
        if (!s) {
            a.skip("signal " + scene + saved.name);
            continue;
        }
        // A due of 0 means not scheduled, matching how capture writes it.
        s->scheduled = saved.due != 0;
        s->dueTime = saved.due;
        a.mergeProperties(s->members, saved.properties);
    }
    for (const SavedNamedProperties& saved : in.functions) {
        FunctionRecord* f = findRecord<FunctionRecord>(rt, so, PrefixFunction, KindFunction, saved.name);
        if (f) a.mergeProperties(f->members, saved.properties);
        else a.skip("function " + scene + saved.name);
    }
    for (const SavedDeferredCall& saved : in.deferredCalls) {
        DeferredCall call;
        call.due = saved.due;
        call.callee = a.value(saved.function);
        // A reference that fails resolves to an empty value and was already counted by a.value, so
        // the call is dropped without a second skip.
        if (call.callee.kind() != KindFunction) continue;  // reported by the reference
        for (const SavedValue& arg : saved.arguments) call.args.push_back(a.value(arg));
        so.deferredCalls.push_back(std::move(call));
    }
}

}  // namespace mengine
