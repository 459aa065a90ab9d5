// Small helpers the inventory files share: script variables of the
// interface scene and of other scenes, and handler calls.
#pragma once

#include <algorithm>

#include "game/inventory.h"
#include "script/script_object.h"
#include "script/values.h"

namespace mengine {

// The global `#` variable's value (empty when it does not exist).
inline Value globalValue(const Inventory& inv, Atom* name) {
    if (!inv.rt || !inv.rt->global()) return Value();
    Variable* v = inv.rt->findVariable(inv.rt->global(), PrefixVariable, name);
    return v ? *v->slot : Value();
}
inline double globalNumber(const Inventory& inv, Atom* name, double fallback = 0) {
    Value v = globalValue(inv, name);
    return v.isNumber() ? v.number : fallback;
}
inline void setGlobalNumber(Inventory& inv, Atom* name, double number) {
    if (!inv.rt || !inv.rt->global()) return;
    VariableRef ref = inv.rt->resolve(inv.rt->global(), PrefixVariable, name, true);
    if (ref.variable) *ref.variable->slot = Value::makeNumber(number);
}
// A scene's own `#` variable (not the global one of that name).
inline Value sceneValue(ScriptRuntime* rt, const Scene* scene, Atom* name) {
    if (!rt || !scene || !scene->script) return Value();
    Variable* v = rt->findVariable(scene->script, PrefixVariable, name);
    return v ? *v->slot : Value();
}

// Runs a root function of the interface scene (no arguments) when defined.
void callRootFunction(Inventory& inv, Atom* name);

// The carried object, or empty.
inline Value carriedValue(const Inventory& inv) { return inv.hooks.carried ? inv.hooks.carried() : Value(); }
inline bool isCarried(const Inventory& inv, const InventoryItem& item) {
    return itemOf(carriedValue(inv)) == &item;
}

}  // namespace mengine
