/*
 * Turns the compiled statement lists of a script object into runtime records, checks them and runs
 * their init blocks, in three passes that share the object's variable tables. declare walks the
 * top-level list and the bodies of task, action and class statements, giving bodies to function,
 * task, class and signal records and adding handlers, time events and tick entries. link then
 * reports names that no declaration gave a body and clears their slots, so it only makes sense
 * after declare. runInitPass runs each init block, once per task copy where declare or
 * makeRunTimeTaskCopy made copies.
 */
#include "script/declarations.h"

#include <cstring>
#include <string>

#include "core/assets/config.h"
#include "core/base/numbers.h"
#include "platform/log.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/tasks.h"

namespace mengine {

namespace {

// Where the statement being declared sits: task is set inside a task, action or task copy body,
// cls inside a class body, and both are null at top level. Only one is ever set, because nested
// tasks, classes in tasks and tasks in classes are refused.
struct DeclareContext {
    ScriptObject* so = nullptr;
    Task* task = nullptr;
    ClassRecord* cls = nullptr;
};

// Evaluates declaration operands with the script object current and a
// scratch frame, so locals written in a declaration read as empty.
struct DeclareScope {
    // guard is built first as the only member, so the context it saves is restored when the scope
    // ends. The scratch frame is cleared so locals read as empty; if the stack cannot be reserved
    // the frame has size 0 instead.
    DeclareScope(ScriptRuntime& rt, ScriptObject* so) : guard(rt) {
        enterScriptObject(rt, so);
        if (Value* scratch = reserveStack(rt, kMaxLocals)) {
            for (int i = 0; i < kMaxLocals; ++i) scratch[i] = Value();
            rt.context.frameBase = static_cast<uint32_t>(scratch - rt.stack.get());
            rt.context.frameSize = kMaxLocals;
        } else {
            rt.context.frameSize = 0;
        }
    }
    ContextGuard guard;
};

// An operand index at or past givenCount gives an empty value, so optional operands such as a
// task's pointer or collection need no count checks.
Value operandValue(ScriptRuntime& rt, const Instruction* ins, int i) {
    Value out;
    if (i < ins->givenCount) evaluate(rt, operandsOf(ins)[i], out);
    return out;
}

// Null when the instruction has no block; callers check this before walking a body.
const FrameBlock* frameOf(const Instruction* ins) {
    return ins->hasBlock ? objectOfKind<FrameBlock>(blockCellOf(ins), OperandFrameBlock) : nullptr;
}

// Gives an empty string for a null or unnamed object, so messages can print it directly.
const char* sceneNameOf(const ScriptObject* so) { return so && so->name ? so->name->text : ""; }

std::string printed(ScriptRuntime& rt, const Value& v) { return printValue(rt, v); }

// Builds prefix + owner + separator + name and interns it permanently; for example '@', "walk",
// "." and "go" give "@walk.go".
Atom* composedName(char prefix, const Atom* owner, const char* separator, const Atom* name) {
    std::string text(1, prefix);
    text.append(owner->text, static_cast<size_t>(owner->length));
    text += separator;
    text.append(name->text, static_cast<size_t>(name->length));
    return atoms().internPermanent(text);
}

// Declared ahead because task and class bodies are declared recursively.
void declareList(ScriptRuntime& rt, const Block* list, DeclareContext& ctx);

// Turns the record into a script function whose body is the statement's frame block. Operand 0 is
// the name, so `fun f a b` with givenCount 3 declares 2 parameters; a statement with no operands
// gets 0.
void defineFunction(ScriptRuntime& rt, FunctionRecord* f, const Instruction* ins) {
    f->kindByte = FunctionScript;
    f->native = CommandBody();
    f->opcode = 0;
    f->body = const_cast<FrameBlock*>(frameOf(ins));
    f->declaredCount = static_cast<uint8_t>(ins->givenCount > 0 ? ins->givenCount - 1 : 0);
}

// A function value named by a `fun` declaration gets its body.
void defineExisting(ScriptRuntime& rt, FunctionRecord* f, const Instruction* ins) {
    // Only a record that is already a script function counts as a duplicate; any other kind byte
    // is replaced.
    if (f->kindByte == FunctionScript) {
        scriptError(rt, "duplicate function in script %s -> %s", sceneNameOf(f->owner), f->name->text);
        return;
    }
    defineFunction(rt, f, ins);
}

// Gives an owner object a sub-function stored under its own name.
void addSubFunction(ScriptRuntime& rt, const Value& owner, Atom* name, const Instruction* ins, DeclareContext& ctx) {
    char prefix = 0;
    Atom* ownerName = nullptr;
    if (auto* task = objectOfKind<Task>(owner, KindTask)) {
        prefix = '@';
        ownerName = task->name;
    } else if (owner.kind() == KindElement || owner.kind() == KindGroup || owner.kind() == KindItem) {
        prefix = owner.kind() == KindElement ? '$' : owner.kind() == KindGroup ? '~' : '^';
        ownerName = rt.host.objectName ? rt.host.objectName(owner) : nullptr;
    }
    if (!prefix || !ownerName) {
        scriptError(rt, "invalid owner of sub-function");
        return;
    }
    FunctionRecord* f = rt.newFunction(composedName(prefix, ownerName, ".", name), ctx.so);
    f->shortName = name;
    f->ownerObject = owner;
    defineFunction(rt, f, ins);
    Value fn = makeObjectValue(KindFunction, f);
    // Task sub-functions go into the task's own variables; other owners need the host's
    // writeMember, and without it the record is made but stored nowhere.
    if (auto* task = objectOfKind<Task>(owner, KindTask)) {
        task->variables.getOrCreate(name) = fn;
    } else if (rt.host.writeMember) {
        rt.host.writeMember(rt, owner, name, PrefixFunction, fn);
    }
}

// Handles three name forms: an owner.name member operand, an operand that already evaluates to a
// function record, and a plain text name.
void declareFun(ScriptRuntime& rt, const Instruction* ins, DeclareContext& ctx) {
    const Value& cell = operandsOf(ins)[0];
    if (cell.kind() == OperandMember) {
        const auto* node = valueObject<OperandNode>(cell);
        // A member name must be a fixed word with no prefix; a computed or prefixed name cannot
        // form the composed record name.
        if (node->dynamicName || node->prefix >= 0 || !node->name) {
            scriptError(rt, "invalid sub-function name");
            return;
        }
        if (ctx.cls) {
            scriptError(rt, "sub-functions inside classes are not supported!");
            return;
        }
        // Inside a task the only owner allowed is the task itself, written with an empty base as
        // ".name".
        if (ctx.task) {
            if (!node->base.isEmpty()) {
                scriptError(rt, "sub-function inside task should be named .function-name");
                return;
            }
            addSubFunction(rt, makeObjectValue(KindTask, ctx.task), node->name, ins, ctx);
            return;
        }
        Value owner;
        evaluate(rt, node->base, owner);
        // An array owner gives every item its own sub-function built from the same statement.
        if (auto* array = objectOfKind<ArrayRecord>(owner, KindArray)) {
            for (int32_t i = 0; i < array->count(); ++i) addSubFunction(rt, array->at(i), node->name, ins, ctx);
            return;
        }
        addSubFunction(rt, owner, node->name, ins, ctx);
        return;
    }
    Value name = operandValue(rt, ins, 0);
    if (auto* f = objectOfKind<FunctionRecord>(name, KindFunction)) {
        defineExisting(rt, f, ins);
        return;
    }
    if (!name.isText() || name.atom->length == 0) {
        scriptError(rt, "invalid function declaration");
        return;
    }
    if (ctx.task) {
        scriptError(rt, "functions inside tasks are not supported");
        return;
    }
    // In a class the function becomes a method named '-' + class + "." + name and is added to the
    // class's methods.
    if (ctx.cls) {
        FunctionRecord* f = rt.newFunction(composedName('-', ctx.cls->name, ".", name.atom), ctx.so);
        f->shortName = name.atom;
        f->ownerObject = makeObjectValue(KindClass, ctx.cls);
        defineFunction(rt, f, ins);
        ctx.cls->methods.push_back(f);
        return;
    }
    // At top level the name is resolved in the function table, possibly as an array element. Only
    // a slot that already holds a function record is accepted; any other content, empty included,
    // is reported with its printed value.
    VariableRef ref = rt.resolve(ctx.so, PrefixFunction, name.atom, true);
    Value* slot = ref.variable ? ref.variable->slot
                               : ref.arrayVariable ? rt.arrayElementSlot(ref.arrayVariable, ref.index, true) : nullptr;
    if (!slot) {
        scriptError(rt, "invalid function %s", name.atom->text);
        return;
    }
    if (auto* f = objectOfKind<FunctionRecord>(*slot, KindFunction)) {
        defineExisting(rt, f, ins);
        return;
    }
    scriptError(rt, "invalid function %s, already defined as %s", name.atom->text, printed(rt, *slot).c_str());
}

// The task a task/action declaration names (created for a bare word).
Task* taskOfDeclaration(ScriptRuntime& rt, const Instruction* ins, ScriptObject* so, bool report) {
    Value name = operandValue(rt, ins, 0);
    if (auto* t = objectOfKind<Task>(name, KindTask)) return t;
    if (!name.isText() || name.atom->length == 0) {
        if (report) scriptError(rt, "invalid task declaration");
        return nullptr;
    }
    VariableRef ref = rt.resolve(so, PrefixTask, name.atom, true);
    Value* slot = ref.variable ? ref.variable->slot
                               : ref.arrayVariable ? rt.arrayElementSlot(ref.arrayVariable, ref.index, true) : nullptr;
    if (!slot) {
        if (report) scriptError(rt, "invalid task %s", name.atom->text);
        return nullptr;
    }
    if (auto* t = objectOfKind<Task>(*slot, KindTask)) return t;
    if (report)
        scriptError(rt, "invalid task %s, already defined as %s", name.atom->text, printed(rt, *slot).c_str());
    return nullptr;
}

// False when the host gives no objectOwner, so every element then counts as foreign.
bool elementBelongsTo(ScriptRuntime& rt, const Value& element, ScriptObject* so) {
    return rt.host.objectOwner && rt.host.objectOwner(element) == so;
}

// Prints "?" for an element the host cannot name.
void reportForeignElement(ScriptRuntime& rt, ScriptObject* so, Task* task, const Value& element) {
    ScriptObject* owner = rt.host.objectOwner ? rt.host.objectOwner(element) : nullptr;
    Atom* name = rt.host.objectName ? rt.host.objectName(element) : nullptr;
    scriptError(rt, "invalid element in script %s, task %s - scene %s, element %s", sceneNameOf(so),
                task->name->text, sceneNameOf(owner), name ? name->text : "?");
}

// A per-element copy of a task, named "task$element".
Task* makeTaskCopy(ScriptRuntime& rt, Task* base, const Value& element) {
    Atom* elementName = rt.host.objectName ? rt.host.objectName(element) : nullptr;
    if (!elementName) return nullptr;
    std::string name(base->name->text, static_cast<size_t>(base->name->length));
    name += '$';
    name.append(elementName->text, static_cast<size_t>(elementName->length));
    Task* copy = rt.newTask(atoms().internPermanent(name), base->owner);
    copy->declaration = base->declaration;
    copy->hasBody = true;
    copy->mandatory = base->mandatory;
    copy->object = base->object;
    copy->clickType = base->clickType;
    copy->pointer = base->pointer;
    copy->base = base;
    copy->element = element;
    // The copies array "@name[]" is looked up or created in the owner's variables once and kept in
    // base->copies.
    if (!base->copies) {
        std::string arrayName = "@";
        arrayName.append(base->name->text, static_cast<size_t>(base->name->length));
        arrayName += "[]";
        VariableRef ref = rt.resolve(base->owner, PrefixVariable, atoms().internPermanent(arrayName), true);
        base->copies = ref.variable ? objectOfKind<ArrayRecord>(*ref.variable->slot, KindArray) : nullptr;
        if (!base->copies) base->copies = rt.newArray(atoms().internPermanent(arrayName), base->owner, PrefixVariable);
    }
    // Past kMaxArrayElements the copy is still returned but is not listed, so init passes that
    // walk copies will not reach it.
    if (base->copies->count() < kMaxArrayElements) base->copies->items.push_back(makeObjectValue(KindTask, copy));
    return copy;
}

// Operand 0 names the task, 1 its pointer text, 2 the elements it applies to and 3 its object.
// OpTask marks it mandatory, OpAction does not.
void declareTask(ScriptRuntime& rt, const Instruction* ins, DeclareContext& ctx) {
    if (ctx.task) {
        scriptError(rt, "nested tasks are not supported!");
        return;
    }
    if (ctx.cls) {
        scriptError(rt, "tasks inside classes are not supported!");
        return;
    }
    Task* task = taskOfDeclaration(rt, ins, ctx.so, true);
    if (!task) return;
    // hasBody marks a declared task, so a second statement with the same name is refused here and
    // link can spot tasks never declared.
    if (task->hasBody) {
        scriptError(rt, "duplicate task in script %s -> %s", sceneNameOf(ctx.so), task->name->text);
        return;
    }
    task->hasBody = true;
    task->declaration = ins;
    task->mandatory = ins->opcode == OpTask;
    Value pointer = operandValue(rt, ins, 1);
    // An earlier pointer is kept. A non-text pointer is only reported when at least three operands
    // were given.
    if (pointer.isText() && pointer.atom->length > 0) {
        if (!task->pointer) task->pointer = pointer.atom;
    } else if (ins->givenCount >= 3 && !pointer.isEmpty()) {
        scriptError(rt, "invalid task pointer in script %s, task %s", sceneNameOf(ctx.so), task->name->text);
    }
    task->object = operandValue(rt, ins, 3);

    // Collects elements from an array (only its element items), a group (through the host's
    // groupMembers) or a single element.
    std::vector<Value> elements;
    Value collection = operandValue(rt, ins, 2);
    if (auto* array = objectOfKind<ArrayRecord>(collection, KindArray)) {
        for (int32_t i = 0; i < array->count(); ++i)
            if (array->at(i).kind() == KindElement) elements.push_back(array->at(i));
    } else if (collection.kind() == KindGroup) {
        if (rt.host.groupMembers) rt.host.groupMembers(collection, elements);
    } else if (collection.kind() == KindElement) {
        elements.push_back(collection);
    }
    // One tick entry is added for the base task, even when every element turns out to be foreign;
    // copies get no tick entry here.
    ctx.so->tickEntries.push_back(TickEntry{task, nullptr});
    const FrameBlock* body = frameOf(ins);
    // A single owned element is bound to the task itself. Several make one copy each, and the body
    // is declared once per copy before being declared for the base, so three owned elements
    // declare the body four times.
    if (elements.size() == 1) {
        if (elementBelongsTo(rt, elements[0], ctx.so)) task->element = elements[0];
        else reportForeignElement(rt, ctx.so, task, elements[0]);
    } else if (elements.size() > 1) {
        for (const Value& e : elements) {
            if (!elementBelongsTo(rt, e, ctx.so)) {
                reportForeignElement(rt, ctx.so, task, e);
                continue;
            }
            if (Task* copy = makeTaskCopy(rt, task, e)) {
                DeclareContext inner{ctx.so, copy, nullptr};
                if (body) declareList(rt, body, inner);
            }
        }
    }
    DeclareContext inner{ctx.so, task, nullptr};
    if (body) declareList(rt, body, inner);
}

// True when the block takes the task's own element (or `#$`).
bool takesOwnElement(ScriptRuntime& rt, const Block* block, Task* task) {
    for (const Instruction* i = rt.code.at(block->head); i; i = rt.code.at(i->next)) {
        if (i->opcode == OpTake && i->givenCount > 0) {
            const Value& cell = operandsOf(i)[0];
            if (cell.kind() == OperandVariable) {
                Variable* v = valueObject<Variable>(cell);
                if (v->slot == &rt.context.element) return true;
                if (!task->element.isEmpty() && v->slot->kind() == KindElement &&
                    v->slot->pointer == task->element.pointer)
                    return true;
            }
        }
        if (i->hasBlock) {
            const Value& bc = blockCellOf(i);
            if ((bc.kind() == OperandSubBlock || bc.kind() == OperandFrameBlock) &&
                takesOwnElement(rt, valueObject<Block>(bc), task))
                return true;
        }
    }
    return false;
}

// A task or action may have one do block; it becomes a function "@task." + handler name with the
// task as owner.
void declareDo(ScriptRuntime& rt, const Instruction* ins, DeclareContext& ctx) {
    Task* task = ctx.task;
    if (!task) {
        scriptError(rt, "command 'do' cannot be used outside task/action block!");
        return;
    }
    if (task->handler) {
        scriptError(rt, "duplicate command 'do' inside task/action block!");
        return;
    }
    // The optional operands must be "on" and then one of click, press, release or drag, which
    // becomes the task's click type.
    if (ins->givenCount >= 1) {
        Value on = operandValue(rt, ins, 0);
        if (!isTextAtom(on, nm::on)) {
            scriptError(rt, "invalid parameter - expected 'on'");
            return;
        }
        if (ins->givenCount < 2) {
            scriptError(rt, "expected click type after 'on' (click, press, release)");
            return;
        }
        Value type = operandValue(rt, ins, 1);
        if (!type.isText() || (type.atom != nm::click && type.atom != nm::press && type.atom != nm::release &&
                               type.atom != nm::drag)) {
            scriptError(rt, "invalid click type (click, press, release, drag)");
            return;
        }
        task->clickType = type.atom;
    }
    FunctionRecord* handler = rt.newFunction(composedName('@', task->name, ".", nm::handler), ctx.so);
    handler->shortName = nm::handler;
    handler->ownerObject = makeObjectValue(KindTask, task);
    defineFunction(rt, handler, ins);
    // Reset to 0 because do's operands are "on" and the click type, not parameters.
    handler->declaredCount = 0;
    task->handler = handler;
    const FrameBlock* body = frameOf(ins);
    // An empty or missing body marks the task with Is_empty_task = 1.
    if (!body || body->head.isEnd()) task->variables.getOrCreate(nm::Is_empty_task) = Value::makeNumber(1);
    // Taking the own element forces the click type to press, overriding any "on" type, and, when
    // the task has an element, stores the task in that element's Take_task member.
    if (body && takesOwnElement(rt, body, task)) {
        task->clickType = nm::press;
        if (rt.host.writeMember && !task->element.isEmpty())
            rt.host.writeMember(rt, task->element, nm::Take_task, -1, makeObjectValue(KindTask, task));
    }
}

// Operand 0 must evaluate to a signal record; an optional operand 1 must be the word "if". The
// handler keeps the statement and the enclosing task, which is null outside task bodies.
void declareOn(ScriptRuntime& rt, const Instruction* ins, DeclareContext& ctx) {
    Value target = operandValue(rt, ins, 0);
    auto* signal = objectOfKind<SignalRecord>(target, KindSignal);
    if (!signal) {
        scriptError(rt, "invalid signal, already defined as %s", printed(rt, target).c_str());
        return;
    }
    if (ins->givenCount >= 2 && !isTextAtom(operandsOf(ins)[1], nm::if_)) {
        scriptError(rt, "missing 'if' after signal name");
        return;
    }
    signal->handlers.push_back(SignalHandler{ins, ctx.task});
}

// The element must belong to this script object. The seconds operand goes through numberOr0 before
// becoming ticks, and the frame block, possibly null, is kept with the event.
void declareWhen(ScriptRuntime& rt, const Instruction* ins, DeclareContext& ctx) {
    Value element = operandValue(rt, ins, 0);
    if (element.kind() != KindElement) {
        scriptError(rt, "invalid element!");
        return;
    }
    if (!elementBelongsTo(rt, element, ctx.so)) {
        scriptError(rt, "invalid element scene!");
        return;
    }
    Value seconds = operandValue(rt, ins, 1);
    TimeEvent event;
    event.element = element;
    event.time = secondsToTicks(numberOr0(seconds));
    event.block = const_cast<FrameBlock*>(frameOf(ins));
    ctx.so->timeEvents.push_back(event);
}

// Follows the same resolution as tasks, with defined playing the part of hasBody. The body is
// declared with the class as context, so fun makes methods, init sets the constructor and always
// is ignored.
void declareClass(ScriptRuntime& rt, const Instruction* ins, DeclareContext& ctx) {
    if (ctx.cls) {
        scriptError(rt, "nested classes are not supported!");
        return;
    }
    if (ctx.task) {
        scriptError(rt, "classes inside tasks are not supported!");
        return;
    }
    Value name = operandValue(rt, ins, 0);
    ClassRecord* cls = objectOfKind<ClassRecord>(name, KindClass);
    if (!cls) {
        if (!name.isText() || name.atom->length == 0) {
            scriptError(rt, "invalid Class declaration");
            return;
        }
        VariableRef ref = rt.resolve(ctx.so, PrefixClass, name.atom, true);
        Value* slot = ref.variable ? ref.variable->slot
                                   : ref.arrayVariable ? rt.arrayElementSlot(ref.arrayVariable, ref.index, true)
                                                       : nullptr;
        if (!slot) {
            scriptError(rt, "invalid class %s", name.atom->text);
            return;
        }
        cls = objectOfKind<ClassRecord>(*slot, KindClass);
        if (!cls) {
            scriptError(rt, "invalid class %s, already defined as %s", name.atom->text, printed(rt, *slot).c_str());
            return;
        }
    }
    if (cls->defined) {
        scriptError(rt, "duplicate class in script %s -> %s)", sceneNameOf(ctx.so), cls->name->text);
        return;
    }
    cls->defined = true;
    cls->declaration = ins;
    DeclareContext inner{ctx.so, nullptr, cls};
    if (const FrameBlock* body = frameOf(ins)) declareList(rt, body, inner);
}

// Walks only the given list; statements other than the declaration opcodes are skipped and their
// blocks are not entered.
void declareList(ScriptRuntime& rt, const Block* list, DeclareContext& ctx) {
    for (const Instruction* ins = rt.code.at(list->head); ins; ins = rt.code.at(ins->next)) {
        rt.currentInstruction = ins;
        switch (ins->opcode) {
            case OpFun:
                declareFun(rt, ins, ctx);
                break;
            case OpTask:
            case OpAction:
                declareTask(rt, ins, ctx);
                break;
            case OpDo:
                declareDo(rt, ins, ctx);
                break;
            case OpOn:
                declareOn(rt, ins, ctx);
                break;
            case OpWhen:
                declareWhen(rt, ins, ctx);
                break;
            // Outside a class init is left for runInitPass; inside one the first init is the
            // constructor and a second is reported.
            case OpInit:
                if (ctx.cls) {
                    if (ctx.cls->constructor) scriptError(rt, "duplicate command 'init' inside class block!");
                    else ctx.cls->constructor = const_cast<FrameBlock*>(frameOf(ins));
                }
                break;
            case OpAlways:
                // always is refused in a task, ignored in a class, and at top level becomes a tick
                // entry with no task.
                if (ctx.task) scriptError(rt, "command 'always' cannot be used inside task/action block!");
                else if (!ctx.cls) ctx.so->tickEntries.push_back(TickEntry{nullptr, const_cast<FrameBlock*>(frameOf(ins))});
                break;
            case OpClass:
                declareClass(rt, ins, ctx);
                break;
            default:
                break;
        }
    }
}

}  // namespace

// Returns the existing copy for the element when there is one, and null when the copies array is
// already full, so each copy made here is listed. The body is declared for the copy with the owner
// object current; unlike declare-time copies it gets no tick entry and is marked runTimeCopy.
Task* makeRunTimeTaskCopy(ScriptRuntime& rt, Task* base, const Value& element) {
    if (!base || !base->owner || element.kind() != KindElement) return nullptr;
    if (Task* existing = taskCopyFor(*base, element)) return existing;
    if (base->copies && base->copies->count() >= kMaxArrayElements) return nullptr;
    DeclareScope scope(rt, base->owner);
    if (!elementBelongsTo(rt, element, base->owner)) {
        reportForeignElement(rt, base->owner, base, element);
        return nullptr;
    }
    Task* copy = makeTaskCopy(rt, base, element);
    if (!copy) return nullptr;
    copy->runTimeCopy = true;
    if (const FrameBlock* body = base->declaration ? frameOf(base->declaration) : nullptr) {
        DeclareContext inner{base->owner, copy, nullptr};
        declareList(rt, body, inner);
    }
    return copy;
}

// Entry point of the declaration pass; the scope keeps the script object current and locals empty
// for all operands evaluated below.
void declare(ScriptRuntime& rt, ScriptObject* so) {
    DeclareScope scope(rt, so);
    DeclareContext ctx;
    ctx.so = so;
    declareList(rt, &so->topLevel, ctx);
}

namespace {

// Signals that count as defined without handlers in link.
bool isEngineSignal(const Atom* name) {
    return name == nm::open || name == nm::opened || name == nm::close || name == nm::closed ||
           name == nm::check_localization || name == nm::load;
}

// True for names ending in "[]", e.g. "items[]" with length 7.
bool hasArraySuffix(const Atom* a) {
    return a->length >= 2 && a->text[a->length - 2] == '[' && a->text[a->length - 1] == ']';
}

// A scene that says it is not saved (Is_serializable a number not above
// 0.5) should keep no lower-case `#` variables: saves would lose them.
void reportNonSerializableVariables(ScriptRuntime& rt, ScriptObject* so, const char* scene) {
    // Global objects are skipped, and a build config value of 0 turns the check off; it is on when
    // the key is absent.
    if (so->isGlobal) return;
    if (rt.buildConfig && rt.buildConfig->getInt("BuildReportNonSerializableVariables", 1) == 0) return;
    Variable* flag = rt.findVariable(so, PrefixVariable, nm::Is_serializable);
    // Only a numeric Is_serializable of at most 0.5 triggers the check: 0 reports, 1 does not, and
    // a missing or non-number flag does not.
    if (!flag || !flag->slot->isNumber() || flag->slot->number > 0.5) return;
    for (Variable* v : so->tables[PrefixVariable].order) {
        const char first = v->name->length > 0 ? v->name->text[0] : '\0';
        // Only names starting with a lower-case letter or '_' are reported, and array variables
        // are left out.
        if (!((first >= 'a' && first <= 'z') || first == '_') || hasArraySuffix(v->name)) continue;
        report(LogError, "Script", "global variable in non-serializable scene - #%s:%s", scene, v->name->text);
    }
}

// "<kind> not defined: scene:name", followed by the script and line that
// first named it when a statement did.
void reportUndefined(ScriptRuntime& rt, const char* kind, const char* scene, Atom* name, const SourcePlace& use) {
    if (use.line > 0)
        report(LogError, "Script", "%s not defined: %s:%s (script %s, line %u)", kind, scene, name->text,
               rt.sourceName(use.source), use.line);
    else
        report(LogError, "Script", "%s not defined: %s:%s", kind, scene, name->text);
}

}  // namespace

// Reports names used both as "x" and "x[]" in one prefix table, then each referenced name that
// declare gave no body. find does not intern, so a plain name never interned cannot be in a table.
void link(ScriptRuntime& rt, ScriptObject* so) {
    const char* scene = sceneNameOf(so);
    for (int p = 0; p < kPrefixCount; ++p) {
        for (Variable* v : so->tables[p].order) {
            if (!hasArraySuffix(v->name)) continue;
            Atom* plain = atoms().find(std::string_view(v->name->text, static_cast<size_t>(v->name->length - 2)));
            if (plain && so->tables[p].find(plain))
                report(LogError, "Script", "variable %c%s used both as normal and array variable", kPrefixChars[p],
                       plain->text);
        }
    }
    reportNonSerializableVariables(rt, so, scene);
    for (Variable* v : so->tables[PrefixFunction].order) {
        auto* f = objectOfKind<FunctionRecord>(*v->slot, KindFunction);
        // Undefined functions are only reported when referenced, and on_close is exempt. Each
        // reported slot is cleared to an empty value so later reads of the name find nothing.
        if (f && f->referenced && f->kindByte == FunctionUndefined && v->name != nm::on_close) {
            // A bare name belongs to the interface scene whichever script
            // used it: the place of the first use points the author to it.
            reportUndefined(rt, "function", scene, v->name, f->firstUse);
            *v->slot = Value();
        }
    }
    for (Variable* v : so->tables[PrefixTask].order) {
        auto* t = objectOfKind<Task>(*v->slot, KindTask);
        if (t && !t->hasBody) {
            reportUndefined(rt, "task", scene, v->name, t->firstUse);
            *v->slot = Value();
        }
    }
    for (Variable* v : so->tables[PrefixSignal].order) {
        auto* s = objectOfKind<SignalRecord>(*v->slot, KindSignal);
        if (s && s->handlers.empty() && !isEngineSignal(v->name)) {
            reportUndefined(rt, "signal", scene, v->name, s->firstUse);
            *v->slot = Value();
        }
    }
    for (Variable* v : so->tables[PrefixClass].order) {
        auto* c = objectOfKind<ClassRecord>(*v->slot, KindClass);
        if (c && !c->defined) {
            reportUndefined(rt, "class", scene, v->name, c->firstUse);
            *v->slot = Value();
        }
    }
}

namespace {

void runInitsOf(ScriptRuntime& rt, const Block* list, const Value& task, const Value& element, bool inTask);

// The task is resolved silently inside a scope that ends before any init runs, so the inits run in
// the caller's context rather than the scratch frame.
void runTaskInits(ScriptRuntime& rt, const Instruction* ins, ScriptObject* so) {
    Task* task = nullptr;
    {
        DeclareScope scope(rt, so);
        task = taskOfDeclaration(rt, ins, so, false);
    }
    const FrameBlock* body = frameOf(ins);
    if (!task || !body) return;
    // When copies exist the inits run once per copy, with the copy as task and its element, and
    // not for the base.
    if (task->copies && task->copies->count() > 0) {
        for (int32_t i = 0; i < task->copies->count(); ++i)
            if (auto* copy = objectOfKind<Task>(task->copies->at(i), KindTask))
                runInitsOf(rt, body, task->copies->at(i), copy->element, true);
        return;
    }
    runInitsOf(rt, body, makeObjectValue(KindTask, task), task->element, true);
}

// Stops as soon as the abort flag is set. Each init runs under its own guard with task and element
// set; only at top level are task and action bodies followed, and class bodies are never entered.
void runInitsOf(ScriptRuntime& rt, const Block* list, const Value& task, const Value& element, bool inTask) {
    for (const Instruction* ins = rt.code.at(list->head); ins && !(rt.flags & kFlagAbort); ins = rt.code.at(ins->next)) {
        if (ins->opcode == OpInit) {
            ContextGuard guard(rt);
            rt.context.task = task;
            rt.context.element = element;
            rt.currentInstruction = ins;
            runFrame(rt, frameOf(ins), nullptr, 0);
        } else if (!inTask && (ins->opcode == OpTask || ins->opcode == OpAction)) {
            runTaskInits(rt, ins, rt.context.scriptObject);
        }
    }
}

}  // namespace

// Runs the object's top-level init blocks with no task or element, then each task's inits, with
// the object current for the whole pass.
void runInitPass(ScriptRuntime& rt, ScriptObject* so) {
    ContextGuard guard(rt);
    enterScriptObject(rt, so);
    runInitsOf(rt, &so->topLevel, Value(), Value(), false);
}

}  // namespace mengine
