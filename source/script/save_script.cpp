/*
 * Serializes the staged save records through one set of transfer functions that serve both
 * directions: each field goes to a SaveStream call that writes it or reads it in place, and checks
 * that only matter on read sit under s.reading(). Values nest through transfer(SavedValue),
 * bracketed by enterNesting and leaveNesting. An anonymous array or an instance that occurs more
 * than once carries its contents only at its first occurrence, keyed by its number. Most lists end
 * with a zero index or an empty text; deferred calls and their arguments use a leading count
 * instead. The file also defines field-by-field equality on every record type.
 */
#include "script/save_script.h"

#include <cstring>

namespace mengine {

namespace {

// A list of named records inside a scene's script state.
template <class T, class Body>
void namedList(SaveStream& s, std::vector<T>& list, Body body) {
    transferNamedList(s, list, "an empty name cannot be written inside a list", body);
}

// A reference to a scene object without a kind byte: owning scene, name.
void objectReference(SaveStream& s, SavedValue& v, uint8_t kind) {
    // No kind byte is in the stream, so on read the kind comes from the caller.
    if (s.reading()) v.kind = kind;
    s.text(v.scene, true);
    s.text(v.name);
}

void taskReference(SaveStream& s, SavedValue& v) {
    // A task reference is an object reference followed by the extra text.
    objectReference(s, v, SavedKindTask);
    s.text(v.extra);
}

// Class reference and the per-class number; the field map follows at the
// first occurrence of the number in this section. Number 0 is no instance.
void instanceReference(SaveStream& s, SavedValue& v, bool allowNone) {
    s.text(v.scene, true);
    s.text(v.name);
    s.integer(v.sequence);
    if (s.failed()) return;
    // Number 0 is accepted only when allowNone is set (a deferred call without a bound method);
    // any other value below 1 fails the stream.
    if (v.sequence == 0 && allowNone) return;
    if (v.sequence < 1) return s.fail("an instance number is out of range");
    // The key joins scene and class name, so numbers count per class: the second value pointing at
    // instance 3 of one class writes only scene, name and number, and the first one also writes
    // the fields.
    if (!s.firstOccurrence("instance\n" + v.scene + "\n" + v.name, v.sequence)) return;
    if (s.reading()) v.fields = std::make_shared<SavedPropertyList>();
    // On write the fields must be present at the first occurrence, because the reader expects them
    // there.
    if (!v.fields) return s.fail("an instance's fields are missing at its first occurrence");
    transfer(s, *v.fields);
}

void arrayReference(SaveStream& s, SavedValue& v) {
    s.text(v.scene, true);
    s.byte(v.prefixByte);
    s.text(v.name);
    s.integer(v.sequence);
    if (s.failed()) return;
    // The anonymous bit is masked off before the table index is range-checked.
    if ((v.prefixByte & ~kSavedAnonymousArrayBit) >= kSavedTableCount) return s.fail("an array's table index is out of range");
    if (!(v.prefixByte & kSavedAnonymousArrayBit)) {
        // Named arrays are identified by table and name alone, so their number must be 0.
        if (v.sequence != 0) s.fail("a named array carries a number");
        return;
    }
    if (v.sequence < 1) return s.fail("an array number is out of range");
    // Every anonymous array shares the one key "array", so its number must be unique across the
    // whole stream, not per scene.
    if (!s.firstOccurrence("array", v.sequence)) return;
    if (s.reading()) v.contents = std::make_shared<SavedArrayContents>();
    if (!v.contents) return s.fail("an array's contents are missing at its first occurrence");
    transfer(s, *v.contents, false);
}

// Compares the bytes: two identical NaNs count as equal, while 0.0 and -0.0 differ.
bool sameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class T>
bool samePointee(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    // Two nulls are equal and one null against a non-null is unequal; otherwise the pointees are
    // compared.
    if (!a || !b) return !a && !b;
    return *a == *b;
}

}  // namespace

SavedValue SavedValue::numberValue(double n) {
    SavedValue v;
    v.kind = SavedKindNumber;
    v.number = n;
    return v;
}

SavedValue SavedValue::textValue(std::string t) {
    SavedValue v;
    v.kind = SavedKindString;
    v.text = std::move(t);
    return v;
}

// "list[]" and even "[]" count as array names; "x" does not.
bool isArrayName(const std::string& name) { return name.size() >= 2 && name.compare(name.size() - 2, 2, "[]") == 0; }

void transfer(SaveStream& s, SavedValue& v) {
    // leaveNesting also runs on the failing path, so each enterNesting call is paired with one
    // leave.
    if (!s.enterNesting()) return s.leaveNesting();
    // The kind byte comes first; on read it selects which fields follow.
    s.byte(v.kind);
    switch (v.kind) {
        case SavedKindEmpty:
            break;
        case SavedKindNumber:
            s.number(v.number);
            break;
        case SavedKindString:
            s.text(v.text);
            break;
        case SavedKindScene:
            s.text(v.scene, true);
            break;
        case SavedKindItem:
            s.text(v.name);
            break;
        case SavedKindElement:
        case SavedKindGroup:
        case SavedKindSound:
        case SavedKindFunction:
        case SavedKindSignal:
        case SavedKindClass:
            objectReference(s, v, v.kind);
            break;
        case SavedKindTask:
            taskReference(s, v);
            break;
        case SavedKindArray:
            arrayReference(s, v);
            break;
        case SavedKindInstance:
            instanceReference(s, v, false);
            break;
        case SavedKindBoundMethod:
            instanceReference(s, v, false);
            s.text(v.extra);
            break;
        // An unknown kind fails the stream in either direction.
        default:
            s.fail("a value kind is unknown");
    }
    s.leaveNesting();
}

void transfer(SaveStream& s, SavedPropertyList& list) {
    namedList(s, list, [&](SavedProperty& p) { transfer(s, p.value); });
}

void transfer(SaveStream& s, SavedArrayContents& a, bool withMembers) {
    s.count(a.count, kMaxSavedArrayCount, 0);  // a sparse array may be larger than its bytes
    if (s.writing()) {
        // Entries must have strictly rising indices in 1..count; previous starts at 0, so 0 is
        // never a valid index and can end the list. For count 5 with entries at 2 and 5, the
        // stream holds 2, value, 5, value, 0.
        int32_t previous = 0;
        for (SavedArrayEntry& e : a.entries) {
            if (e.index <= previous || e.index > a.count) return s.fail("an array entry index is out of order");
            previous = e.index;
            s.integer(e.index);
            transfer(s, e.value);
        }
        int32_t end = 0;
        s.integer(end);
    } else {
        a.entries.clear();
        int32_t previous = 0;
        for (;;) {
            int32_t index = 0;
            s.integer(index);
            // Reading stops at the zero terminator or at the first stream failure.
            if (s.failed() || index == 0) break;
            if (index <= previous || index > a.count) return s.fail("an array entry index is out of order");
            // Each entry read counts against the stream's record limit.
            if (!s.countRecord()) return;
            previous = index;
            a.entries.push_back({index, {}});
            transfer(s, a.entries.back().value);
        }
    }
    // The hasMembers flag is not stored; on read it is taken from the caller's withMembers.
    if (s.reading()) a.hasMembers = withMembers;
    if (withMembers) transfer(s, a.members);
}

void transfer(SaveStream& s, SavedTask& t, bool isCopy) {
    // The flags byte holds the task state and change bits; a blocker and a handler follow only
    // when their bit is set.
    s.byte(t.flags);
    if (s.reading() && t.state() > kHighestTaskState) return s.fail("a task state is out of range");
    if (t.flags & kTaskBlockerChanged) taskReference(s, t.blocker);
    if (t.flags & kTaskHandlerChanged) objectReference(s, t.handler, SavedKindFunction);
    transfer(s, t.variables);
    // Copies are transferred with isCopy set, so a copy never carries copies of its own.
    if (isCopy) return;
    std::vector<SavedTaskCopy>& copies = t.copies;
    // Copies are named by their element.
    if (s.writing()) {
        for (SavedTaskCopy& c : copies) {
            // An empty element name is the list terminator, so a copy without one cannot be
            // written.
            if (c.element.empty()) return s.fail("a task copy without an element cannot be written");
            s.text(c.element);
            s.byte(c.madeAtRunTime);
            transfer(s, c.task, true);
        }
        std::string end;
        s.text(end);
        return;
    }
    copies.clear();
    for (;;) {
        std::string element;
        s.text(element);
        if (s.failed() || element.empty() || !s.countRecord()) return;
        copies.emplace_back();
        copies.back().element = std::move(element);
        s.byte(copies.back().madeAtRunTime);
        // The copy byte must be 0 or 1.
        if (copies.back().madeAtRunTime > 1) return s.fail("a task copy byte is out of range");
        transfer(s, copies.back().task, true);
    }
}

void transfer(SaveStream& s, SavedScriptState& state) {
    namedList(s, state.variables, [&](SavedNamedValue& v) {
        // isArray is derived from the name rather than stored; a scene-level array carries no
        // member map.
        v.isArray = isArrayName(v.name);
        if (v.isArray) transfer(s, v.contents, false);
        else transfer(s, v.value);
    });
    namedList(s, state.memberMaps, [&](SavedMemberMap& m) {
        s.byte(m.table);
        // The table byte is range-checked after each transfer, on write as well as read.
        if (m.table >= kSavedTableCount) return s.fail("a variable table index is out of range");
        transfer(s, m.members);
    });
    namedList(s, state.tasks, [&](SavedNamedTask& t) { transfer(s, t.task, false); });
    namedList(s, state.signals, [&](SavedSignal& g) {
        s.integer(g.due);
        transfer(s, g.properties);
    });
    namedList(s, state.functions, [&](SavedNamedProperties& f) { transfer(s, f.properties); });

    int32_t calls = static_cast<int32_t>(state.deferredCalls.size());
    s.count(calls, kMaxSavedArrayCount, 4);
    // On read the count replaces the vector's size; after a failure the vector is emptied, so the
    // loop below does nothing.
    if (s.reading()) state.deferredCalls.assign(static_cast<size_t>(s.failed() ? 0 : calls), {});
    for (SavedDeferredCall& call : state.deferredCalls) {
        if (s.failed() || !s.countRecord()) return;
        s.integer(call.due);
        objectReference(s, call.function, SavedKindFunction);
        instanceReference(s, call.method, true);
        s.text(call.method.extra);
        // On read, kinds are rebuilt because none is stored: a function reference with empty scene
        // and name means none, and the method is a bound method only when its number is nonzero.
        if (s.reading()) {
            if (call.function.scene.empty() && call.function.name.empty()) call.function.kind = SavedKindEmpty;
            call.method.kind = call.method.sequence ? SavedKindBoundMethod : SavedKindEmpty;
        }
        int32_t arguments = static_cast<int32_t>(call.arguments.size());
        s.count(arguments, kMaxSavedArguments, 1);
        // Argument values follow a count capped by kMaxSavedArguments.
        if (s.reading()) call.arguments.assign(static_cast<size_t>(s.failed() ? 0 : arguments), {});
        for (SavedValue& a : call.arguments) transfer(s, a);
    }
}

// Unlike scene variables, profile arrays carry their member map.
void transferProfileVariables(SaveStream& s, std::vector<SavedNamedValue>& variables) {
    namedList(s, variables, [&](SavedNamedValue& v) {
        v.isArray = isArrayName(v.name);
        if (v.isArray) transfer(s, v.contents, true);
        else transfer(s, v.value);
    });
}

bool operator==(const SavedValue& a, const SavedValue& b) {
    // Every field is compared regardless of kind, and shared contents and fields are compared by
    // pointee, not by address.
    return a.kind == b.kind && sameNumber(a.number, b.number) && a.text == b.text && a.scene == b.scene &&
           a.name == b.name && a.extra == b.extra && a.prefixByte == b.prefixByte && a.sequence == b.sequence &&
           samePointee(a.contents, b.contents) && samePointee(a.fields, b.fields);
}
bool operator==(const SavedProperty& a, const SavedProperty& b) { return a.name == b.name && a.value == b.value; }
bool operator==(const SavedArrayEntry& a, const SavedArrayEntry& b) { return a.index == b.index && a.value == b.value; }
bool operator==(const SavedArrayContents& a, const SavedArrayContents& b) {
    return a.count == b.count && a.entries == b.entries && a.hasMembers == b.hasMembers && a.members == b.members;
}
bool operator==(const SavedTask& a, const SavedTask& b) {
    return a.flags == b.flags && a.blocker == b.blocker && a.handler == b.handler && a.variables == b.variables &&
           a.copies == b.copies;
}
bool operator==(const SavedTaskCopy& a, const SavedTaskCopy& b) {
    return a.element == b.element && a.madeAtRunTime == b.madeAtRunTime && a.task == b.task;
}
bool operator==(const SavedNamedValue& a, const SavedNamedValue& b) {
    return a.name == b.name && a.isArray == b.isArray && a.value == b.value && a.contents == b.contents;
}
bool operator==(const SavedMemberMap& a, const SavedMemberMap& b) {
    return a.name == b.name && a.table == b.table && a.members == b.members;
}
bool operator==(const SavedNamedTask& a, const SavedNamedTask& b) { return a.name == b.name && a.task == b.task; }
bool operator==(const SavedSignal& a, const SavedSignal& b) {
    return a.name == b.name && a.due == b.due && a.properties == b.properties;
}
bool operator==(const SavedNamedProperties& a, const SavedNamedProperties& b) {
    return a.name == b.name && a.properties == b.properties;
}
bool operator==(const SavedDeferredCall& a, const SavedDeferredCall& b) {
    return a.due == b.due && a.function == b.function && a.method == b.method && a.arguments == b.arguments;
}
bool operator==(const SavedScriptState& a, const SavedScriptState& b) {
    return a.variables == b.variables && a.memberMaps == b.memberMaps && a.tasks == b.tasks && a.signals == b.signals &&
           a.functions == b.functions && a.deferredCalls == b.deferredCalls;
}

}  // namespace mengine
