/*
 * Creates script-made dynamic elements and takes part in script collection for scene objects.
 * newDynamicElement clones an element of the running scene under a counter-based name and leaves
 * the clone hidden and inactive, and deleteDynamicElement only hides it. markSceneObjects marks
 * what non-dynamic elements, groups and sounds hold, while markReachedObject stamps a dynamic
 * element with the collector's epoch when a value reaches it. sweepDynamicElements then removes
 * every dynamic element whose stamp is older than the epoch, so marking must be complete before
 * the sweep runs. removeDynamicElement unhooks the element from its scene's lists and from other
 * elements' pointers before returning it to the pool.
 */
#include "scene/dynamic_elements.h"

#include <algorithm>
#include <cstdio>

#include "core/base/numbers.h"
#include "scene/element_commands.h"
#include "scene/scene_elements.h"
#include "script/collector.h"
#include "script/names.h"
#include "script/script_api.h"

namespace mengine {

namespace {

// Yields a scene only when the running script object's scene value is of scene kind; otherwise it
// returns nullptr and no element can be made.
Scene* runningScene(const ScriptRuntime& rt) {
    const ScriptObject* so = currentScriptObject(rt);
    return so ? objectOfKind<Scene>(so->scene, KindScene) : nullptr;
}

// The next name from ?dynamic_elements_count, which then grows by one.
Atom* nextDynamicName(ScriptRuntime& rt) {
    // The cached counter variable is used first, then a lookup in the global object; without
    // either, every clone is named plain "ELEMENT".
    Variable* counter = rt.dynamicElementsVariable;
    if (!counter && rt.global()) counter = rt.findVariable(rt.global(), PrefixVariable, nm::q_dynamic_elements_count);
    if (!counter) return atoms().intern("ELEMENT");
    // A non-number counter counts as 0. For a counter of 7, the name is "ELEMENT000000007" and the
    // counter becomes 8.
    int32_t n = counter->slot->isNumber() ? roundToInt(counter->slot->number) : 0;
    char name[32];
    std::snprintf(name, sizeof name, "ELEMENT%.9d", n);
    *counter->slot = Value::makeNumber(static_cast<double>(n) + 1);
    return atoms().intern(name);
}

// Removes e from list, renumbering the elements after it through field.
void eraseRenumbered(std::vector<Element*>& list, Element& e, int32_t Element::*field) {
    // Only the first occurrence is removed, and each later element's field drops by one, so
    // positions stay matched: removing position 2 of 5 turns 3 and 4 into 2 and 3.
    auto at = std::find(list.begin(), list.end(), &e);
    if (at == list.end()) return;
    at = list.erase(at);
    for (; at != list.end(); ++at)
        if (*at) --((*at)->*field);
}

void eraseAll(std::vector<Element*>& list, const Element& e) {
    list.erase(std::remove(list.begin(), list.end(), &e), list.end());
}

// Also used by markReachedObject, so a reached dynamic element keeps alive its name, its
// properties, its hotspot value and the elements it points to.
void markElementContents(Collector& c, const Element& e) {
    c.markAtom(e.name);
    for (const auto& [key, value] : e.properties.entries) {
        c.markAtom(key);
        c.markValue(value);
    }
    c.markValue(e.hotspot);
    // Elements the engine draws with keep them alive too: no pointer to a
    // removed element can remain.
    if (e.parent) c.markValue(elementValue(e.parent));
    if (e.imageSource) c.markValue(elementValue(e.imageSource));
    if (e.cropElement) c.markValue(elementValue(e.cropElement));
}

void markMembers(Collector& c, const MemberMap& members) {
    for (const auto& [key, value] : members.entries) {
        c.markAtom(key);
        c.markValue(value);
    }
}

}  // namespace

// Returns an empty value when no scene's script is running, when source belongs to another scene
// or when the clone fails.
Value newDynamicElement(SceneRegistry& registry, ScriptRuntime& rt, Element& source) {
    Scene* scene = runningScene(rt);
    if (!scene || source.scene != scene) return Value();
    Atom* name = nextDynamicName(rt);
    Element* clone = cloneElement(registry, *scene, source, name, nullptr, false, true);
    if (!clone) return Value();
    clone->flags |= kElementDynamic;
    // The clone stays hidden and inactive until a script shows it.
    clone->flags &= ~(kElementVisible | kElementActive);
    // Only the scripts' own references keep a dynamic element alive, so
    // the variable made under its name holds nothing.
    if (scene->script) {
        VariableRef ref = rt.resolve(scene->script, PrefixElement, name, false);
        // The variable is cleared only when it holds this very clone, so a variable of that name
        // holding anything else is kept.
        if (ref.variable && elementOf(*ref.variable->slot) == clone) *ref.variable->slot = Value();
    }
    scene->drawListsChanged = true;
    return elementValue(clone);
}

void deleteDynamicElement(SceneRegistry& registry, Element& e) {
    // Non-dynamic elements are untouched; the element itself stays in its scene until a sweep
    // finds it unreached.
    if (e.dynamic()) showElement(registry, e, false);
}

void removeDynamicElement(SceneRegistry& registry, Element& e) {
    // The removal hook runs first, while the element is still in its scene's lists.
    if (registry.updateHooks.elementRemoved) registry.updateHooks.elementRemoved(registry, e);
    releaseElementTexture(e);
    if (Scene* s = e.scene) {
        // The variable made under its name goes with it, or every new/delete
        // pair would leave one behind.
        if (registry.runtime && s->script) registry.runtime->removeVariable(s->script, PrefixElement, e.name);
        eraseRenumbered(s->elements, e, &Element::index);
        eraseRenumbered(s->updateList, e, &Element::updateIndex);
        // Compacts highlightLinks in place, returning each link that uses e as base or highlight
        // to its pool.
        size_t kept = 0;
        for (HighlightLink* link : s->highlightLinks) {
            if (link && (link->base == &e || link->highlight == &e)) {
                registry.pools.highlights.give(link);
                continue;
            }
            s->highlightLinks[kept++] = link;
        }
        s->highlightLinks.resize(kept);
        eraseAll(s->animationList, e);
        eraseAll(s->fadeList, e);
        eraseAll(s->blendList, e);
        eraseAll(s->typingList, e);
        eraseAll(s->updatedThisTick, e);
        for (ElementGroup* g : s->groups)
            if (g) eraseAll(g->members, e);
        // Only elements in the update list are scanned for pointers to e; each such pointer is set
        // to null or to an empty value.
        for (Element* other : s->updateList) {
            if (!other) continue;
            if (other->parent == &e) other->parent = nullptr;
            if (other->imageSource == &e) other->imageSource = nullptr;
            if (other->cropElement == &e) other->cropElement = nullptr;
            if (elementOf(other->hotspot) == &e) other->hotspot = Value();
        }
        if (s->root == &e) s->root = nullptr;
        if (s->camera == &e) s->camera = nullptr;
        s->drawListsChanged = true;
    }
    // new() clones through the common path, which takes static records.
    registry.pools.staticElements.give(&e);
}

void markSceneObjects(SceneRegistry& registry, Collector& c) {
    for (size_t i = 0; i < registry.size(); ++i) {
        Scene& s = registry.at(i);
        // Dynamic elements are skipped here, so only values reaching them through
        // markReachedObject keep them from the sweep.
        for (const Element* e : s.updateList)
            if (e && !e->dynamic()) markElementContents(c, *e);
        for (const ElementGroup* g : s.groups) {
            if (!g) continue;
            c.markAtom(g->name);
            markMembers(c, g->properties);
            for (const Element* m : g->members)
                if (m) c.markValue(elementValue(m));
        }
        for (const SceneSound* sound : s.sounds) {
            if (!sound) continue;
            c.markAtom(sound->name);
            markMembers(c, sound->properties);
        }
    }
}

void markReachedObject(Collector& c, const Value& object) {
    Element* e = elementOf(object);
    // Returning when the element is already stamped for this epoch keeps elements that point at
    // each other (parent, image source, crop) from being marked over and over.
    if (!e || !e->inUse || !e->dynamic() || e->collectionMark >= c.epoch()) return;
    e->collectionMark = c.epoch();
    markElementContents(c, *e);
}

void sweepDynamicElements(SceneRegistry& registry, int32_t epoch) {
    // Elements are gathered first and removed afterwards, because removeDynamicElement erases them
    // from the very update list being walked.
    std::vector<Element*> unreached;
    for (size_t i = 0; i < registry.size(); ++i) {
        unreached.clear();
        for (Element* e : registry.at(i).updateList)
            if (e && e->dynamic() && e->collectionMark < epoch) unreached.push_back(e);
        for (Element* e : unreached) removeDynamicElement(registry, *e);
    }
}

}  // namespace mengine
