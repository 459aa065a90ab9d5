/*
 * Turns script values into printed text, truth values and comparison results. appendPrinted
 * dispatches on the value's kind. Numbers and texts print directly, and host-owned objects are
 * named through optional ScriptHost callbacks. Script records print a prefix character with owner
 * and name, and variable references print what they hold. isTrue, the comparisons and
 * evaluateCondition share one number rule: a key of the number times 2048, truncated, so numbers
 * closer than 1/2048 can compare equal. evaluateCondition walks a flat array of values, comparison
 * words and a single kind of logic word.
 */
#include "script/values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/numbers.h"
#include "platform/log.h"
#include "script/names.h"
#include "script/runtime.h"
#include "script/script_object.h"

namespace mengine {

// Whether a fraction shows is judged at hundredths. So 2.5 has fraction 0.5, which gives 50, and
// prints as "2.50", while 3.0 gives 0 and prints as "3".
void appendNumber(double number, std::string& out) {
    // Large enough for "%.2f" of the largest doubles, which need over 300 digits.
    char buffer[400];
    double whole = 0;
    double fraction = std::modf(number, &whole);
    if (roundToInt64(fraction * 100.0) != 0)
        snprintf(buffer, sizeof buffer, "%.2f", number);
    else
        snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(roundToInt64(number)));
    out += buffer;
}

namespace {

// A null atom appends nothing; the text is appended by length, so it need not end in a NUL.
void appendAtom(const Atom* a, std::string& out) {
    if (a) out.append(a->text, static_cast<size_t>(a->length));
}

// Prints owner:name. A missing owner still leaves the colon, giving ":name".
void appendOwned(ScriptObject* owner, const Atom* name, std::string& out) {
    if (owner) appendAtom(owner->name, out);
    out += ':';
    appendAtom(name, out);
}

}  // namespace

void appendPrinted(ScriptRuntime& runtime, const Value& value, std::string& out) {
    switch (value.kind()) {
        case ValueNumber:
            appendNumber(value.number, out);
            return;
        case ValueText:
            appendAtom(value.atom, out);
            return;
        case KindElement:
        case KindGroup:
        // Each ScriptHost callback may be unset. With both unset an element prints only its prefix
        // and the colon, "$:".
        case KindSound: {
            out += value.kind() == KindElement ? '$' : value.kind() == KindGroup ? '~' : '*';
            ScriptObject* owner = runtime.host.objectOwner ? runtime.host.objectOwner(value) : nullptr;
            Atom* name = runtime.host.objectName ? runtime.host.objectName(value) : nullptr;
            appendOwned(owner, name, out);
            return;
        }
        case KindItem:
        case KindScene: {
            // Items and scenes print their name with no owner and no colon.
            out += value.kind() == KindItem ? '^' : '+';
            appendAtom(runtime.host.objectName ? runtime.host.objectName(value) : nullptr, out);
            return;
        }
        case KindFunction: {
            auto* f = valueObject<FunctionRecord>(value);
            out += '&';
            appendOwned(f->owner, f->name, out);
            return;
        }
        case KindTask: {
            auto* t = valueObject<Task>(value);
            out += '@';
            appendOwned(t->owner, t->name, out);
            return;
        }
        case KindSignal: {
            auto* s = valueObject<SignalRecord>(value);
            out += '!';
            appendOwned(s->owner, s->name, out);
            return;
        }
        case KindArray: {
            auto* a = valueObject<ArrayRecord>(value);
            // The anonymous bit is masked off so anonymous arrays print with their plain prefix.
            // An index past the table falls back to the first prefix character, '#'.
            int prefix = a->prefix & ~kAnonymousArrayBit;
            out += kPrefixChars[prefix < kPrefixCount ? prefix : 0];
            appendOwned(a->owner, a->name, out);
            return;
        }
        case KindClass:
            out += '-';
            appendAtom(valueObject<ClassRecord>(value)->name, out);
            return;
        case KindInstance:
        case KindBoundMethod: {
            // A bound method prints its instance's class and then the method's short name, falling
            // back to its full name. A plain instance prints only the class in angle brackets.
            const BoundMethod* method =
                value.kind() == KindBoundMethod ? valueObject<BoundMethod>(value) : nullptr;
            const InstanceRecord* instance =
                method ? method->instance : valueObject<InstanceRecord>(value);
            out += '<';
            if (instance && instance->cls) appendOwned(instance->cls->owner, instance->cls->name, out);
            out += '>';
            if (method && method->function) {
                out += '.';
                appendAtom(method->function->shortName ? method->function->shortName
                                                       : method->function->name,
                           out);
            }
            return;
        }
        case KindVariableRef:
        case KindArrayVariableRef: {
            // Only one level is followed: any reference that holds another reference prints "?",
            // not just one that refers to itself, so printing cannot recurse without end.
            const Value& referred = *valueObject<Variable>(value)->slot;
            // A variable can hold a reference to itself; print that as "?".
            if (referred.kind() == KindVariableRef || referred.kind() == KindArrayVariableRef) {
                out += '?';
                return;
            }
            appendPrinted(runtime, referred, out);
            return;
        }
        default:
            out += '?';
            return;
    }
}

std::string printValue(ScriptRuntime& runtime, const Value& value) {
    std::string out;
    appendPrinted(runtime, value, out);
    return out;
}

namespace {

// The key of a number: value * 2048 cut toward zero, saturated.
int64_t numberKey(double n) { return truncateToInt64(n * 2048.0); }

}  // namespace

// 0.0004 times 2048 is about 0.82, which truncates to key 0, so it is false. Every negative number
// is false too; -1 gives key -2048.
bool isTrue(const Value& value) {
    switch (value.kind()) {
        case ValueEmpty:
            return false;
        case ValueNumber:
            return numberKey(value.number) > 0;
        case ValueText:
            return value.atom && value.atom->length > 0;
        default:
            return true;
    }
}

namespace {

// Values fall into three classes that never equal each other: empty and
// numbers (by key), texts (by atom, ordered by bytes) and other objects (by
// address). Ordering across classes follows the class number, so a text is
// never compared with a number by its address.
int valueClass(const Value& v) {
    switch (v.kind()) {
        case ValueEmpty:
        case ValueNumber:
            return 0;
        case ValueText:
            return 1;
        default:
            return 2;
    }
}

// -1, 0, 1.
int orderOf(const Value& a, const Value& b) {
    // Empty counts as key 0 here, so it sorts level with the number 0 and with 0.0004, and below
    // 1.
    int ca = valueClass(a), cb = valueClass(b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) {
        int64_t ka = a.isNumber() ? numberKey(a.number) : 0;
        int64_t kb = b.isNumber() ? numberKey(b.number) : 0;
        return ka < kb ? -1 : ka > kb ? 1 : 0;
    }
    if (ca == 1) {
        // The same atom means equal. Otherwise bytes decide, and on a shared prefix the shorter
        // text is smaller, so "ab" sorts before "abc".
        if (a.atom == b.atom) return 0;
        int la = a.atom->length, lb = b.atom->length;
        int c = std::memcmp(a.atom->text, b.atom->text, static_cast<size_t>(la < lb ? la : lb));
        if (c != 0) return c < 0 ? -1 : 1;
        return la < lb ? -1 : la > lb ? 1 : 0;
    }
    // Objects of different kinds at one address are ordered by kind number. Otherwise the memory
    // address decides.
    uintptr_t pa = reinterpret_cast<uintptr_t>(a.pointer), pb = reinterpret_cast<uintptr_t>(b.pointer);
    if (pa == pb && a.kind() != b.kind()) return a.kind() < b.kind() ? -1 : 1;
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// Unlike orderOf, texts are not compared by bytes here: equality needs the same atom pointer.
// Objects also need the same kind.
bool isEqual(const Value& a, const Value& b) {
    int ca = valueClass(a), cb = valueClass(b);
    if (ca != cb) return false;
    if (ca == 0) {
        int64_t ka = a.isNumber() ? numberKey(a.number) : 0;
        int64_t kb = b.isNumber() ? numberKey(b.number) : 0;
        return ka == kb;
    }
    return a.pointer == b.pointer && (ca == 1 || a.kind() == b.kind());
}

}  // namespace

// The word is matched by pointer against the nm operator atoms.
bool compareValues(const Value& a, Atom* word, const Value& b) {
    if (word == nm::op_eq) return isEqual(a, b);
    if (word == nm::op_ne) return !isEqual(a, b);
    if (word == nm::op_lt) return orderOf(a, b) < 0;
    if (word == nm::op_gt) return orderOf(a, b) > 0;
    if (word == nm::op_le) return orderOf(a, b) <= 0;
    if (word == nm::op_ge) return orderOf(a, b) >= 0;
    return false;
}

namespace {

// Two numbers by a comparison word, as compareValues judges them.
bool compareNumbers(double a, Atom* word, double b) {
    // Uses the same keys as isEqual and orderOf, so for two numbers this shortcut answers as
    // compareValues would.
    int64_t ka = numberKey(a), kb = numberKey(b);
    if (word == nm::op_eq) return ka == kb;
    if (word == nm::op_ne) return ka != kb;
    if (word == nm::op_lt) return ka < kb;
    if (word == nm::op_gt) return ka > kb;
    if (word == nm::op_le) return ka <= kb;
    if (word == nm::op_ge) return ka >= kb;
    return false;
}

}  // namespace

// Trace of [x, =, 1, and, y]: the first group compares x with 1. The and is recorded and a false
// result returns at once. Otherwise y is judged by isTrue, and that result is returned. An empty
// array gives false.
bool evaluateCondition(const Value* values, int count) {
    // The common "a <word> b" alone: one comparison decides.
    if (count == 3 && values[1].isText() && values[1].atom != nm::and_ && values[1].atom != nm::or_) {
        if (values[0].isNumber() && values[2].isNumber())
            return compareNumbers(values[0].number, values[1].atom, values[2].number);
        return compareValues(values[0], values[1].atom, values[2]);
    }
    Atom* logic = nullptr;
    bool result = false;
    int i = 0;
    while (i < count) {
        const Value& first = values[i++];
        bool group;
        // A value followed by a non-logic text forms a comparison over three values. A missing
        // right side compares against empty. Otherwise the value alone is judged by isTrue.
        if (i < count && values[i].isText() && values[i].atom != nm::and_ && values[i].atom != nm::or_) {
            Atom* word = values[i].atom;
            const Value& second = i + 1 < count ? values[i + 1] : Value();
            i += 2;
            group = compareValues(first, word, second);
        } else {
            group = isTrue(first);
        }
        // Each group replaces the result. The short-circuit checks use the logic word seen before
        // this group.
        result = group;
        if (logic == nm::and_ && !result) return false;
        if (logic == nm::or_ && result) return true;
        if (i < count && values[i].isText() && (values[i].atom == nm::and_ || values[i].atom == nm::or_)) {
            Atom* word = values[i++].atom;
            // Only one kind of logic word is allowed per condition: "a and b or c" logs an error
            // and gives false.
            if (logic && word != logic) {
                report(LogError, "Script", "mixing different logic operators is not supported!");
                return false;
            }
            logic = word;
            // The group before the first logic word decides alone.
            if (logic == nm::and_ && !result) return false;
            if (logic == nm::or_ && result) return true;
        }
    }
    // With no logic word the last group decides: [0, 1] judges 0, then 1, and returns true.
    return result;
}

// Tables report as arrays, and both reference kinds share one name. Empty values and operand kinds
// give nullptr.
Atom* kindName(const Value& value) {
    switch (value.kind()) {
        case ValueNumber: return nm::number;
        case ValueText: return nm::string;
        case KindElement: return nm::element;
        case KindGroup: return nm::group;
        case KindScene: return nm::scene;
        case KindItem: return nm::item;
        case KindSound: return nm::sound;
        case KindFunction: return nm::function;
        case KindTask: return nm::task;
        case KindSignal: return nm::signal;
        case KindArray: return nm::array;
        case KindClass: return nm::class_;
        case KindInstance: return nm::instance;
        case KindVariableRef:
        case KindArrayVariableRef: return nm::variable_ref;
        case KindTable: return nm::array;
        default: return nullptr;
    }
}

}  // namespace mengine
