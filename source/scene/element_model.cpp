/*
 * Joins elements, groups and sounds to the script host. installElementModel replaces each host
 * hook with a lambda that handles these kinds and passes any other value to the hook that was
 * there before, so earlier hooks keep working. Member access on elements goes through
 * readElementMember and writeElementMember. These send the element and group prefixes to objects
 * named in the scene, the function prefix to the property list, and every other name to the
 * property functions. The lambdas capture the registry by pointer, and the element commands are
 * installed last.
 */
#include "scene/element_model.h"

#include <string>

#include "scene/dynamic_elements.h"
#include "scene/element_commands.h"
#include "scene/element_properties.h"
#include "scene/scene_elements.h"
#include "script/code.h"
#include "script/collector.h"
#include "script/script_api.h"

namespace mengine {

namespace {

void invalidProperty(ScriptRuntime& rt, const Atom* name) {
    // A null name is reported as "?".
    if (name)
        scriptError(rt, "invalid property %s", name->text);
    else
        scriptError(rt, "invalid property ?");
}

// The running command's first operand: the interpreter reads it before the
// command writes it, so a property about to be made there is no fault.
bool isDestinationOperand(const ScriptRuntime& rt, const Atom* member) {
    // Only a member operand with a fixed name equal to member matches; dynamic names and
    // instructions without operands never do.
    const Instruction* ins = rt.currentInstruction;
    if (!ins || ins->operandCount == 0) return false;
    const Value& cell = operandsOf(ins)[0];
    if (cell.kind() != OperandMember) return false;
    const auto* node = valueObject<OperandNode>(cell);
    return !node->dynamicName && node->name == member;
}

// The element or group named "%s$%s" (owner, member) in the owner's scene.
Value prefixedObject(ScriptRuntime& rt, const Element& e, const Atom* member, int prefix) {
    // For an owner named "door" and member "knob" the lookup name is "door$knob".
    if (!e.scene || !e.scene->script || !e.name) return Value();
    std::string name(e.name->view());
    name += '$';
    name += member->view();
    // find, not intern: a name never seen yields an empty value without creating an atom.
    Atom* atom = atoms().find(name);
    if (!atom) return Value();
    // Reading only: a numbered name may sit in its array, nothing is made.
    VariableRef ref = rt.resolve(e.scene->script, prefix, atom, false);
    const Value* slot = nullptr;
    if (ref.variable) slot = ref.variable->slot;
    else if (ref.arrayVariable) slot = rt.arrayElementSlot(ref.arrayVariable, ref.index, false);
    const uint32_t kind = prefix == PrefixElement ? KindElement : KindGroup;
    // The slot must hold the kind the prefix asks for; anything else, or an empty slot, reads as
    // empty.
    return slot && slot->kind() == kind ? copyValue(*slot) : Value();
}

// Only elements, groups and sounds have names and owners here; other kinds yield null so the
// chained hook is asked.
Atom* nameOf(const Value& v) {
    switch (v.kind()) {
        case KindElement: return valueObject<Element>(v)->name;
        case KindGroup: return valueObject<ElementGroup>(v)->name;
        case KindSound: return valueObject<SceneSound>(v)->name;
        default: return nullptr;
    }
}

ScriptObject* scriptOf(const Scene* s) { return s ? s->script : nullptr; }

ScriptObject* ownerOf(const Value& v) {
    switch (v.kind()) {
        case KindElement: return scriptOf(valueObject<Element>(v)->scene);
        case KindGroup: return scriptOf(valueObject<ElementGroup>(v)->scene);
        case KindSound: return scriptOf(valueObject<SceneSound>(v)->scene);
        default: return nullptr;
    }
}

}  // namespace

void readElementMember(ScriptRuntime& rt, SceneRegistry& registry, Element& e, Atom* member, int prefix, Value& out) {
    // out is cleared first, so every error path leaves an empty value.
    out = Value();
    if (!member) return invalidProperty(rt, member);
    if (prefix == PrefixElement || prefix == PrefixGroup) {
        out = prefixedObject(rt, e, member, prefix);
        return;
    }
    if (prefix == PrefixFunction) {
        // Sub-functions live in the property list, beside the built-in names.
        if (const Value* f = e.property(member)) out = copyValue(*f);
        return;
    }
    // An unknown name is an error unless it is the destination the running instruction is about to
    // write.
    if (!readElementProperty(registry, e, member, out) && !isDestinationOperand(rt, member))
        invalidProperty(rt, member);
}

void writeElementMember(ScriptRuntime& rt, SceneRegistry& registry, Element& e, Atom* member, int prefix,
                        const Value& in) {
    // Element and group prefixes are read-only, as is a missing name.
    if (!member || prefix == PrefixElement || prefix == PrefixGroup) return invalidProperty(rt, member);
    if (prefix == PrefixFunction) {
        // Sub-functions of an element live in its property list.
        e.properties.getOrCreate(member) = in;
        return;
    }
    if (!writeElementProperty(registry, e, member, in)) invalidProperty(rt, member);
}

void installElementModel(SceneRegistry& registry, ScriptRuntime& rt) {
    ScriptHost& host = rt.host;
    SceneRegistry* r = &registry;

    // Each hook captures the previous one and falls back to it for kinds this model does not
    // handle.
    host.objectName = [previous = host.objectName](const Value& v) -> Atom* {
        if (Atom* name = nameOf(v)) return name;
        return previous ? previous(v) : nullptr;
    };
    host.objectOwner = [previous = host.objectOwner](const Value& v) -> ScriptObject* {
        if (ScriptObject* so = ownerOf(v)) return so;
        return previous ? previous(v) : nullptr;
    };
    host.readMember = [r, previous = host.readMember](ScriptRuntime& rt, const Value& object, Atom* member,
                                                       int prefix, Value& out) -> bool {
        switch (object.kind()) {
            case KindElement:
                // Elements return true even after an invalid property, since readElementMember has
                // already reported it.
                readElementMember(rt, *r, *valueObject<Element>(object), member, prefix, out);
                return true;
            case KindGroup:
                // The comma expression reports the error and then returns false.
                if (!member) return invalidProperty(rt, member), false;
                readGroupProperty(*r, *valueObject<ElementGroup>(object), member, out);
                return true;
            case KindSound:
                if (!member) return invalidProperty(rt, member), false;
                readSoundProperty(*r, *valueObject<SceneSound>(object), member, out);
                return true;
            default:
                return previous ? previous(rt, object, member, prefix, out) : false;
        }
    };
    host.writeMember = [r, previous = host.writeMember](ScriptRuntime& rt, const Value& object, Atom* member,
                                                         int prefix, const Value& in) -> bool {
        switch (object.kind()) {
            case KindElement:
                writeElementMember(rt, *r, *valueObject<Element>(object), member, prefix, in);
                return true;
            case KindGroup:
                // A rejected write on a group or sound is reported but still returns true, so the
                // chained hook is not asked.
                if (!member || !writeGroupProperty(*r, *valueObject<ElementGroup>(object), member, in))
                    invalidProperty(rt, member);
                return true;
            case KindSound:
                if (!member || !writeSoundProperty(*r, *valueObject<SceneSound>(object), member, in))
                    invalidProperty(rt, member);
                return true;
            default:
                return previous ? previous(rt, object, member, prefix, in) : false;
        }
    };
    host.groupMembers = [previous = host.groupMembers](const Value& group, std::vector<Value>& out) {
        // Member elements are appended to out, skipping null entries; out is not cleared.
        if (auto* g = objectOfKind<ElementGroup>(group, KindGroup)) {
            for (const Element* e : g->members)
                if (e) out.push_back(elementValue(e));
            return;
        }
        if (previous) previous(group, out);
    };
    host.elementInfo = [previous = host.elementInfo](const Value& v, ElementInfo& info) -> bool {
        if (const Element* e = elementOf(v)) {
            info.name = e->name;
            info.firstOfArray = (e->flags & kElementFirstOfArray) != 0;
            return true;
        }
        return previous ? previous(v, info) : false;
    };
    // This hook does not chain: a non-element gives an empty value.
    host.cloneElement = [r](ScriptRuntime& rt, const Value& v) -> Value {
        Element* e = elementOf(v);
        return e ? newDynamicElement(*r, rt, *e) : Value();
    };
    host.deleteObject = [r, previous = host.deleteObject](ScriptRuntime& rt, const Value& v) {
        if (Element* e = elementOf(v)) return deleteDynamicElement(*r, *e);
        if (previous) previous(rt, v);
    };
    host.resetObject = [previous = host.resetObject](ScriptRuntime& rt, const Value& v) {
        // For elements, reset clears the values in the property list.
        if (Element* e = elementOf(v)) return e->properties.clearValues();
        if (previous) previous(rt, v);
    };
    // Roots are appended, so roots added earlier still run.
    host.roots.push_back([r](Collector& c) { markSceneObjects(*r, c); });
    host.markObject = [previous = host.markObject](Collector& c, const Value& v) {
        markReachedObject(c, v);
        if (previous) previous(c, v);
    };
    // Dynamic elements are swept before the previous sweep runs.
    host.sweepObjects = [r, previous = host.sweepObjects](ScriptRuntime& rt, int32_t epoch) {
        sweepDynamicElements(*r, epoch);
        if (previous) previous(rt, epoch);
    };
    installElementCommands(registry, rt);
}

}  // namespace mengine
