/*
 * Reads a scene's description file (JSON or text form, chosen by a config switch) into elements,
 * merges template scenes chosen by the scene's kind flags, then serves the "scene:"/"instance:"
 * settings entries and element requests of the scene and of each merged source by copying other
 * scenes under elements. It also finds the anchor and camera elements and loads the scene's sound
 * list. makeSceneReady calls prepareScene first, then applies settings, finishes every element,
 * links arrays and groups, places the anchors, updates the scene and sets its camera. Preparation
 * can recurse through the scenes it copies, so the preparing flag and a file-wide depth counter
 * cut cycles and deep nesting. Copies keep source positions (null placeholders fill skipped ones),
 * so parent, group and request links map by index. Description texts are cached by path in a
 * static cache until dropSceneDescriptions.
 */
#include "scene/scene_prepare.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/assets/build_settings.h"
#include "core/assets/config.h"
#include "core/files/resource.h"
#include "core/sound/sound_asset.h"
#include "platform/log.h"
#include "scene/scene_camera.h"
#include "scene/scene_description.h"
#include "scene/scene_elements.h"
#include "scene/scene_update.h"
#include "script/runtime.h"
#include "script/values.h"

namespace mengine {

namespace {

// Most sounds one _sounds.cfg gives a scene.
constexpr size_t kMaxSceneSounds = 65535;
// Longest sound name part compared with the previous sound.
constexpr size_t kMaxSoundArrayName = 63;

// Gives "?" for a scene without a name atom; used only in log messages.
const char* nameOf(const Scene& scene) { return scene.name ? scene.name->text : "?"; }

// A name without a final '_' that is followed only by digits.
std::string_view withoutNumberSuffix(std::string_view name) {
    // Example: "lamp_12" gives "lamp"; "lamp_", "lamp_a1" and "lamp" come back unchanged.
    size_t underscore = name.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 >= name.size()) return name;
    for (size_t i = underscore + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, underscore);
}

// The text of a settings value: a string's text, else what the file says.
std::string settingText(const ConfigEntry& entry) {
    // Used where an entry's value may be a string atom or another kind; anything but a string with
    // an atom falls back to the entry's text as written in the file.
    if (entry.value.isText() && entry.value.atom) return std::string(entry.value.atom->view());
    return entry.raw;
}

// Description texts by path; names asked for that are not registered.
struct DescriptionCache {
    // Unreadable files are stored with empty text too, so each path is read at most once until the
    // cache is dropped.
    std::unordered_map<std::string, std::string> byPath;
    // Each unknown scene name is reported only the first time it is asked for.
    std::unordered_set<std::string> missingNames;
    // Returned by reference for unknown names, so it lives in the static cache and outlives every
    // caller.
    const std::string empty;
};

// Function-local static: made on first use and cleared only by dropSceneDescriptions.
DescriptionCache& descriptionCache() {
    static DescriptionCache cache;
    return cache;
}

std::string descriptionPathOf(const SceneRegistry& registry, const Scene& scene) {
    // Example: folder "data/a" and base name "b" give "data/a/_b." followed by the extension the
    // config selects.
    return scene.folderText() + "/_" + scene.baseNameText() + "." + sceneDescriptionExtension(registry.config);
}

// Counts prepareScene calls in progress, which nest through canTakeIn; compared with
// kMaxPreparationDepth before each new level.
int preparationDepth = 0;

// A stretch of the scene's elements that came from one source scene: the
// position where the copy begins and how many positions it covers.
struct CopiedRange {
    size_t base = 0;
    // Includes the null placeholders, so position base + i always matches source position i.
    size_t count = 0;
};

// A scene whose "scene:"/"instance:" entries and entry requests are served
// once the templates are merged, with the ranges its elements were copied to.
struct MergedSource {
    Scene* source = nullptr;
    std::vector<CopiedRange> ranges;
};

// True when instanced may be copied into scene now; a scene that is being
// prepared (scene itself included) would take itself in.
bool canTakeIn(SceneRegistry& registry, Scene& scene, Scene& instanced) {
    // The preparing flag is set by prepareScene for its whole run, so this also catches a scene
    // further up the current chain.
    if (&instanced == &scene || instanced.preparing) {
        report(LogError, "Scene", "scene %s takes in scene %s, which is being prepared; skipped", nameOf(scene),
               nameOf(instanced));
        return false;
    }
    // Prepares the copied scene first (a nested level of preparation); if that is cut by a cycle
    // or the depth limit, prepared stays false and nothing is copied.
    prepareScene(registry, instanced);
    return instanced.prepared;
}

// Copies the first elements of source (its count at preparation) to the end
// of scene, one position for each position of source, with parents and
// groups. Returns the range the copy covers.
CopiedRange copySceneElements(SceneRegistry& registry, Scene& scene, SceneIndex& index, Scene& source,
                              const Element* prefixElement, bool prefixNames, bool excludeRoots) {
    // Interned once and compared by pointer with element names below.
    static Atom* const rootName = atoms().internPermanent("root");
    static Atom* const templateRootName = atoms().internPermanent("_template_root");
    CopiedRange range;
    range.base = scene.elements.size();
    // Only elements the source had once its templates were merged are copied, not what its own
    // entries added later; the min keeps the count within the list.
    const size_t n = std::min(source.elementCountAtPreparation, source.elements.size());
    for (size_t i = 0; i < n; ++i) {
        // The element cap ends the copy early; fullReported keeps the error to one per index.
        if (scene.elements.size() >= static_cast<size_t>(kMaxSceneElements)) {
            if (!index.fullReported) report(LogError, "Scene", "too much elements in scene %s", nameOf(scene));
            index.fullReported = true;
            break;
        }
        const Element* from = source.elements[i];
        if (!from || (excludeRoots && (from->name == rootName || from->name == templateRootName))) {
            scene.elements.push_back(nullptr);  // keeps position base + i for source position i
            continue;
        }
        Element* clone = cloneElement(registry, scene, *from, nullptr, prefixElement, prefixNames, false);
        // A failed clone stops the copy; the range then covers only the positions filled so far.
        if (!clone) break;
        index.addElement(clone);
    }
    range.count = scene.elements.size() - range.base;

    // A second pass is needed because a parent can come after its child in source order, so every
    // clone must exist before links are set.
    for (size_t i = 0; i < range.count; ++i) {
        Element* clone = scene.elements[range.base + i];
        const Element* from = source.elements[i];
        if (!clone || !from) continue;
        // The parent comes from the element that made the definition (the
        // first of "*N" copies) when that element belongs to source.
        const Element* maker = from->definition ? from->definition->ownerElement : nullptr;
        if (!maker || maker->scene != &source) maker = from;
        const Element* parent = maker->parent;
        // Parents outside the source, or without a position, are not linked; instanceInto later
        // hangs such clones under its element.
        if (!parent || parent->scene != &source || parent->index < 0) continue;
        const size_t j = static_cast<size_t>(parent->index);
        // A parent beyond a copy cut short by the cap has no clone, so the child stays without a
        // parent.
        if (j < range.count && scene.elements[range.base + j]) setElementParent(*clone, scene.elements[range.base + j]);
    }

    // Nothing copied, nothing to group: a full scene costs no more work.
    const size_t groups = range.count ? std::min(source.groupCountAtPreparation, source.groups.size()) : 0;
    // Groups use the count at preparation the same way elements do.
    for (size_t g = 0; g < groups; ++g) {
        const ElementGroup* from = source.groups[g];
        if (!from) continue;
        Atom* name = from->name;
        // Example: element "door" and group "crop_a" give group "door$crop_a", keeping the groups
        // of separate instances apart and still matched by isCropGroupName.
        if (prefixNames && prefixElement) {
            std::string text(prefixElement->name->view());
            text += '$';
            text += from->name->view();
            name = atoms().intern(text);
        }
        // A group of that name already in the scene receives these members as well; a null result
        // skips the group.
        ElementGroup* group = findOrCreateGroup(registry, scene, index, name, &source);
        if (!group) continue;
        for (const Element* member : from->members) {
            if (!member || member->scene != &source || member->index < 0) continue;
            const size_t i = static_cast<size_t>(member->index);
            if (i >= range.count || !scene.elements[range.base + i]) continue;
            // Hitting the member cap or the index's member budget ends this group only; later
            // groups are still filled.
            if (group->members.size() >= static_cast<size_t>(kMaxGroupMembers) || !index.takeMember(scene)) break;
            group->members.push_back(scene.elements[range.base + i]);
        }
    }
    return range;
}

// Copies instanced under element without its "root" and "_template_root" elements; clones left
// without a parent hang under element, and every clone records element under the "template_root"
// property (a different atom from "_template_root").
bool instanceInto(SceneRegistry& registry, Scene& scene, SceneIndex& index, Scene& instanced, Element& element,
                  bool prefixNames, CopiedRange* copied) {
    if (!canTakeIn(registry, scene, instanced)) return false;
    static Atom* const templateRoot = atoms().internPermanent("template_root");
    CopiedRange range = copySceneElements(registry, scene, index, instanced, &element, prefixNames, true);
    for (size_t i = range.base; i < range.base + range.count; ++i) {
        Element* clone = scene.elements[i];
        if (!clone) continue;
        if (!clone->parent) setElementParent(*clone, &element);
        // Set on every clone, nested ones included, not only those directly under element.
        clone->properties.getOrCreate(templateRoot) = elementValue(&element);
    }
    if (copied) *copied = range;
    return true;
}

// Example: "root" with counter 2 becomes "root$2", re-registered in the index and the scene's
// names, which frees the plain name for the template's copy.
void renameElement(SceneRegistry& registry, Scene& scene, SceneIndex& index, std::string_view from, int counter) {
    Element* e = index.element(from);
    if (!e) return;
    // Erased under the old name before the name changes, because the index is keyed by name.
    index.elements.erase(e->name);
    std::string name(from);
    name += '$';
    name += std::to_string(counter);
    e->name = atoms().intern(name);
    index.addElement(e);
    registerSceneName(registry, scene, PrefixElement, e->name, elementValue(e));
}

bool mergeInto(SceneRegistry& registry, Scene& scene, SceneIndex& index, Scene& source, CopiedRange* copied) {
    if (!canTakeIn(registry, scene, source)) return false;
    // Counts merges per scene, so successive merges give "root$1", "root$2" and never clash.
    const int k = ++scene.templateCounter;
    renameElement(registry, scene, index, "root", k);
    renameElement(registry, scene, index, "_template_root", k);
    CopiedRange range = copySceneElements(registry, scene, index, source, nullptr, false, false);
    bool hasTemplateRoot = false;
    // A template without "_template_root" is reported, but the merge still counts as done.
    for (size_t i = range.base; i < range.base + range.count; ++i)
        if (scene.elements[i] && scene.elements[i]->name->view() == "_template_root") hasTemplateRoot = true;
    if (!hasTemplateRoot)
        report(LogError, "Scene", "missing element '_template_root' in template scene %s", nameOf(source));
    if (copied) *copied = range;
    return true;
}

void mergeNamed(SceneRegistry& registry, Scene& scene, SceneIndex& index, Scene* source,
                std::vector<MergedSource>& merged) {
    // A template name that is not registered is passed as null and skipped without a report.
    if (!source) return;
    CopiedRange range;
    // A successful merge is recorded with its single range so serveSource later handles the
    // template's entries and requests.
    if (mergeInto(registry, scene, index, *source, &range)) merged.push_back({source, {range}});
}

// The elements held by the scene's "ho" variable (one element or an array).
std::vector<Element*> hiddenObjectElements(SceneRegistry& registry, Scene& scene, SceneIndex& index) {
    // Without a runtime or a scene script the list is empty. A script variable "ho" holding one
    // element or an array is used first.
    std::vector<Element*> out;
    if (!registry.runtime || !scene.script) return out;
    VariableRef ref = registry.runtime->resolve(scene.script, PrefixVariable, atoms().intern("ho"), false);
    if (ref.variable) {
        const Value& v = *ref.variable->slot;
        if (Element* e = elementOf(v)) return {e};
        if (ArrayRecord* array = objectOfKind<ArrayRecord>(v, KindArray)) {
            for (int32_t i = 0; i < array->count(); ++i)
                if (Element* e = elementOf(array->at(i))) out.push_back(e);
            return out;
        }
    }
    // Reached when "ho" is not a variable or holds neither an element nor an array.
    return elementsOfArray(registry, scene, index, "ho");
}

void mergeTemplates(SceneRegistry& registry, Scene& scene, SceneIndex& index, std::vector<MergedSource>& merged) {
    // Null when no scene of that name is registered; mergeNamed then skips it.
    auto named = [&](std::string_view name) { return registry.find(name); };
    if (scene.zoomZone) {
        // zz_lamp_a looks for template_zz_lamp: the name up to its first '_'
        // after the third character.
        std::string_view name = scene.name->view();
        // When no '_' follows the third character, find gives npos and the whole name is used; a
        // name no zoom template matches falls back to "template_zz".
        size_t cut = name.find('_', 3);
        std::string wanted = "template_" + std::string(name.substr(0, cut));
        Scene* found = nullptr;
        for (Scene* t : registry.zoomTemplates)
            if (t && t->name->view() == wanted) {
                found = t;
                break;
            }
        mergeNamed(registry, scene, index, found ? found : named("template_zz"), merged);
    }
    // Merge order matters for the rename counters. A play gameplay scene takes template_play, plus
    // template_gameplay when main; a main gameplay scene that is not play takes only
    // template_gameplay. The later kind flags are independent, so one scene can merge several
    // templates.
    if (scene.play && scene.gameplay) {
        mergeNamed(registry, scene, index, named("template_play"), merged);
        if (scene.main) mergeNamed(registry, scene, index, named("template_gameplay"), merged);
    } else if (scene.gameplay && scene.main) {
        mergeNamed(registry, scene, index, named("template_gameplay"), merged);
    }
    if (scene.item) mergeNamed(registry, scene, index, named("template_item"), merged);
    if (scene.hiddenObject) mergeNamed(registry, scene, index, named("template_ho"), merged);
    if (scene.puzzle) mergeNamed(registry, scene, index, named("template_pz"), merged);
    if (scene.minishow) mergeNamed(registry, scene, index, named("template_ms"), merged);
    if (scene.matchThree) mergeNamed(registry, scene, index, named("template_m3"), merged);
    // The glitter template is instanced once under each hidden-object element; every successful
    // copy's range is kept so its requests are served, and nothing is recorded when no copy
    // succeeded.
    if (Scene* glitter = named("template_ho_glitter")) {
        MergedSource source{glitter, {}};
        for (Element* e : hiddenObjectElements(registry, scene, index)) {
            CopiedRange range;
            if (instanceInto(registry, scene, index, *glitter, *e, false, &range)) source.ranges.push_back(range);
        }
        if (!source.ranges.empty()) merged.push_back(std::move(source));
    }
}

// Step 4 for one merged source: its "scene:" and "instance:" entries, then
// the requests its entries made.
void serveSource(SceneRegistry& registry, Scene& scene, SceneIndex& index, const MergedSource& merged) {
    // The first source is the scene itself, served with the range of its own description elements.
    Scene& source = *merged.source;
    if (source.settings) {
        // Every "scene:" entry is served before any "instance:" entry; only the second pass
        // prefixes copied names with the target element's name.
        for (int pass = 0; pass < 2; ++pass) {
            const std::string_view prefix = pass == 0 ? "scene:" : "instance:";
            for (const ConfigEntry* entry : source.settings->entriesInFileOrder()) {
                std::string_view key = entry->key->view();
                if (!key.starts_with(prefix)) continue;
                std::string_view target = key.substr(prefix.size());
                // The key's text after the prefix names the scene to copy; the entry's value names
                // the elements that each get a copy.
                Scene* instanced = registry.find(target);
                if (!instanced) {
                    report(LogError, "Scene", "scene %s: settings entry %s names no scene", nameOf(scene),
                           entry->key->text);
                    continue;
                }
                for (Element* e : elementsOfArray(registry, scene, index, settingText(*entry)))
                    instanceInto(registry, scene, index, *instanced, *e, pass == 1, nullptr);
            }
        }
    }
    // Position i of each range holds the copy of source position i, so each request is carried by
    // the clone at range.base + i.
    for (const CopiedRange& range : merged.ranges) {
        for (size_t i = 0; i < range.count; ++i) {
            // Guards positions beyond the source's current list.
            const Element* from = i < source.elements.size() ? source.elements[i] : nullptr;
            if (!from || !from->definition || !from->definition->requestedScene) continue;
            if (from->definition->ownerElement != from) continue;  // "*N" copies ask once
            Element* requester = scene.elements[range.base + i];
            if (!requester) continue;
            Atom* wanted = from->definition->requestedScene;
            Scene* instanced = registry.find(wanted);
            if (!instanced) {
                report(LogError, "Scene", "scene %s: element %s asks for scene %s, which does not exist", nameOf(scene),
                       requester->name->text, wanted->text);
                continue;
            }
            // An instance request copies under the requesting clone with prefixed names; any other
            // request copies under the scene root without prefixes, and nothing happens when the
            // scene has no root.
            if (from->definition->requestIsInstance)
                instanceInto(registry, scene, index, *instanced, *requester, true, nullptr);
            else if (scene.root)
                instanceInto(registry, scene, index, *instanced, *scene.root, false, nullptr);
        }
    }
}

// The eight names are looked up in the order placeRootAnchors' sign table expects; absent names
// leave a null slot, and "camera" is looked up the same way.
void findAnchors(Scene& scene, const SceneIndex& index) {
    static const char* const anchorNames[8] = {"root_top_left",    "root_top",    "root_top_right",
                                               "root_left",        "root_right",  "root_bottom_left",
                                               "root_bottom",      "root_bottom_right"};
    for (int i = 0; i < 8; ++i) scene.rootAnchors[i] = index.element(std::string_view(anchorNames[i]));
    scene.camera = index.element(std::string_view("camera"));
}

void loadSounds(SceneRegistry& registry, Scene& scene) {
    const std::string folder = scene.folderText();
    MConfigurationAsset list(folder + "/_sounds/_sounds.cfg");
    list.load();
    // Without a config the default build settings supply the music and sound file extensions.
    const BuildSettings build = registry.config ? readBuildSettings(*registry.config) : BuildSettings();
    std::string last;
    for (const ConfigEntry* entry : list.entriesInFileOrder()) {
        std::string_view name = entry->key->view();
        // door_1 after door: one name cannot be a sound and an array of them.
        size_t underscore = name.rfind('_');
        // A name ending "_" plus a digit whose part before that underscore equals the previous
        // accepted name is skipped with an error. Example: "door" then "door_1" drops "door_1".
        if (underscore != std::string_view::npos && underscore + 1 < name.size() && name[underscore + 1] >= '0' &&
            name[underscore + 1] <= '9') {
            // Only the first 63 characters of that part are compared.
            std::string part(name.substr(0, std::min(underscore, kMaxSoundArrayName)));
            if (part == last) {
                report(LogError, "Scene", "sound %s:%s used both as normal and array", folder.c_str(), part.c_str());
                continue;
            }
        }
        // At the sound cap the rest of the file is reported once and ignored.
        if (scene.sounds.size() >= kMaxSceneSounds) {
            report(LogError, "Scene", "%s/_sounds/_sounds.cfg: too many sounds; the rest is ignored", folder.c_str());
            break;
        }
        SceneSound* sound = registry.pools.sounds.take();
        sound->name = atoms().intern(name);
        sound->scene = &scene;
        // Whether the sound is music, ambient or a voice follows from its name alone; music picks
        // the music extension for the path.
        const SoundKind kind = soundKindOfName(name);
        sound->music = kind.music;
        sound->ambient = kind.ambient;
        sound->voice = kind.voice;
        // Example: folder "data/s" and non-music sound "rain" give "data/s/_sounds/rain." plus the
        // sound extension.
        sound->path = folder + "/_sounds/" + std::string(name) + "." + (sound->music ? build.musicExt : build.soundsExt);
        sound->options = entry->raw;
        if (registry.updateHooks.media.soundPrepared) registry.updateHooks.media.soundPrepared(*sound);
        // Reported only; the sound is still added and registered.
        if (sound->ambient && &scene != registry.interfaceScene)
            report(LogError, "Scene", "ambient sounds outside interface/_sounds are not supported: %s",
                   sound->path.c_str());
        scene.sounds.push_back(sound);
        registerSceneName(registry, scene, PrefixSound, sound->name, makeObjectValue(KindSound, sound));
        // Only accepted entries become the name the next entry is compared with.
        last = std::string(name);
    }
}

// The settings entries readiness applies: "anim:" images and '#' variables.
void applySettingsEntries(SceneRegistry& registry, Scene& scene, const SceneIndex& index) {
    if (!scene.settings) return;
    for (const ConfigEntry* entry : scene.settings->entriesInFileOrder()) {
        std::string_view key = entry->key->view();
        // Example: "anim:door" applies the entry's text as an image reference to element "door";
        // an unknown element is skipped.
        if (key.starts_with("anim:")) {
            if (Element* e = index.element(key.substr(5))) applyImageReference(scene, *e, settingText(*entry));
        } else if (key.size() > 1 && key[0] == '#') {
            registerSceneName(registry, scene, PrefixVariable, atoms().intern(key.substr(1)), entry->value);
        }
    }
}

// What every element gets once its scene is complete: screen placement,
// media, highlight links and its idle animation.
void afterLoading(SceneRegistry& registry, Scene& scene, const SceneIndex& index, Element& e) {
    // Top-level coordinates are taken from the screen centre; on a 1280 by 720 screen x 0 becomes
    // 640. makeSceneReady's ready flag keeps this from running twice, which would shift the
    // element again.
    if (!e.parent) {
        e.values[ValueX] += registry.screenWidth / 2;
        e.values[ValueY] += registry.screenHeight / 2;
    }
    e.flags &= ~kElementParentChanged;
    // Every element reaching this point must have a definition.
    const ElementDefinition& d = *e.definition;
    if (d.kindBits & kKindParticles) {
        const std::string path = particleFilePath(e);
        ResourceFileInfo info;
        // A missing, directory or empty file is reported, but the element is still attached below.
        if (!resources().stat(path, info) || info.isDirectory || info.size == 0)
            report(LogError, "Particles", "missing particles on $%s:%s (%s)", nameOf(scene), e.name->text,
                   path.c_str());
        // The particle layer reads the file and checks its shape at attach.
    }
    // Crop elements with hotspot polygons are reported only; nothing is removed.
    if ((d.kindBits & kKindCrop) && d.polygonCount > 0)
        report(LogError, "Scene", "crop elements cannot have hotspot - $%s:%s", nameOf(scene), e.name->text);
    // Only particle, movie and skeleton elements go to the media hook, and only when one is set.
    if ((d.kindBits & (kKindParticles | kKindMovie | kKindSkeleton)) && registry.updateHooks.media.attach)
        registry.updateHooks.media.attach(registry, scene, e);
    std::string_view name = e.name->view();
    // Example: "lamp_h" becomes the highlight of "lamp"; an element whose base name is itself or
    // absent gets no link.
    if (name.ends_with("_h")) {
        Element* base = index.element(name.substr(0, name.size() - 2));
        if (base && base != &e) {
            HighlightLink* link = registry.pools.highlights.take();
            link->base = base;
            link->highlight = &e;
            link->hoverZoom = 1;
            scene.highlightLinks.push_back(link);
        }
    }
    // The idle animation starts last, after placement, media and links are set.
    if (registry.updateHooks.startIdleAnimation) registry.updateHooks.startIdleAnimation(registry, e);
}

// Marks the first element of every "[]" variable.
void markFirstOfArrays(Scene& scene) {
    // Scenes without a script have no arrays. Only variables named with a "[]" ending that hold an
    // array count; the first item that is an element gets the flag, and non-element items before
    // it are passed over.
    if (!scene.script) return;
    for (const VariableTable& table : scene.script->tables) {
        for (const Variable* variable : table.order) {
            if (!variable || !variable->name || !variable->name->view().ends_with("[]")) continue;
            ArrayRecord* array = objectOfKind<ArrayRecord>(*variable->slot, KindArray);
            if (!array) continue;
            for (int32_t i = 0; i < array->count(); ++i) {
                if (Element* e = elementOf(array->at(i))) {
                    e->flags |= kElementFirstOfArray;
                    break;
                }
            }
        }
    }
}

// Example: "crop_a" and "door$crop_a" match; "$crop_a" does not, and only the text after the first
// '$' is checked.
bool isCropGroupName(std::string_view name) {
    if (name.starts_with("crop_")) return true;
    size_t dollar = name.find('$');
    return dollar != std::string_view::npos && dollar > 0 && name.substr(dollar + 1).starts_with("crop_");
}

// Crop groups give their members a crop element; every group takes the
// longest start and loop times of its members.
void linkGroups(Scene& scene, const SceneIndex& index) {
    // A crop group's crop element is the element carrying the group's own name. A member already
    // cropped by another element keeps the first and the clash is reported; a missing crop element
    // is reported except in template scenes.
    for (ElementGroup* group : scene.groups) {
        if (!group) continue;
        if (isCropGroupName(group->name->view())) {
            Element* crop = index.element(group->name);
            if (!crop) {
                if (!scene.name->view().starts_with("template_"))
                    report(LogError, "Scene", "crop element does not exist : $%s : %s", nameOf(scene),
                           group->name->text);
            } else {
                for (Element* member : group->members) {
                    if (!member || member == crop || member->cropElement == crop) continue;
                    if (member->cropElement) {
                        report(LogError, "Scene", "element $%s:%s has multiple crop elements : $%s and $%s",
                               nameOf(scene), member->name->text, member->cropElement->name->text, crop->name->text);
                        continue;
                    }
                    member->cropElement = crop;
                }
            }
        }
        // Reset before taking the members' maxima, so an empty group ends with zero times.
        group->startTime = group->loopTime = 0;
        for (const Element* member : group->members) {
            if (!member || !member->definition) continue;
            group->startTime = std::max(group->startTime, member->definition->startTime);
            group->loopTime = std::max(group->loopTime, member->definition->loopTime);
        }
    }
}

// Gives 0 when there is no runtime, interface scene, script or variable of that name.
double interfaceNumber(SceneRegistry& registry, const char* name) {
    Scene* game = registry.interfaceScene;
    if (!registry.runtime || !game || !game->script) return 0;
    Variable* v = registry.runtime->findVariable(game->script, PrefixVariable, atoms().intern(name));
    return v ? numberOr0(*v->slot) : 0;
}

}  // namespace

// The map stays keyed by path; references into an unordered_map survive later insertions, so a
// returned text stays valid until dropSceneDescriptions.
const std::string& sceneDescriptionText(SceneRegistry& registry, const Scene& scene) {
    DescriptionCache& cache = descriptionCache();
    std::string path = descriptionPathOf(registry, scene);
    auto found = cache.byPath.find(path);
    if (found != cache.byPath.end()) return found->second;
    std::string text;
    // A failed read caches an empty text, which prepareScene treats as a scene without elements.
    if (!resources().readText(path, text)) text.clear();
    return cache.byPath.emplace(std::move(path), std::move(text)).first->second;
}

// Unknown names give the shared empty text, reported once per name.
const std::string& sceneDescriptionText(SceneRegistry& registry, std::string_view name) {
    if (const Scene* scene = registry.find(name)) return sceneDescriptionText(registry, *scene);
    DescriptionCache& cache = descriptionCache();
    if (cache.missingNames.emplace(name).second) {
        std::string text(name);
        report(LogError, "Engine", "scene '%s' does not exist!", text.c_str());
    }
    return cache.empty;
}

// Texts returned earlier by path no longer exist afterwards; the shared empty text remains.
void dropSceneDescriptions() {
    DescriptionCache& cache = descriptionCache();
    cache.byPath.clear();
    cache.missingNames.clear();
}

// Example: "door$ps_smoke_2" drops "door$", then "ps_", then "_2", giving
// "data/_interface/particles/smoke.particles".
std::string particleFilePath(const Element& element) {
    std::string_view name = element.name->view();
    size_t dollar = name.find('$');
    if (dollar != std::string_view::npos) name.remove_prefix(dollar + 1);
    if (name.starts_with("ps_")) name.remove_prefix(3);
    return "data/_interface/particles/" + std::string(withoutNumberSuffix(name)) + ".particles";
}

// An "image:<element name>" settings entry can redirect the movie. Example: "other:clips\intro"
// gives scene "other"'s folder and "clips/intro.ogv"; an unknown scene before the colon keeps this
// scene's folder but still uses the part after it, and text without a colon replaces the file
// name.
std::string movieFilePath(const SceneRegistry& registry, const Scene& scene, const Element& element) {
    std::string folder = scene.folderText();
    std::string file(element.name->view());
    if (scene.settings) {
        const ConfigEntry* entry = scene.settings->find("image:" + file);
        if (entry) {
            std::string text = settingText(*entry);
            size_t colon = text.find(':');
            if (colon == std::string::npos) {
                file = text;
            } else if (const Scene* other = registry.find(std::string_view(text).substr(0, colon))) {
                folder = other->folderText();
                file = text.substr(colon + 1);
            } else {
                file = text.substr(colon + 1);
            }
        }
    }
    for (char& c : file)
        if (c == '\\') c = '/';
    return folder + "/" + file + ".ogv";
}

// Example: element "bird_3" gives the folder plus "/bird", with no extension added.
std::string skeletonFilePath(const Scene& scene, const Element& element) {
    return scene.folderText() + "/" + std::string(withoutNumberSuffix(element.name->view()));
}

// Builds a fresh index from the scene's current elements; false when the template is unknown or
// cannot be taken in. Unlike preparation's merges, the template's entries and requests are not
// served here.
bool mergeTemplate(SceneRegistry& registry, Scene& scene, std::string_view templateName) {
    Scene* source = registry.find(templateName);
    if (!source) return false;
    SceneIndex index;
    index.build(scene);
    return mergeInto(registry, scene, index, *source, nullptr);
}

// A copy refused by canTakeIn is reported there and otherwise ignored.
void instanceScene(SceneRegistry& registry, Scene& scene, Scene& instanced, Element& element, bool prefixNames) {
    SceneIndex index;
    index.build(scene);
    instanceInto(registry, scene, index, instanced, element, prefixNames, nullptr);
}

// A prepared scene returns at once; a scene already preparing is a cycle and is cut with a report;
// past the depth limit the scene stays unprepared, so a later call can try again.
void prepareScene(SceneRegistry& registry, Scene& scene) {
    if (scene.prepared) return;
    if (scene.preparing) {
        report(LogError, "Scene", "scene %s refers back to itself while it is prepared; cut", nameOf(scene));
        return;
    }
    if (preparationDepth >= kMaxPreparationDepth) {
        report(LogError, "Scene", "scene %s: scenes nested deeper than %d; not prepared", nameOf(scene),
               kMaxPreparationDepth);
        return;
    }
    // No return comes between here and the end, so the depth and the preparing flag are always
    // undone.
    ++preparationDepth;
    scene.preparing = true;

    SceneIndex index;
    index.build(scene);
    const std::string fileName = descriptionPathOf(registry, scene);
    const std::string text = sceneDescriptionText(registry, scene);
    // A missing description is a scene without elements, not a fault.
    if (text.empty()) {
    } else if (registry.config && registry.config->getInt("BuildSupportMScene", 0) != 0) {
        readSceneDescriptionJson(registry, scene, index, text, fileName);
    } else {
        readSceneDescriptionText(registry, scene, index, text, fileName);
    }

    // The first counts cover only the description's elements.
    scene.elementCountAtPreparation = scene.elements.size();
    scene.groupCountAtPreparation = scene.groups.size();
    // The pointer stays on this element even after merges rename it with a '$' suffix.
    scene.root = index.element(std::string_view("root"));

    std::vector<MergedSource> merged;
    // The scene's own entries and requests are served first, then each template's in merge order.
    merged.push_back({&scene, {CopiedRange{0, scene.elements.size()}}});
    // A template scene is what gets merged, never what merges.
    if (!scene.name->view().starts_with("template_")) mergeTemplates(registry, scene, index, merged);
    // The final counts take in merged template elements but not what serving adds, so copies of
    // this scene carry its description and templates only.
    scene.elementCountAtPreparation = scene.elements.size();
    scene.groupCountAtPreparation = scene.groups.size();

    for (const MergedSource& source : merged) serveSource(registry, scene, index, source);

    findAnchors(scene, index);
    // Sounds come from the scene's _sounds folder whatever the description held.
    loadSounds(registry, scene);

    scene.preparing = false;
    scene.prepared = true;
    --preparationDepth;
}

void placeRootAnchors(SceneRegistry& registry, Scene& scene) {
    const double a = interfaceNumber(registry, "Root_offset_x");
    const double b = interfaceNumber(registry, "Root_offset_y");
    // Signs of (a, b) for each anchor, in rootAnchors order.
    static constexpr int signs[8][2] = {{1, 1}, {0, 1}, {-1, 1}, {1, 0}, {-1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    for (int i = 0; i < 8; ++i) {
        Element* e = scene.rootAnchors[i];
        if (!e) continue;
        e->offset[0] = static_cast<float>(signs[i][0] * a);
        e->offset[1] = static_cast<float>(signs[i][1] * b);
        // Offsets below 0.001 in every axis count as none and are set to exactly zero, the third
        // axis included.
        e->hasOffset = std::fabs(e->offset[0]) >= 0.001f || std::fabs(e->offset[1]) >= 0.001f ||
                       std::fabs(e->offset[2]) >= 0.001f;
        if (!e->hasOffset) e->offset[0] = e->offset[1] = e->offset[2] = 0;
    }
}

// A scene that could not be prepared returns without being marked ready, so a later call tries
// again; makingReady blocks re-entry while readiness runs.
void makeSceneReady(SceneRegistry& registry, Scene& scene) {
    if (scene.ready || scene.makingReady) return;
    prepareScene(registry, scene);
    if (!scene.prepared) return;
    scene.makingReady = true;
    SceneIndex index;
    index.build(scene);
    // Settings entries are applied before elements are finished, and arrays, groups and anchors
    // are linked before the scene is updated and its camera placed.
    applySettingsEntries(registry, scene, index);
    for (size_t i = 0; i < scene.elements.size(); ++i)
        if (Element* e = scene.elements[i]) afterLoading(registry, scene, index, *e);
    markFirstOfArrays(scene);
    linkGroups(scene, index);
    placeRootAnchors(registry, scene);
    scene.updateRequested = true;
    updateScene(registry, scene, false);
    float pointerX = 0, pointerY = 0;
    // Without a pointer hook the camera is computed for pointer position (0, 0).
    if (registry.updateHooks.pointer) registry.updateHooks.pointer(pointerX, pointerY);
    recomputeCamera(registry, scene, pointerX, pointerY);
    scene.makingReady = false;
    scene.ready = true;
}

}  // namespace mengine
