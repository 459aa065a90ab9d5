// The slower operands beside the interpreter loop: indexing, member access,
// scene-qualified variables and build-configuration keys.
#include <algorithm>
#include <cstring>

#include "core/assets/config.h"
#include "core/base/numbers.h"
#include "platform/log.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/tasks.h"

namespace mengine {

// Pins the variable and wraps it as a reference value, chosen by the variable's name: a name
// ending in "[]" (for example "list[]", length 6, where the last two bytes are '[' and ']') gives
// an array variable reference, and any other name, such as "x", gives a plain variable reference.
Value variableRefValue(Variable* v) {
    v->pinned = true;  // a script may hold the reference for as long as it likes
    size_t n = static_cast<size_t>(v->name->length);
    bool arrayName = n >= 2 && v->name->text[n - 2] == '[' && v->name->text[n - 1] == ']';
    return makeObjectValue(arrayName ? KindArrayVariableRef : KindVariableRef, v);
}

namespace {

// A non-number index counts as 0, which normaliseIndex turns into "nothing selected"; numbers are
// rounded through roundToInt.
int32_t indexNumber(const Value& v) { return v.isNumber() ? roundToInt(v.number) : 0; }

// An index from 1, negative counting from the end; 0 when nothing is
// selected.
int32_t normaliseIndex(int64_t index, int32_t count) {
    // Negative indices count back from the end. With count 5, -1 becomes 5, -5 becomes 1, and -6
    // becomes 0, which the next check rejects.
    if (index < 0) index = static_cast<int64_t>(count) + index + 1;
    // Indices above count pass through unchanged, so writeIndexed can grow an array; readers must
    // still compare the result with count themselves. The INT32_MAX bound keeps the narrowing cast
    // from changing the value.
    if (index < 1 || index > INT32_MAX) return 0;
    return static_cast<int32_t>(index);
}

// Flattens a two-index access as b + columns * a, computed in 64 bits so the product cannot
// overflow int32. For example, with columns 3, a = 1 and b = 2 give 5. A single index is used as
// it is.
int64_t combinedIndex(const Value& a, const Value& b, bool two, int columns) {
    if (!two) return indexNumber(a);
    return static_cast<int64_t>(indexNumber(b)) + static_cast<int64_t>(columns) * indexNumber(a);
}

// Clears out first, so an unhandled kind, an empty selection or an out-of-range index all leave an
// empty value. Arrays and tables give elements, and texts give byte codes or substrings.
void readIndexed(ScriptRuntime& rt, const Value& base, const Value& a, const Value& b, bool two, Value& out) {
    out = Value();
    switch (base.kind()) {
        case KindArray: {
            auto* array = valueObject<ArrayRecord>(base);
            // A single text index on an array reads one of its named members rather than a
            // numbered element.
            if (!two && a.isText()) {
                if (const Value* member = array->members.find(a.atom)) out = copyValue(*member);
                return;
            }
            int32_t i = normaliseIndex(combinedIndex(a, b, two, array->columns), array->count());
            if (i > 0 && i <= array->count()) out = copyValue(array->at(i - 1));
            return;
        }
        case KindTable: {
            auto* table = valueObject<VariableTable>(base);
            int32_t count = static_cast<int32_t>(table->order.size());
            // Tables always flatten two indices with a width of 10, whatever their contents. The
            // result is a reference to the variable at that position in table order, not a copy of
            // its value.
            int32_t i = normaliseIndex(combinedIndex(a, b, two, 10), count);
            if (i > 0 && i <= count) out = variableRefValue(table->order[static_cast<size_t>(i - 1)]);
            return;
        }
        case ValueText: {
            const Atom* text = base.atom;
            int32_t length = text->length;
            if (!two) {
                int32_t i = normaliseIndex(indexNumber(a), length);
                // The byte is read as unsigned char, so bytes above 127 give 128 to 255. An index
                // outside the text gives 0.
                out = Value::makeNumber(i > 0 && i <= length ? static_cast<unsigned char>(text->text[i - 1]) : 0);
                return;
            }
            // Two indices select an inclusive substring, with negatives counted from the end, and
            // the bounds are then clamped to the text. For example, "hello" with from 2 and to -2
            // gives to = 4 and so "ell"; from -10 becomes -4 and is clamped to 1.
            int64_t from = indexNumber(a), to = indexNumber(b);
            if (from < 0) from = length + from + 1;
            if (to < 0) to = length + to + 1;
            if (from < 1) from = 1;
            if (to > length) to = length;
            // An inverted range, or one lying wholly outside the text, yields the interned empty
            // text rather than an empty value.
            if (to < from || from > length || to < 1) {
                out = Value::makeText(atoms().empty());
                return;
            }
            // The substring length is capped at kMaxArrayElements before interning.
            int64_t n = std::min<int64_t>(to - from + 1, kMaxArrayElements);
            out = Value::makeText(atoms().intern(std::string_view(text->text + from - 1, static_cast<size_t>(n))));
            return;
        }
        default:
            return;
    }
}

// Only arrays are writable. A single text index sets a named member. A numeric index past the end
// first grows the array through rt.growArray, and the write is dropped if growing fails. An index
// that normalises to 0 is ignored without a report.
void writeIndexed(ScriptRuntime& rt, const Value& base, const Value& a, const Value& b, bool two,
                  const Value& value) {
    if (base.kind() != KindArray) return;  // tables and texts are read-only
    auto* array = valueObject<ArrayRecord>(base);
    if (!two && a.isText()) {
        array->members.getOrCreate(a.atom) = copyValue(value);
        return;
    }
    int64_t index = combinedIndex(a, b, two, array->columns);
    int32_t i = normaliseIndex(index, array->count());
    if (i < 1) return;
    if (i > array->count() && !rt.growArray(array, i)) return;
    array->at(i - 1) = copyValue(value);
}

// A scene may be given as a scene value or as its name as text, and each form goes through its own
// host hook. The result is nullptr when that hook is unset or the value is of another kind, and
// callers pass that nullptr straight to rt.resolve.
ScriptObject* scriptObjectOfScene(ScriptRuntime& rt, const Value& scene) {
    if (scene.kind() == KindScene) return rt.host.sceneScriptObject ? rt.host.sceneScriptObject(scene) : nullptr;
    if (scene.isText()) return rt.host.findScene ? rt.host.findScene(scene.atom) : nullptr;
    return nullptr;
}

// The name is null when a dynamic member name did not evaluate to text, so the report prints "?"
// instead.
void invalidProperty(ScriptRuntime& rt, const Atom* name) {
    if (name)
        scriptError(rt, "invalid property %s", name->text);
    else
        scriptError(rt, "invalid property ?");
}

// Finds the first bound method whose function's short name is this atom, comparing pointers.
// Entries without a function are skipped.
const BoundMethod* methodNamed(const InstanceRecord* instance, const Atom* name) {
    for (const BoundMethod& m : instance->methods)
        if (m.function && m.function->shortName == name) return &m;
    return nullptr;
}

}  // namespace

// Starts from an empty value, which a null name or an unknown member leaves in place. For most
// kinds the fixed property names are checked before the free members, and writeMember refuses to
// store members under those names.
void readMember(ScriptRuntime& rt, const Value& object, Atom* name, int prefix, Value& out) {
    out = Value();
    if (!name) return;
    switch (object.kind()) {
        case KindFunction: {
            auto* f = valueObject<FunctionRecord>(object);
            // A function's scene comes from its owning script object and is empty when it has
            // none. Any other name reads a member stored earlier by writeMember.
            if (name == nm::scene) out = f->owner ? f->owner->scene : Value();
            else if (name == nm::name) out = Value::makeText(f->name);
            else if (name == nm::owner) out = f->ownerObject;
            else if (const Value* m = f->members.find(name)) out = copyValue(*m);
            return;
        }
        case KindSignal: {
            auto* s = valueObject<SignalRecord>(object);
            if (name == nm::scene) out = s->owner ? s->owner->scene : Value();
            else if (name == nm::name) out = Value::makeText(s->name);
            else if (const Value* m = s->members.find(name)) out = copyValue(*m);
            return;
        }
        // Classes expose only scene and name; every other name reads as empty.
        case KindClass: {
            auto* c = valueObject<ClassRecord>(object);
            if (name == nm::scene) out = c->owner ? c->owner->scene : Value();
            else if (name == nm::name) out = Value::makeText(c->name);
            return;
        }
        case KindBoundMethod: {
            auto* m = valueObject<BoundMethod>(object);
            if (name == nm::owner) out = makeObjectValue(KindInstance, m->instance);
            else if (name == nm::function) out = makeObjectValue(KindFunction, m->function);
            return;
        }
        case KindScene: {
            ScriptObject* so = scriptObjectOfScene(rt, object);
            // A prefix below 0 means none was written, so plain variable resolution is used. The
            // lookup passes true as its last argument, as the write path does.
            VariableRef ref = rt.resolve(so, prefix < 0 ? PrefixVariable : prefix, name, true);
            if (ref.variable) out = copyValue(*ref.variable->slot);
            else if (ref.arrayVariable) {
                // An element of an array variable is read through its slot with the flag false; a
                // missing slot leaves out empty.
                if (Value* slot = rt.arrayElementSlot(ref.arrayVariable, ref.index, false)) out = copyValue(*slot);
            } else if (ref.isConstant) out = ref.constant;
            return;
        }
        case KindArray: {
            auto* a = valueObject<ArrayRecord>(object);
            if (name == nm::name) out = Value::makeText(a->name);
            else if (name == nm::count) out = Value::makeNumber(std::min(a->count(), kMaxArrayElements));
            else if (name == nm::matrix_size) out = Value::makeNumber(a->columns);
            else if (const Value* m = a->members.find(name)) out = copyValue(*m);
            return;
        }
        case KindInstance: {
            auto* instance = valueObject<InstanceRecord>(object);
            // The class comes first, then bound methods, then fields, so a method hides a field of
            // the same name. writeMember refuses to create fields under method names.
            if (name == nm::class_) out = makeObjectValue(KindClass, instance->cls);
            else if (const BoundMethod* m = methodNamed(instance, name)) out = makeObjectValue(KindBoundMethod, m);
            else if (const Value* field = instance->fields.find(name)) out = copyValue(*field);
            return;
        }
        case KindVariableRef:
        case KindArrayVariableRef: {
            auto* v = valueObject<Variable>(object);
            if (name == nm::name) out = Value::makeText(v->name);
            else if (name == nm::value) out = copyValue(*v->slot);
            else if (name == nm::scene && object.kind() == KindArrayVariableRef && v->owner) out = v->owner->scene;
            return;
        }
        case ValueText:
            if (name == nm::len) out = Value::makeNumber(std::min(object.atom->length, kMaxArrayElements));
            return;
        case KindTable:
            if (name == nm::count) {
                size_t n = valueObject<VariableTable>(object)->order.size();
                out = Value::makeNumber(static_cast<double>(std::min<size_t>(n, kMaxArrayElements)));
            }
            return;
        case KindTask: {
            auto* t = valueObject<Task>(object);
            // With no prefix, the name is looked up among the fixed task properties and then among
            // the task's own variables, which writeMember fills.
            if (prefix < 0) {
                if (name == nm::scene) { out = t->owner ? t->owner->scene : Value(); return; }
                if (name == nm::name) { out = Value::makeText(t->name); return; }
                if (name == nm::element) { out = t->element; return; }
                if (name == nm::parent_task) { out = t->base ? makeObjectValue(KindTask, t->base) : Value(); return; }
                if (name == nm::sub_tasks) { out = t->copies ? makeObjectValue(KindArray, t->copies) : Value(); return; }
                if (name == nm::is_completed) {
                    // Reads 1 only for mandatory tasks in the completed state; a completed
                    // optional task reads 0.
                    out = Value::makeNumber(t->mandatory && t->state == TaskCompleted ? 1 : 0);
                    return;
                }
                if (name == nm::state) { out = Value::makeText(taskStateName(t->state)); return; }
                if (name == nm::old_state) { out = Value::makeText(taskStateName(t->oldState)); return; }
                if (name == nm::blocker) { out = t->blocker; return; }
                if (name == nm::Blocked_low_priority) { out = Value::makeNumber(t->lowPriority); return; }
                if (name == nm::is_mandatory) { out = Value::makeNumber(t->mandatory ? 1 : 0); return; }
                if (name == nm::pointer) { out = t->pointer ? Value::makeText(t->pointer) : Value(); return; }
                if (name == nm::using_object) { out = t->object; return; }
                if (name == nm::is_hintable) { out = Value::makeNumber(t->hintable ? 1 : 0); return; }
                if (name == nm::is_hovered) { out = Value::makeNumber(t->hovered ? 1 : 0); return; }
                if (name == nm::handler) {
                    out = t->handler ? makeObjectValue(KindFunction, t->handler) : Value();
                    return;
                }
                if (name == nm::target_hint_task) { out = t->targetHintTask; return; }
                if (const Value* v = t->variables.find(name)) { out = copyValue(*v); return; }
                return;
            }
            // `$` members name per-element copies, which the element layer knows.
            if (rt.host.readMember) rt.host.readMember(rt, object, name, prefix, out);
            return;
        }
        case KindElement:
        case KindGroup:
        case KindItem:
        case KindSound:
            // These kinds are handled entirely by the host hook; when the hook is unset, the
            // result stays empty.
            if (rt.host.readMember) rt.host.readMember(rt, object, name, prefix, out);
            return;
        default:
            return;
    }
}

void writeMember(ScriptRuntime& rt, const Value& object, Atom* name, int prefix, const Value& in) {
    // The value is copied once here, and every branch below stores that copy.
    Value value = copyValue(in);
    switch (object.kind()) {
        case KindFunction: {
            auto* f = valueObject<FunctionRecord>(object);
            if (!name || name == nm::scene || name == nm::name || name == nm::owner) return invalidProperty(rt, name);
            f->members.getOrCreate(name) = value;
            return;
        }
        case KindSignal: {
            auto* s = valueObject<SignalRecord>(object);
            if (!name || name == nm::scene || name == nm::name) return invalidProperty(rt, name);
            s->members.getOrCreate(name) = value;
            return;
        }
        case KindClass:
            // Classes take no writes: reserved names or a null name are reported, and any other
            // name is ignored without a report.
            if (!name || name == nm::scene || name == nm::name) invalidProperty(rt, name);
            return;
        case KindBoundMethod:
            // Bound methods behave the same way: only owner, function and a null name are
            // reported.
            if (!name || name == nm::owner || name == nm::function) invalidProperty(rt, name);
            return;
        case KindScene: {
            if (!name) return invalidProperty(rt, name);
            ScriptObject* so = scriptObjectOfScene(rt, object);
            // Scene writes resolve exactly as reads do. An array element slot is requested with
            // the flag true, and nothing is stored if no slot comes back.
            VariableRef ref = rt.resolve(so, prefix < 0 ? PrefixVariable : prefix, name, true);
            if (ref.variable) *ref.variable->slot = value;
            else if (ref.arrayVariable) {
                if (Value* slot = rt.arrayElementSlot(ref.arrayVariable, ref.index, true)) *slot = value;
            }
            return;
        }
        case KindArray: {
            auto* a = valueObject<ArrayRecord>(object);
            if (!name || name == nm::name) return invalidProperty(rt, name);
            if (name == nm::count) {
                // Setting count truncates or grows the array, and negative or non-number values
                // become 0. For example, a count of 5 set to 2 resizes items to 2; growing uses
                // rt.growArray, whose failure is not reported.
                int32_t count = value.isNumber() ? roundToInt(value.number) : 0;
                if (count < 0) count = 0;
                if (count <= a->count()) a->items.resize(static_cast<size_t>(count));
                else rt.growArray(a, count);
                return;
            }
            if (name == nm::matrix_size) {
                int32_t columns = value.isNumber() ? roundToInt(value.number) : 0;
                // Only column counts from 1 to 255 fit the 8-bit field; other values are ignored
                // silently.
                if (columns >= 1 && columns <= 255) a->columns = static_cast<uint8_t>(columns);
                return;
            }
            a->members.getOrCreate(name) = value;
            return;
        }
        case KindInstance: {
            auto* instance = valueObject<InstanceRecord>(object);
            // A field may not take the name class_ or a bound method's name, so reads of those
            // names keep meaning the class and the methods.
            if (!name || name == nm::class_ || methodNamed(instance, name)) return invalidProperty(rt, name);
            instance->fields.getOrCreate(name) = value;
            return;
        }
        case KindVariableRef:
        case KindArrayVariableRef: {
            auto* v = valueObject<Variable>(object);
            // Only value is writable through a reference, and it writes straight into the
            // variable's slot.
            if (name == nm::value) *v->slot = value;
            else invalidProperty(rt, name);
            return;
        }
        case ValueText:
            if (!name || name == nm::len) invalidProperty(rt, name);
            return;
        case KindTask: {
            auto* t = valueObject<Task>(object);
            if (!name) return invalidProperty(rt, name);
            // Prefixed member writes on tasks go to the element layer's hook, like prefixed reads.
            if (prefix >= 0) {
                if (rt.host.writeMember) rt.host.writeMember(rt, object, name, prefix, value);
                return;
            }
            if (name == nm::blocker) {
                // Only empty or a task value is accepted as a blocker; anything else leaves the
                // blocker unchanged without a report.
                if (value.isEmpty() || value.kind() == KindTask) t->blocker = value;
                return;
            }
            if (name == nm::Blocked_low_priority) {
                t->lowPriority = value.isNumber() ? roundToInt(value.number) : 0;
                return;
            }
            if (name == nm::pointer) {
                // A non-text pointer clears the pointer.
                t->pointer = value.isText() ? value.atom : nullptr;
                return;
            }
            if (name == nm::using_object) { t->object = value; return; }
            if (name == nm::handler) {
                // Empty clears the handler; a value that is neither empty nor a function is
                // ignored.
                if (value.isEmpty()) t->handler = nullptr;
                else if (value.kind() == KindFunction) t->handler = valueObject<FunctionRecord>(value);
                return;
            }
            // These names are read-only task properties. Any other name becomes or updates a
            // per-task variable, which readMember returns after the fixed properties.
            if (name == nm::scene || name == nm::name || name == nm::element || name == nm::parent_task ||
                name == nm::sub_tasks || name == nm::is_completed || name == nm::state ||
                name == nm::old_state || name == nm::is_mandatory || name == nm::is_hintable ||
                name == nm::is_hovered || name == nm::target_hint_task)
                return invalidProperty(rt, name);
            t->variables.getOrCreate(name) = value;
            return;
        }
        case KindElement:
        case KindGroup:
        case KindItem:
        case KindSound:
            // Element-like kinds are written only through the host hook, which may receive a null
            // name.
            if (rt.host.writeMember) rt.host.writeMember(rt, object, name, prefix, value);
            return;
        default:
            return;
    }
}

namespace {

// A static member name is returned as it is. A dynamic name evaluates index1, and a non-text
// result gives nullptr, which readMember treats as empty and writeMember reports as an invalid
// property.
Atom* memberName(ScriptRuntime& rt, const OperandNode* node) {
    if (!node->dynamicName) return node->name;
    Value name;
    evaluate(rt, node->index1, name);
    return name.isText() ? name.atom : nullptr;
}

MConfigurationAsset* configFor(ScriptRuntime& rt) { return rt.buildConfig; }

// Returns nullptr when there is no build configuration, when the key is not text, or when no entry
// has that key.
ConfigEntry* configEntry(ScriptRuntime& rt, const OperandNode* node) {
    MConfigurationAsset* config = configFor(rt);
    if (!config) return nullptr;
    Value key;
    evaluate(rt, node->base, key);
    if (!key.isText()) return nullptr;
    // Entries are owned, mutable records of the asset; find() only hands
    // them out as const.
    return const_cast<ConfigEntry*>(config->find(key.atom));
}

}  // namespace

// Dispatches on the operand kind stored in the cell and clears out first, so unknown kinds give
// empty. Operands are evaluated in order: base, then index1, then index2.
void evaluateComposite(ScriptRuntime& rt, const Value& cell, Value& out) {
    const auto* node = valueObject<OperandNode>(cell);
    out = Value();
    switch (cell.kind()) {
        case OperandIndex1:
        case OperandIndex2: {
            Value base, a, b;
            evaluate(rt, node->base, base);
            evaluate(rt, node->index1, a);
            bool two = cell.kind() == OperandIndex2;
            if (two) evaluate(rt, node->index2, b);
            readIndexed(rt, base, a, b, two, out);
            return;
        }
        case OperandMember: {
            Value object;
            evaluate(rt, node->base, object);
            // index1 is evaluated once here rather than through memberName, so a key with side
            // effects runs only once. An element key selects the task's copy for that element, or
            // empty when there is none.
            if (node->dynamicName && object.kind() == KindTask) {
                // A task member given by an element names the task's copy for it.
                Value key;
                evaluate(rt, node->index1, key);
                if (key.kind() == KindElement) {
                    Task* copy = taskCopyFor(*valueObject<Task>(object), key);
                    out = copy ? makeObjectValue(KindTask, copy) : Value();
                } else {
                    readMember(rt, object, key.isText() ? key.atom : nullptr, node->prefix, out);
                }
                return;
            }
            readMember(rt, object, memberName(rt, node), node->prefix, out);
            return;
        }
        case OperandQualified: {
            Value scene;
            evaluate(rt, node->base, scene);
            // Qualified reads use the node's own create flag, both for resolving the name and for
            // fetching an array element slot.
            VariableRef ref = rt.resolve(scriptObjectOfScene(rt, scene), node->prefix, node->name, node->create);
            if (ref.variable) out = copyValue(*ref.variable->slot);
            else if (ref.arrayVariable) {
                if (Value* slot = rt.arrayElementSlot(ref.arrayVariable, ref.index, node->create)) out = copyValue(*slot);
            } else if (ref.isConstant) out = ref.constant;
            return;
        }
        case OperandBuildConfig:
            // The entry's value is copied, so later changes to the entry do not alter the value
            // read here.
            if (ConfigEntry* entry = configEntry(rt, node)) out = copyValue(entry->value);
            return;
        default:
            return;
    }
}

// Mirrors evaluateComposite for assignment, with the same order of evaluation. A member write on a
// task has no element-key path: the key must be text, or writeMember reports an invalid property.
void assignComposite(ScriptRuntime& rt, const Value& cell, const Value& value) {
    const auto* node = valueObject<OperandNode>(cell);
    switch (cell.kind()) {
        case OperandIndex1:
        case OperandIndex2: {
            Value base, a, b;
            evaluate(rt, node->base, base);
            evaluate(rt, node->index1, a);
            bool two = cell.kind() == OperandIndex2;
            if (two) evaluate(rt, node->index2, b);
            writeIndexed(rt, base, a, b, two, value);
            return;
        }
        case OperandMember: {
            Value object;
            evaluate(rt, node->base, object);
            writeMember(rt, object, memberName(rt, node), node->prefix, value);
            return;
        }
        case OperandQualified: {
            Value scene;
            evaluate(rt, node->base, scene);
            // Qualified assignment always resolves with the flag true, whatever the node's create
            // flag holds.
            VariableRef ref = rt.resolve(scriptObjectOfScene(rt, scene), node->prefix, node->name, true);
            if (ref.variable) *ref.variable->slot = copyValue(value);
            else if (ref.arrayVariable) {
                if (Value* slot = rt.arrayElementSlot(ref.arrayVariable, ref.index, true)) *slot = copyValue(value);
            }
            return;
        }
        case OperandBuildConfig:
            // Configuration readers only know empty, numbers and texts.
            if (ConfigEntry* entry = configEntry(rt, node))
                if (value.isEmpty() || value.isNumber() || value.isText()) entry->value = copyValue(value);
            return;
        default:
            return;
    }
}

}  // namespace mengine
