/*
 * Connects a ScriptRuntime to fake scenes and fake elements, so tests can compile, declare and run
 * scripts and step time by hand. The constructor creates the global script object and gives it a
 * FakeScene. It binds the commands and engine variables, then fills the runtime's host callbacks
 * so that scene lookup, member access, element info and scene time are all answered from the
 * harness's own deques. load compiles text into a separate block, declares it and runs its init
 * code alone, then appends it to the object's top-level chain; exec goes through load. tick
 * advances the clock, then runs one script pass and one collector step per tick.
 */
#include "script/script_harness.h"

#include "script/collector.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/registry.h"

namespace script_test {

ScriptHarness::ScriptHarness() {
    // Created with true, unlike the scene objects made in addScene with false; game() later
    // returns this object through rt.global().
    ScriptObject* g = rt.createScriptObject(atoms().intern("game"), true);
    // A deque keeps each FakeScene at a fixed address as more are added, so the pointers stored in
    // scene Values stay valid.
    FakeScene& s = scenes_.emplace_back();
    s.so = g;
    g->scene = makeObjectValue(KindScene, &s);
    *rt.resolve(g, PrefixScene, g->name, true).variable->slot = g->scene;
    bindCommands(rt);
    installEngineVariables(rt, EngineLink{});

    // A linear scan comparing Atom pointers; a name that belongs to no harness scene gives
    // nullptr.
    rt.host.findScene = [this](Atom* name) -> ScriptObject* {
        for (FakeScene& fs : scenes_)
            if (fs.so->name == name) return fs.so;
        return nullptr;
    };
    rt.host.sceneScriptObject = [](const Value& scene) -> ScriptObject* {
        return scene.kind() == KindScene ? valueObject<FakeScene>(scene)->so : nullptr;
    };
    rt.host.objectName = [](const Value& v) -> Atom* {
        if (v.kind() == KindScene) return valueObject<FakeScene>(v)->so->name;
        if (v.kind() == KindElement) return valueObject<FakeElement>(v)->name;
        return nullptr;
    };
    rt.host.objectOwner = [](const Value& v) -> ScriptObject* {
        if (v.kind() == KindElement) return valueObject<FakeElement>(v)->owner;
        return nullptr;
    };
    // Any non-element gives false. For an element the result is always true, even when the member
    // is unknown; in that case out is left as the caller passed it.
    rt.host.readMember = [](ScriptRuntime&, const Value& object, Atom* member, int, Value& out) {
        if (object.kind() != KindElement) return false;
        auto* e = valueObject<FakeElement>(object);
        // The fake has no parent offset, so abs_x and x both read the same stored coordinate.
        if (member == nm::abs_x || member == nm::x) out = Value::makeNumber(e->x);
        else if (member == nm::abs_y || member == nm::y) out = Value::makeNumber(e->y);
        else if (const Value* v = e->properties.find(member)) out = *v;
        return true;
    };
    // Only x and y map to the coordinate fields; any other member is created in properties on
    // first write.
    rt.host.writeMember = [](ScriptRuntime&, const Value& object, Atom* member, int, const Value& in) {
        if (object.kind() != KindElement) return false;
        auto* e = valueObject<FakeElement>(object);
        if (member == nm::x) e->x = numberOr0(in);
        else if (member == nm::y) e->y = numberOr0(in);
        else e->properties.getOrCreate(member) = in;
        return true;
    };
    rt.host.elementInfo = [](const Value& v, ElementInfo& info) {
        if (v.kind() != KindElement) return false;
        auto* e = valueObject<FakeElement>(v);
        info.name = e->name;
        info.firstOfArray = e->firstOfArray;
        return true;
    };
    // Every scene shares the one harness clock, which advances only in tick.
    rt.host.sceneTime = [this](ScriptObject&) { return clock; };
    // Property keys and values of fake elements are reachable only through this root. Without it,
    // the collector could free texts or arrays that were stored on element members.
    rt.host.roots.push_back([this](Collector& c) {
        for (FakeElement& e : elements_) {
            c.markAtom(e.name);
            for (auto& p : e.properties.entries) {
                c.markAtom(p.first);
                c.markValue(p.second);
            }
        }
    });
}

ScriptHarness::~ScriptHarness() = default;

ScriptObject* ScriptHarness::addScene(const std::string& name) {
    ScriptObject* so = rt.createScriptObject(atoms().intern(name), false);
    FakeScene& s = scenes_.emplace_back();
    s.so = so;
    so->scene = makeObjectValue(KindScene, &s);
    // Scenes are global `+` variables.
    *rt.resolve(game(), PrefixScene, so->name, true).variable->slot = so->scene;
    return so;
}

ScriptObject* ScriptHarness::scene(const std::string& name) {
    for (FakeScene& fs : scenes_)
        if (fs.so->name->view() == name) return fs.so;
    return nullptr;
}

void ScriptHarness::compileOnly(const std::string& text, ScriptObject* so) {
    if (!so) so = game();
    compileSource(rt, so, atoms().intern("test"), text, nullptr, so->topLevel, 1);
}

void ScriptHarness::load(const std::string& text, ScriptObject* so, const std::string& sourceName) {
    if (!so) so = game();
    // Each load declares only what it added.
    Block added;
    compileSource(rt, so, atoms().intern(sourceName), text, nullptr, added, 1);
    // topLevel is swapped to the new block alone while declare and runInitPass run, then the saved
    // chain is restored before the new block is appended.
    Block saved = so->topLevel;
    so->topLevel = added;
    declare(rt, so);
    runInitPass(rt, so);
    so->topLevel = saved;
    // An empty compile appends nothing. Otherwise the new block either becomes the whole chain, or
    // is linked through the tail node's next; after two loads the chain runs first.head…first.tail
    // → second.head…second.tail.
    if (!added.head.isEnd()) {
        if (saved.head.isEnd()) so->topLevel = added;
        else {
            rt.code.at(saved.tail)->next = added.head;
            so->topLevel.tail = added.tail;
        }
    }
}

void ScriptHarness::exec(const std::string& statements, ScriptObject* so) {
    // The statements sit on their own lines, so the last one ends before the closing brace.
    load("init {\n" + statements + "\n}\n", so);
}

void ScriptHarness::tick(int count) {
    for (int i = 0; i < count; ++i) {
        ++clock;
        // The active list is rebuilt every tick, with game first, so changes made to activeScenes
        // between ticks take effect on the next one.
        std::vector<ScriptObject*> active;
        active.push_back(game());
        for (ScriptObject* so : activeScenes) active.push_back(so);
        runScriptTick(rt, active.data(), active.size());
        collectorTick(rt);
    }
}

Value ScriptHarness::addElement(ScriptObject* so, const std::string& name, double x, double y) {
    FakeElement& e = elements_.emplace_back();
    e.name = atoms().internPermanent(name);
    e.owner = so;
    e.x = x;
    e.y = y;
    Value v = makeObjectValue(KindElement, &e);
    // The name may resolve to a plain variable or to an array element. For an array, the element
    // slot is created, and firstOfArray is set only when the index is 1.
    VariableRef ref = rt.resolve(so, PrefixElement, e.name, true);
    if (ref.variable) *ref.variable->slot = v;
    else if (ref.arrayVariable) {
        if (Value* slot = rt.arrayElementSlot(ref.arrayVariable, ref.index, true)) *slot = v;
        e.firstOfArray = ref.index == 1;
    }
    return v;
}

Value ScriptHarness::get(const std::string& name, ScriptObject* so) {
    // With create set to false, reading an unknown name adds no variable. The lookup falls through
    // plain variable, array element and constant, ending with an empty Value.
    VariableRef ref = rt.resolve(so ? so : game(), PrefixVariable, atoms().intern(name), false);
    if (ref.variable) return *ref.variable->slot;
    if (ref.arrayVariable)
        if (Value* slot = rt.arrayElementSlot(ref.arrayVariable, ref.index, false)) return *slot;
    if (ref.isConstant) return ref.constant;
    return Value();
}

double ScriptHarness::number(const std::string& name, ScriptObject* so) {
    Value v = get(name, so);
    // -999999 marks a missing or non-number value.
    return v.isNumber() ? v.number : -999999.0;
}

std::string ScriptHarness::text(const std::string& name, ScriptObject* so) { return printValue(rt, get(name, so)); }

void ScriptHarness::set(const std::string& name, const Value& value, ScriptObject* so) {
    // Creates the variable if it is missing; a name that resolves to an array element or a
    // constant is left unwritten.
    VariableRef ref = rt.resolve(so ? so : game(), PrefixVariable, atoms().intern(name), true);
    if (ref.variable) *ref.variable->slot = value;
}

}  // namespace script_test
