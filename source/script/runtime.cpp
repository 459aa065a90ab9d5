/*
 * Holds the script objects and their per-prefix variable tables, and creates the records that
 * variables hold. resolve is the single lookup path: it handles whole-table names, numbered names
 * that address array elements and `_ALL[]` element arrays, and otherwise finds or creates a plain
 * variable. A new variable's initial value comes from its name and prefix, so `[]` names become
 * arrays and function, task, signal and class names get a fresh record. Removed variables go to a
 * per-object free list for reuse. The engine and context can redirect a variable's slot to their
 * own memory.
 */
#include "script/runtime.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "platform/log.h"
#include "script/names.h"

namespace mengine {

namespace {

// True for names ending in "[]", which always hold arrays.
bool endsWithArraySuffix(const Atom* name) {
    return name->length >= 2 && name->text[name->length - 2] == '[' && name->text[name->length - 1] == ']';
}

bool endsWith(const Atom* name, const char* suffix) {
    size_t n = std::strlen(suffix);
    return static_cast<size_t>(name->length) >= n &&
           std::memcmp(name->text + name->length - n, suffix, n) == 0;
}

}  // namespace

// The value stack is allocated once, and the built-in atoms are registered before any nm:: name is
// used.
ScriptRuntime::ScriptRuntime() : stack(new Value[kValueStackSize]) { registerScriptAtoms(); }

ScriptRuntime::~ScriptRuntime() = default;

// Only the first object asked to be global becomes the interface object; later requests make
// ordinary objects. Each prefix table learns its owner and prefix and gets a table value, which is
// what the whole-table names resolve to.
ScriptObject* ScriptRuntime::createScriptObject(Atom* name, bool global) {
    auto so = std::make_unique<ScriptObject>();
    ScriptObject* s = so.get();
    s->name = name ? name : atoms().empty();
    s->isGlobal = global && !global_;
    for (int p = 0; p < kPrefixCount; ++p) {
        s->tables[p].owner = s;
        s->tables[p].prefix = static_cast<uint8_t>(p);
        s->tableValues[p] = makeObjectValue(KindTable, &s->tables[p]);
    }
    scriptObjects_.push_back(std::move(so));
    if (s->isGlobal) {
        global_ = s;
        // The context variables read the interpreter's context directly.
        bindVariable(s, PrefixVariable, nm::sym_at, &context.task);
        bindVariable(s, PrefixVariable, nm::sym_dollar, &context.element);
        bindVariable(s, PrefixVariable, nm::sym_caret, &context.item);
        bindVariable(s, PrefixVariable, nm::sym_plus, &context.scene);
        // `this` is a Variable of the interface object but sits in no table, so name lookups never
        // find it; compiled code reaches it through thisVariable.
        Variable& self = s->variables.emplace_back();
        self.name = nm::this_;
        self.owner = s;
        self.slot = &context.instance;
        thisVariable = &self;
        callStackVariable = resolve(s, PrefixVariable, nm::Call_stack_array, true).variable;
    }
    return s;
}

FunctionRecord* ScriptRuntime::newFunction(Atom* name, ScriptObject* owner) {
    FunctionRecord& f = functions_.emplace_back();
    f.name = name;
    f.shortName = name;
    f.owner = owner;
    return &f;
}

Task* ScriptRuntime::newTask(Atom* name, ScriptObject* owner) {
    Task& t = tasks_.emplace_back();
    t.name = name;
    t.owner = owner;
    // A new task starts with the click type.
    t.clickType = nm::click;
    return &t;
}

SignalRecord* ScriptRuntime::newSignal(Atom* name, ScriptObject* owner) {
    SignalRecord& s = signals_.emplace_back();
    s.name = name;
    s.owner = owner;
    return &s;
}

ClassRecord* ScriptRuntime::newClass(Atom* name, ScriptObject* owner) {
    ClassRecord& c = classes_.emplace_back();
    c.name = name;
    c.owner = owner;
    return &c;
}

ArrayRecord* ScriptRuntime::newArray(Atom* name, ScriptObject* owner, uint8_t prefix) {
    ArrayRecord* a = arrays.allocate();
    a->name = name;
    a->owner = owner;
    a->prefix = prefix;
    a->mark = atoms().currentGeneration();
    return a;
}

ArrayRecord* ScriptRuntime::newAnonymousArray() {
    char name[32];
    // The counter stops at 999999999, after which every further name repeats the last one; the
    // format pads to nine digits, so the first name is "ARRAY000000001[]".
    if (anonymousArrayCounter < 999999999) ++anonymousArrayCounter;
    snprintf(name, sizeof name, "ARRAY%.9d[]", anonymousArrayCounter);
    return newArray(atoms().intern(name), global_, kAnonymousArrayBit);
}

InstanceRecord* ScriptRuntime::newInstance(ClassRecord* cls) {
    InstanceRecord* instance = instances.allocate();
    instance->cls = cls;
    instance->mark = atoms().currentGeneration();
    instance->methods.reserve(cls->methods.size());
    for (FunctionRecord* f : cls->methods) instance->methods.push_back(BoundMethod{instance, f});
    return instance;
}

// A `[]` name is an array whatever its prefix. Function, task, signal and class names get a new
// record, and the last three note compilePlace as their first use. Any other prefix starts empty.
Value ScriptRuntime::initialValue(ScriptObject* so, int prefix, Atom* name) {
    if (endsWithArraySuffix(name))
        return makeObjectValue(KindArray, newArray(name, so, static_cast<uint8_t>(prefix)));
    switch (prefix) {
        case PrefixFunction:
            return makeObjectValue(KindFunction, newFunction(name, so));
        case PrefixTask: {
            Task* t = newTask(name, so);
            t->firstUse = compilePlace;
            return makeObjectValue(KindTask, t);
        }
        case PrefixSignal: {
            SignalRecord* s = newSignal(name, so);
            s->firstUse = compilePlace;
            return makeObjectValue(KindSignal, s);
        }
        case PrefixClass: {
            ClassRecord* c = newClass(name, so);
            c->firstUse = compilePlace;
            return makeObjectValue(KindClass, c);
        }
        default:
            return Value();
    }
}

Variable* ScriptRuntime::findVariable(ScriptObject* so, int prefix, Atom* name) const {
    if (!so || prefix < 0 || prefix >= kPrefixCount) return nullptr;
    return so->tables[prefix].find(name);
}

// Returns the existing variable for a name. Otherwise it takes a freed Variable, reset first,
// before growing the list, points the slot at the variable's own storage and adds it to both the
// ordered list and the name map.
Variable* ScriptRuntime::createVariable(ScriptObject* so, int prefix, Atom* name) {
    VariableTable& table = so->tables[prefix];
    if (Variable* v = table.find(name)) return v;
    Variable* reused = nullptr;
    if (!so->freeVariables.empty()) {
        reused = so->freeVariables.back();
        so->freeVariables.pop_back();
        *reused = Variable();
    }
    Variable& v = reused ? *reused : so->variables.emplace_back();
    v.name = name;
    v.owner = so;
    v.prefix = static_cast<uint8_t>(prefix);
    v.slot = &v.own;
    v.own = initialValue(so, prefix, name);
    table.order.push_back(&v);
    table.byName.emplace(name, &v);
    return &v;
}

void ScriptRuntime::removeVariable(ScriptObject* so, int prefix, Atom* name) {
    Variable* v = findVariable(so, prefix, name);
    if (!v) return;
    // A pinned variable (one held by a compiled operand) or one whose slot was bound elsewhere
    // keeps its Variable and name; only the slot's value is cleared.
    if (v->pinned || v->slot != &v->own) {
        *v->slot = Value();
        return;
    }
    VariableTable& table = so->tables[prefix];
    table.byName.erase(name);
    // Removed ones are mostly recent: search from the end.
    auto at = std::find(table.order.rbegin(), table.order.rend(), v);
    if (at != table.order.rend()) table.order.erase(std::next(at).base());
    *v = Variable();  // lets the collector take the name and the value
    so->freeVariables.push_back(v);
}

// Never shrinks; growing past kMaxArrayElements is reported and fails with the array unchanged.
bool ScriptRuntime::growArray(ArrayRecord* array, int32_t count) {
    if (count <= array->count()) return true;
    if (count > kMaxArrayElements) {
        report(LogError, "Script", "array %s cannot grow beyond %d elements", array->name->text,
               kMaxArrayElements);
        return false;
    }
    array->items.resize(static_cast<size_t>(count));
    return true;
}

// Indices are 1-based: index 3 is items[2]. With create set, an array of 1 element asked for index
// 3 grows to 3; index 0 or below always gives nullptr.
Value* ScriptRuntime::arrayElementSlot(Variable* arrayVariable, int32_t index, bool create) {
    ArrayRecord* array = objectOfKind<ArrayRecord>(*arrayVariable->slot, KindArray);
    if (!array || index < 1) return nullptr;
    if (index > array->count()) {
        if (!create || !growArray(array, index)) return nullptr;
    }
    return &array->at(index - 1);
}

// One element array per name per object, found by a linear search and created on first use.
ArrayRecord* ScriptRuntime::allElementsArray(ScriptObject* so, Atom* name) {
    for (ArrayRecord* a : so->allArrays)
        if (a->name == name) return a;
    ArrayRecord* a = newArray(name, so, PrefixElement);
    so->allArrays.push_back(a);
    return a;
}

VariableRef ScriptRuntime::resolve(ScriptObject* so, int prefix, Atom* name, bool create) {
    VariableRef ref;
    if (!so || !name || prefix < 0 || prefix >= kPrefixCount) return ref;
    // "ALL" and a prefix character: the whole table of that prefix.
    if (prefix == PrefixVariable && name->length == 4 && std::memcmp(name->text, "ALL", 3) == 0) {
        int table = prefixIndexOf(name->text[3]);
        if (table >= 0) {
            ref.isConstant = true;
            ref.constant = so->tableValues[table];
            return ref;
        }
    }
    // A numbered name addresses an element of its array: key_2 is key[2].
    if (name->arrayBase && !endsWithArraySuffix(name)) {
        Variable* arrayVariable = create ? createVariable(so, prefix, name->arrayBase)
                                         : findVariable(so, prefix, name->arrayBase);
        if (arrayVariable && arrayVariable->slot->kind() == KindArray) {
            ref.arrayVariable = arrayVariable;
            ref.index = name->arrayIndex;
            if (create) {
                Value* slot = arrayElementSlot(arrayVariable, name->arrayIndex, true);
                // The element starts as its table's kind: a task door_1 is a task.
                if (slot && slot->isEmpty()) {
                    Value initial = initialValue(so, prefix, name);
                    if (!initial.isEmpty()) *slot = initial;
                }
            }
            return ref;
        }
    }
    if (prefix == PrefixElement && endsWith(name, "_ALL[]")) {
        ref.isConstant = true;
        ref.constant = makeObjectValue(KindArray, allElementsArray(so, name));
        return ref;
    }
    ref.variable = create ? createVariable(so, prefix, name) : findVariable(so, prefix, name);
    return ref;
}

// A plain variable gets its slot redirected and is returned. For an array element, the slot is
// recorded in the array's bound list at index - 1; a different slot already bound there is
// reported as a duplicate. Element bindings always return nullptr.
Variable* ScriptRuntime::bindVariable(ScriptObject* so, int prefix, Atom* name, Value* slot) {
    VariableRef ref = resolve(so, prefix, name, true);
    if (ref.variable) {
        ref.variable->slot = slot;
        return ref.variable;
    }
    if (ref.arrayVariable) {
        ArrayRecord* array = valueObject<ArrayRecord>(*ref.arrayVariable->slot);
        size_t index = static_cast<size_t>(ref.index - 1);
        if (array->bound.size() <= index) array->bound.resize(index + 1, nullptr);
        if (array->bound[index] && array->bound[index] != slot) {
            report(LogError, "Script", "duplicate variable in array %c%s:%s at index %d", kPrefixChars[prefix],
                   so->name->text, array->name->text, ref.index);
            return nullptr;
        }
        array->bound[index] = slot;
    }
    return nullptr;
}

// Linear lookup of the source name; once 65535 names are stored, new names get index 0, which
// names the first source.
uint16_t ScriptRuntime::sourceIndex(Atom* name) {
    for (size_t i = 0; i < sourceNames_.size(); ++i)
        if (sourceNames_[i] == name) return static_cast<uint16_t>(i);
    if (sourceNames_.size() >= 65535) return 0;
    // Messages name sources for the whole run: keep the name.
    sourceNames_.push_back(atoms().internPermanent(name->view()));
    return static_cast<uint16_t>(sourceNames_.size() - 1);
}

// An index past the table gives "?".
const char* ScriptRuntime::sourceName(uint16_t index) const {
    return index < sourceNames_.size() ? sourceNames_[index]->text : "?";
}

void ScriptRuntime::postCall(PostedCall call) {
    std::lock_guard<std::mutex> lock(postedMutex);
    posted.push_back(std::move(call));
}

}  // namespace mengine
