// Script objects (one per scene) with their ten variable tables, and the
// records that variables hold: arrays, functions, tasks, signals, classes,
// instances and bound methods.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/code.h"
#include "script/command_body.h"
#include "script/values.h"

namespace mengine {

// Longest array: element counts and "count" stay within 16 bits.
constexpr int32_t kMaxArrayElements = 65535;

// Keyed members of arrays, functions, signals, instances and tasks, kept
// sorted by atom address for halving search.
struct MemberMap {
    std::vector<std::pair<Atom*, Value>> entries;

    Value* find(const Atom* name);
    const Value* find(const Atom* name) const;
    Value& getOrCreate(Atom* name);
    void clearValues();
};

// A named Value slot. `slot` is where the value lives: the variable's own
// storage, or an engine field it is bound to. Compiled operands point at the
// variable, so a binding made after compiling is still seen.
struct Variable {
    Atom* name = nullptr;
    Value* slot = nullptr;
    Value own;
    ScriptObject* owner = nullptr;
    uint8_t prefix = 0;
    // Compiled code or a script value points at it: it is never removed.
    bool pinned = false;

    Value& value() { return *slot; }
};

struct VariableTable {
    ScriptObject* owner = nullptr;
    uint8_t prefix = 0;
    std::vector<Variable*> order;  // creation order
    std::unordered_map<const Atom*, Variable*> byName;

    Variable* find(const Atom* name) const {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : it->second;
    }
};

// Collected records carry the epoch of the last collection that reached
// them.
struct Collectable {
    int32_t mark = 0;
    bool inUse = false;
};

struct ArrayRecord : Collectable {
    Atom* name = nullptr;
    ScriptObject* owner = nullptr;
    uint8_t prefix = 0;  // prefix index of its variable; kAnonymousArrayBit for anonymous ones
    uint8_t columns = 10;
    std::vector<Value> items;
    MemberMap members;
    // Elements bound to engine storage (index from 0); empty for most arrays.
    std::vector<Value*> bound;

    int32_t count() const { return static_cast<int32_t>(items.size()); }
    // Element i (from 0); the bound storage when the element is bound.
    Value& at(int32_t i) {
        if (!bound.empty() && i < static_cast<int32_t>(bound.size()) && bound[i]) return *bound[i];
        return items[i];
    }
};

enum FunctionKindByte : uint8_t {
    FunctionUndefined = 0,
    FunctionScript = 1,
    FunctionNative = 2,
};

// Records that live for the whole run still carry a mark, so the collector
// visits each once per cycle even when records refer to each other.
// Where a statement of a script first named a record, for the report of a
// name that is never defined; line 0 when no statement did.
struct SourcePlace {
    uint16_t source = 0;
    uint32_t line = 0;
};

struct FunctionRecord {
    int32_t mark = 0;
    Atom* name = nullptr;       // full name ("@task.handler", "-cls.m", ...)
    Atom* shortName = nullptr;  // the name as declared (methods, sub-functions)
    ScriptObject* owner = nullptr;
    Value ownerObject;          // task, element, group, item or class
    uint8_t kindByte = FunctionUndefined;
    uint8_t declaredCount = 0;
    uint8_t opcode = 0;         // command table entry, 0 for none
    bool referenced = false;
    SourcePlace firstUse;  // the statement that first named it as a command
    FrameBlock* body = nullptr;
    CommandBody native;
    MemberMap members;
};

struct SignalHandler {
    const Instruction* on = nullptr;  // the `on` instruction: condition and block
    Task* task = nullptr;             // the task it was declared in
};

struct SignalRecord {
    int32_t mark = 0;
    Atom* name = nullptr;
    ScriptObject* owner = nullptr;
    SourcePlace firstUse;
    std::vector<SignalHandler> handlers;
    bool scheduled = false;  // a flag of its own, so a signal due at time 0 fires
    int64_t dueTime = 0;
    MemberMap members;
};

struct ClassRecord {
    int32_t mark = 0;
    Atom* name = nullptr;
    ScriptObject* owner = nullptr;
    SourcePlace firstUse;
    const Instruction* declaration = nullptr;
    FrameBlock* constructor = nullptr;
    std::vector<FunctionRecord*> methods;
    bool defined = false;
};

struct BoundMethod {
    InstanceRecord* instance = nullptr;
    FunctionRecord* function = nullptr;
};

struct InstanceRecord : Collectable {
    ClassRecord* cls = nullptr;
    std::vector<BoundMethod> methods;  // one per class method; never resized
    MemberMap fields;
};

// Task states.
enum TaskState : int32_t {
    TaskDisabled = 0,
    TaskEnabled = 1,
    TaskCompleted = 2,
    TaskIgnored = 3,
    TaskExecuted = 9,
};

struct Task {
    int32_t mark = 0;
    Atom* name = nullptr;
    ScriptObject* owner = nullptr;
    SourcePlace firstUse;
    const Instruction* declaration = nullptr;  // the task/action instruction
    bool hasBody = false;
    bool mandatory = true;  // task: 1, action: 0
    Value object;           // fourth operand
    FunctionRecord* handler = nullptr;
    Atom* clickType = nullptr;
    Task* base = nullptr;
    ArrayRecord* copies = nullptr;
    Value element;
    Atom* pointer = nullptr;
    int32_t state = TaskDisabled;
    int32_t oldState = TaskDisabled;
    Value blocker;
    // State and blocker when play began; saves keep only what differs.
    int32_t initialState = TaskDisabled;
    Value initialBlocker;
    int32_t lowPriority = 0;
    Value targetHintTask;
    MemberMap variables;  // task variables and sub-functions
    bool hovered = false;
    bool hintable = false;
    bool runTimeCopy = false;  // a per-element copy made by `new`
    uint8_t interaction = 0;  // TaskInteraction of this tick's registration; 0 when not interactive
};

// The kind of interaction a task offers, decided every tick from its object.
enum TaskInteraction : uint8_t {
    InteractionNone = 0,
    InteractionClick = 1,
    InteractionLook = 2,
    InteractionUse = 3,
};

// What the task being run was fired on, readable while its handler runs.
struct TaskFiring {
    Value clickedElement, lookedElement, usedElement;
    Value usedObject;  // the carried object a use task was fired with
};

// A pending `after` block.
struct AfterTimer {
    int64_t due = 0;
    const Instruction* instruction = nullptr;  // the `after` instruction
    const Block* block = nullptr;
    FrameBlock* frame = nullptr;
    Value task, element, instance;
    std::vector<Value> locals;
};

// A pending call_fx call or background completion.
struct DeferredCall {
    int64_t due = 0;
    Value callee;
    std::vector<Value> args;
    bool hasText = false;  // a downloaded text replaces args[textSlot]
    int textSlot = -1;
    std::string text;
};

// An entry of the per-tick task and `always` pass, in declaration order.
struct TickEntry {
    Task* task = nullptr;
    FrameBlock* always = nullptr;
};

struct TimeEvent {
    Value element;
    int32_t time = 0;  // hundredths of a second
    FrameBlock* block = nullptr;
};

struct ScriptObject {
    Atom* name = nullptr;   // the scene's name
    std::string folder;     // the scene's folder, for script lookups
    Value scene;            // the scene value (`#+`), given by the scene layer
    bool isGlobal = false;  // the interface scene's script object
    bool compiled = false;
    // The scene's own script, read by the scene layer from the scene's own
    // folder and kept here so that no other scene can ever get it. While
    // ownScriptKnown is false the own script is searched by name instead.
    bool ownScriptKnown = false;
    bool hasOwnScript = false;
    Atom* ownScriptName = nullptr;  // names the text in messages
    std::string ownScript;
    VariableTable tables[kPrefixCount];
    std::deque<Variable> variables;  // stable storage of every variable
    std::vector<Variable*> freeVariables;  // removed ones, reused first
    std::vector<ArrayRecord*> allArrays;  // "_ALL" element arrays
    Block topLevel;
    std::vector<TickEntry> tickEntries;
    std::vector<TimeEvent> timeEvents;
    std::vector<AfterTimer> timers;
    std::vector<DeferredCall> deferredCalls;
    Value tableValues[kPrefixCount];  // the kind-260 table values
};

// The result of resolving a name: a variable, or element `index` (from 1)
// of an array variable (a name with an array suffix such as key_2).
struct VariableRef {
    Variable* variable = nullptr;
    Variable* arrayVariable = nullptr;
    int32_t index = 0;
    // Names that stand for a fixed value instead of a variable: the table
    // pseudo-variables ("ALL" and a prefix) and the "_ALL" element arrays.
    bool isConstant = false;
    Value constant;
    bool valid() const { return variable || arrayVariable || isConstant; }
};

}  // namespace mengine
