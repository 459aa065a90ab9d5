// Script values: the kinds scripts add to the shared 16-byte Value, how a
// value prints as text, and how conditions judge values.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/value.h"

namespace mengine {

// Records of the script layer.
struct Variable;
struct VariableTable;
struct ScriptObject;
struct ArrayRecord;
struct FunctionRecord;
struct Task;
struct SignalRecord;
struct ClassRecord;
struct InstanceRecord;
struct BoundMethod;
class ScriptRuntime;

// Objects owned by later layers; scripts only carry pointers to them and ask
// the host (ScriptHost) about them.
struct Element;
struct ElementGroup;
struct Scene;
struct InventoryItem;
struct SceneSound;

// Kind numbers are stored in save games: never renumber.
enum ScriptKind : uint32_t {
    KindElement = 66,
    KindGroup = 67,
    KindScene = 68,
    KindItem = 69,
    KindSound = 70,
    KindFunction = 71,
    KindTask = 72,
    KindSignal = 73,
    KindArray = 74,
    KindClass = 75,
    KindInstance = 76,
    KindBoundMethod = 77,
    KindVariableRef = 258,       // a variable (name and value)
    KindArrayVariableRef = 259,  // a variable whose name ends in "[]"
    KindTable = 260,             // a whole variable table of one prefix

    // Compiler-only kinds: they sit in operand cells and are resolved when the
    // operand is evaluated.
    OperandVariable = 257,     // Variable*
    OperandLocal = 261,        // slot number of the current frame
    OperandSubBlock = 262,     // Block*
    OperandIndex1 = 263,       // OperandNode*: base[index1]
    OperandIndex2 = 264,       // OperandNode*: base[index1, index2]
    OperandMember = 265,       // OperandNode*: base.name
    OperandQualified = 266,    // OperandNode*: scene::prefix name
    OperandBuildConfig = 267,  // OperandNode*: #!key
    OperandFrameBlock = 268,   // FrameBlock*
    OperandLoopLocal = 269,    // slot number of the loop index
    OperandEmptyArray = 270,   // "[]"
};

// Bit 12, the save mark: the value is unchanged since the game started, or a
// load set it to the value it already had; saves leave it out. It is never
// written to a file, and copies clear it.
constexpr uint32_t kSaveMarkFlag = 1u << 12;

// The ten variable prefixes, in table order.
constexpr int kPrefixCount = 10;
enum PrefixIndex : int {
    PrefixVariable = 0,  // #
    PrefixElement,       // $
    PrefixGroup,         // ~
    PrefixScene,         // +
    PrefixItem,          // ^
    PrefixFunction,      // &
    PrefixTask,          // @
    PrefixSignal,        // !
    PrefixSound,         // *
    PrefixClass,         // -
};
constexpr char kPrefixChars[kPrefixCount + 1] = "#$~+^&@!*-";
// Bit of an array's prefix byte that marks an anonymous array.
constexpr uint8_t kAnonymousArrayBit = 0x40;

// The prefix index of a character, or -1.
inline int prefixIndexOf(char c) {
    for (int i = 0; i < kPrefixCount; ++i)
        if (kPrefixChars[i] == c) return i;
    return -1;
}

inline Value makeObjectValue(uint32_t kind, const void* object) {
    Value v;
    v.tag = kind;
    v.pointer = const_cast<void*>(object);
    return v;
}

inline Value makeSlotValue(uint32_t kind, uint32_t slot) {
    Value v;
    v.tag = kind;
    v.bits = slot;
    return v;
}

template <class T>
inline T* valueObject(const Value& v) {
    return static_cast<T*>(v.pointer);
}

// The object of a value when it has the given kind, else nullptr.
template <class T>
inline T* objectOfKind(const Value& v, uint32_t kind) {
    return v.kind() == kind ? static_cast<T*>(v.pointer) : nullptr;
}

// A copy as scripts see it: the save mark is cleared.
inline Value copyValue(const Value& v) {
    Value c = v;
    c.tag &= ~kSaveMarkFlag;
    return c;
}

inline bool isTextAtom(const Value& v, const Atom* a) { return v.isText() && v.atom == a; }

// The number of a value, 0 for anything that is not a number.
inline double numberOr0(const Value& v) { return v.isNumber() ? v.number : 0.0; }
inline double numberOr(const Value& v, double fallback) { return v.isNumber() ? v.number : fallback; }

// True for kinds that only exist inside compiled operand cells.
inline bool isOperandKind(uint32_t kind) {
    return kind == OperandVariable || (kind >= OperandLocal && kind <= OperandEmptyArray);
}

// Appends the printed form of a value: numbers with two decimals only when
// they have a visible fraction, texts as they are, objects as prefix,
// scene name, ":" and name; empty and unknown kinds as "?".
void appendPrinted(ScriptRuntime& runtime, const Value& value, std::string& out);
std::string printValue(ScriptRuntime& runtime, const Value& value);
// The number printing rule alone.
void appendNumber(double number, std::string& out);

// Truth of one value: a number counts when number * 2048, cut toward zero,
// is above 0; texts unless empty; other non-empty values are true.
bool isTrue(const Value& value);

// Comparison by a word ("=", "<>", "<", ">", "<=", ">="); any other word is
// false. Numbers compare at 1/2048 resolution; texts are equal only as the
// same atom and order byte by byte; a text never equals a number.
bool compareValues(const Value& a, Atom* word, const Value& b);

// A flat condition: values, optional comparison words and "and"/"or".
bool evaluateCondition(const Value* values, int count);

// The kind name given by get_type ("number", "string", ...), or nullptr.
Atom* kindName(const Value& value);

}  // namespace mengine
