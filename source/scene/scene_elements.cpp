/*
 * Builds scene elements and ties each one into its scene's script object. createElement takes an
 * element from the dynamic or static pool and gives it a fresh definition when none is passed. It
 * then appends the element to the scene's element and update lists, marks the draw lists changed
 * and registers it in the script last. cloneElement settles a name, goes through createElement
 * with the source's definition, then copies drawing state over. An element's script value is an
 * object value of KindElement, which elementOf reads back.
 */
#include "scene/scene_elements.h"

#include <string>

#include "platform/log.h"
#include "script/runtime.h"
#include "script/values.h"

namespace mengine {

namespace {

// Registers the element under its name in the scene's script object.
void registerInScript(SceneRegistry& registry, Scene& scene, Element& e) {
    // Without a runtime or a script object the element still exists but has no script variable.
    ScriptRuntime* rt = registry.runtime;
    if (!rt || !scene.script) return;
    // The name resolves either to a plain variable or to a slot of an array variable. In the array
    // case the element also keeps a pointer to that array.
    VariableRef ref = rt->resolve(scene.script, PrefixElement, e.name, true);
    Value v = elementValue(&e);
    if (ref.variable) {
        *ref.variable->slot = v;
    } else if (ref.arrayVariable) {
        if (Value* slot = rt->arrayElementSlot(ref.arrayVariable, ref.index, true)) *slot = v;
        e.array = objectOfKind<ArrayRecord>(*ref.arrayVariable->slot, KindArray);
    }
    if (!scene.preparing) return;
    // While preparing, star_01 also joins star_ALL[] (name after a '$' part).
    std::string_view name = e.name->view();
    size_t dollar = name.find('$');
    if (dollar != std::string_view::npos) name.remove_prefix(dollar + 1);
    size_t underscore = name.find('_');
    if (underscore == std::string_view::npos) return;
    std::string arrayName(name.substr(0, underscore));
    arrayName += "_ALL[]";
    ArrayRecord* all = rt->allElementsArray(scene.script, atoms().intern(arrayName));
    // Once the array holds kMaxArrayElements items, further elements are not filed in it.
    if (all && all->count() < kMaxArrayElements) all->items.push_back(v);
}

}  // namespace

Element* elementOf(const Value& v) { return objectOfKind<Element>(v, KindElement); }

Value elementValue(const Element* e) { return e ? makeObjectValue(KindElement, e) : Value(); }

// Prefixes are tested in the listed order and the first match wins, so "hud$ps_smoke" gets
// kKindParticles; no match gives 0.
uint16_t kindBitsFromName(std::string_view name) {
    size_t dollar = name.find('$');
    if (dollar != std::string_view::npos) name.remove_prefix(dollar + 1);
    if (name.starts_with("portal_")) return kKindPortal;
    if (name.starts_with("ps_")) return kKindParticles;
    if (name.starts_with("movie_")) return kKindMovie;
    if (name.starts_with("crop_")) return kKindCrop;
    if (name.starts_with("spine_")) return kKindSkeleton;
    return 0;
}

float elementBaseWidth(const Element& e) {
    // A size override takes precedence over the definition; with neither, the size is 0.
    if (e.hasSizeOverride) return e.sizeOverrideW;
    return e.definition ? e.definition->width : 0.0f;
}

float elementBaseHeight(const Element& e) {
    if (e.hasSizeOverride) return e.sizeOverrideH;
    return e.definition ? e.definition->height : 0.0f;
}

Element* createElement(SceneRegistry& registry, Scene& scene, ElementDefinition* definition, Atom* name,
                       bool dynamic) {
    if (!name) return nullptr;
    // The test fails only when the size is already kMaxSceneElements or more, so a scene can hold
    // exactly kMaxSceneElements elements.
    if (scene.elements.size() > static_cast<size_t>(kMaxSceneElements - 1)) {
        report(LogError, "Scene", "too much elements in scene %s", scene.name ? scene.name->text : "?");
        return nullptr;
    }
    Element* e = dynamic ? registry.pools.dynamicElements.take() : registry.pools.staticElements.take();
    e->inUse = true;
    if (!definition) {
        // The new definition belongs to this scene and element, inherits everything (kInheritAll)
        // and adds the name's kind bits.
        definition = registry.pools.definitions.take();
        definition->ownerScene = &scene;
        definition->ownerElement = e;
        definition->kindBits = kInheritAll | kindBitsFromName(name->view());
    }
    e->definition = definition;
    e->scene = &scene;
    e->name = name;
    // New elements start at the centre of the screen.
    e->absX = registry.screenWidth / 2;
    e->absY = registry.screenHeight / 2;
    if (dynamic) e->flags |= kElementDynamic;
    // Both indices are read before the push_backs, so each equals the element's position in its
    // list.
    e->index = static_cast<int32_t>(scene.elements.size());
    e->updateIndex = static_cast<int32_t>(scene.updateList.size());
    scene.elements.push_back(e);
    scene.updateList.push_back(e);
    scene.drawListsChanged = true;
    // Registration comes last because it reads e.name and scene.preparing through the element's
    // scene.
    registerInScript(registry, scene, *e);
    return e;
}

Element* cloneElement(SceneRegistry& registry, Scene& scene, const Element& source, Atom* newName,
                      const Element* prefixElement, bool prefixNames, bool copyProperties) {
    Atom* name = newName;
    // An explicit newName wins. Otherwise prefix "door" and source "knob" give "door$knob";
    // failing both, the clone keeps the source's name.
    if (!name && prefixElement && prefixNames) {
        std::string text(prefixElement->name->view());
        text += '$';
        text += source.name->view();
        name = atoms().intern(text);
    }
    if (!name) name = source.name;
    // A clone always comes from the static pool and shares the source's definition rather than
    // copying it.
    Element* c = createElement(registry, scene, source.definition, name, false);
    if (!c) return nullptr;
    static Atom* const textKey = atoms().internPermanent("text_key");
    // Without copyProperties only text_key is carried over, so the clone still shows the same
    // localized text.
    if (copyProperties) {
        c->properties = source.properties;
    } else if (const Value* key = source.property(textKey)) {
        c->properties.getOrCreate(textKey) = *key;
    }
    c->blendMode = source.blendMode;
    c->font = source.font;
    c->alignment = source.alignment;
    for (int i = 0; i < 3; ++i) c->textColour[i] = source.textColour[i];
    // Only the outline bit comes from the source; every other flag keeps the value createElement
    // gave it.
    c->flags = (c->flags & ~kElementOutline) | (source.flags & kElementOutline);
    c->anchorX = source.anchorX;
    c->anchorY = source.anchorY;
    for (int i = 0; i < kElementValueCount; ++i) c->values[i] = source.values[i];
    // The definition is shared, so setting the crop bit here affects every element that uses it,
    // the source included.
    if (source.name->view().starts_with("crop_") && c->definition) c->definition->kindBits |= kKindCrop;
    return c;
}

}  // namespace mengine
