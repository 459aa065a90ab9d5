/*
 * Shared building steps for both scene description readers. parseEntryName turns a raw entry name
 * into an EntryName. createEntryElement and createEntryCopies turn that into elements and record
 * them in the SceneIndex, which later name lookups and group building rely on. Groups come from
 * findOrCreateGroup and gain members through addGroupMembers, bounded by the index's member and
 * array-scan budgets, which share a single report flag. The remaining apply functions copy parsed
 * numbers and texts into an element or its definition, leaving fields untouched when their value
 * is absent.
 */
#include "scene/scene_description.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/assets/image_reference.h"
#include "core/base/numbers.h"
#include "core/base/text_excerpt.h"
#include "platform/log.h"
#include "scene/scene_elements.h"
#include "script/runtime.h"
#include "script/values.h"

namespace mengine {

namespace {

// An empty tail counts as not a number, so "lamp*" does not become a copy suffix.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The number of a "*N" suffix, held at the most copies a scene can take.
int copyCountOf(std::string_view digits) {
    // The count is held in 64 bits and returns once it passes the cap, so a long digit run such as
    // "99999999999999" cannot overflow.
    int64_t n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
        if (n > kMaxEntryCopies) return kMaxEntryCopies;
    }
    return static_cast<int>(n);
}

}  // namespace

// Registers value under name in the scene's script (a numbered name fills
// its array element).
void registerSceneName(SceneRegistry& registry, Scene& scene, int prefix, Atom* name, const Value& value) {
    // Does nothing without a runtime, a scene script or a name. If the name resolves to neither a
    // variable nor an array slot, nothing is stored.
    ScriptRuntime* rt = registry.runtime;
    if (!rt || !scene.script || !name) return;
    VariableRef ref = rt->resolve(scene.script, prefix, name, true);
    if (ref.variable) {
        *ref.variable->slot = value;
    } else if (ref.arrayVariable) {
        if (Value* slot = rt->arrayElementSlot(ref.arrayVariable, ref.index, true)) *slot = value;
    }
}

// emplace keeps the first element of a duplicated name, so lookups match scene order.
void SceneIndex::build(const Scene& scene) {
    elements.clear();
    groups.clear();
    for (Element* e : scene.elements)
        if (e) elements.emplace(e->name, e);
    for (ElementGroup* g : scene.groups)
        if (g) groups.emplace(g->name, g);
}

// A later element with a name already indexed does not replace the earlier one.
void SceneIndex::addElement(Element* element) {
    if (element) elements.emplace(element->name, element);
}

Element* SceneIndex::element(const Atom* name) const {
    auto found = elements.find(name);
    return found == elements.end() ? nullptr : found->second;
}

// A name that was never interned cannot be a key, so it returns nullptr without interning
// anything.
Element* SceneIndex::element(std::string_view name) const {
    const Atom* atom = atoms().find(name);
    return atom ? element(atom) : nullptr;
}

// budgetReported is shared with the array-scan budget, so one error line covers whichever budget
// runs out first.
bool SceneIndex::takeMember(const Scene& scene) {
    if (memberBudget > 0) {
        --memberBudget;
        return true;
    }
    if (!budgetReported)
        report(LogError, "Scene", "scene %s: too many group members; the rest are left out", scene.name->text);
    budgetReported = true;
    return false;
}

bool isElementNameCharacter(char c) {
    return c == '/' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The rules are applied in a fixed order: the language tag, then the copy suffix, then '+', then
// ':'. "lamp*3#_de" with suffix "_de" loses "#_de", then "*3", and gives name "lamp_01", copyBase
// "lamp" and 3 copies. A tag for another language skips the entry.
EntryName parseEntryName(std::string_view raw, std::string_view languageSuffix, std::string_view sceneName,
                         std::string_view fileName) {
    EntryName entry;
    std::string_view text = raw;
    size_t hash = text.rfind('#');
    if (hash != std::string_view::npos) {
        if (text.substr(hash + 1) != languageSuffix) {
            entry.skipped = true;
            return entry;
        }
        text = text.substr(0, hash);
    }
    size_t star = text.rfind('*');
    // A '*' not followed only by digits stays in the name and then fails the character check
    // below.
    if (star != std::string_view::npos && allDigits(text.substr(star + 1))) {
        entry.copies = copyCountOf(text.substr(star + 1));
        if (entry.copies == 0) {
            entry.skipped = true;
            return entry;
        }
        text = text.substr(0, star);
    }
    // "+hud" both names the element "hud" and requests the scene "hud".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        entry.requestedScene = std::string(text);
    }
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        // After ':' a '+' is required: "box:lid" is skipped, while "box:+lid" gives element box
        // with the instance request lid.
        if (colon + 1 >= text.size() || text[colon + 1] != '+') {
            entry.skipped = true;
            return entry;
        }
        entry.requestedScene = std::string(text.substr(colon + 2));
        entry.requestIsInstance = true;
        text = text.substr(0, colon);
    }
    if (text.empty()) {
        entry.skipped = true;
        return entry;
    }
    // The first character outside the name set reports the entry and skips it.
    for (char c : text) {
        if (isElementNameCharacter(c)) continue;
        // The name may be any bytes of a damaged file: only a short, escaped
        // excerpt reaches the log.
        std::string name = textExcerpt(text);
        std::string character = textExcerpt(std::string_view(&c, 1));
        std::string scene(sceneName);
        std::string file = fileName.empty() ? std::string() : " (" + std::string(fileName) + ")";
        report(LogError, "Scene", "invalid object name $%s:%s - character %s%s", scene.c_str(), name.c_str(),
               character.c_str(), file.c_str());
        entry.skipped = true;
        return entry;
    }
    // The copy suffix comes off first; the copies are numbered from the
    // element name the other rules leave.
    entry.name = std::string(text);
    // With copies, the first element takes the "_01" suffix and copyBase keeps the bare name for
    // the rest.
    if (entry.copies > 0) {
        entry.copyBase = entry.name;
        entry.name += "_01";
    }
    return entry;
}

Element* createEntryElement(SceneRegistry& registry, Scene& scene, SceneIndex& index, const EntryName& entry) {
    // A skipped entry also yields nullptr, just like a full scene.
    if (entry.skipped) return nullptr;
    Element* e = createElement(registry, scene, nullptr, atoms().intern(entry.name), false);
    if (!e) return nullptr;
    index.addElement(e);
    ElementDefinition& d = *e->definition;
    // The copy count is clamped to the uint16 field's range.
    d.copyCount = static_cast<uint16_t>(std::min(entry.copies, 65535));
    // An empty requested scene, as from "box:+", leaves the definition's request unset.
    if (!entry.requestedScene.empty()) {
        d.requestedScene = atoms().intern(entry.requestedScene);
        d.requestIsInstance = entry.requestIsInstance;
    }
    return e;
}

void createEntryCopies(SceneRegistry& registry, Scene& scene, SceneIndex& index, Element& first,
                       const EntryName& entry, std::vector<Element*>& copies) {
    char suffix[16];
    // "_%.2d" pads to two digits: lamp_02 … lamp_09, lamp_10, lamp_100. Copies made before a
    // failed clone are kept.
    for (int k = 2; k <= entry.copies; ++k) {
        std::snprintf(suffix, sizeof suffix, "_%.2d", k);
        Element* c = cloneElement(registry, scene, first, atoms().intern(entry.copyBase + suffix), nullptr, false,
                                  false);
        if (!c) return;  // the scene is full
        index.addElement(c);
        copies.push_back(c);
    }
}

// A linear scan of scene order that does not use a SceneIndex; the first match wins.
Element* findSceneElement(const Scene& scene, const Atom* name) {
    if (!name) return nullptr;
    for (Element* e : scene.elements)
        if (e && e->name == name) return e;
    return nullptr;
}

// Compares texts directly, so the name needs no interned atom.
Element* findSceneElement(const Scene& scene, std::string_view name) {
    for (Element* e : scene.elements)
        if (e && e->name->view() == name) return e;
    return nullptr;
}

namespace {

// Walks the elements of the array variable name[] ('$' table first, then
// '#'), within the index's budget of array slots; visit returns false to
// stop.
template <class Visit>
void forEachArrayElement(SceneRegistry& registry, Scene& scene, SceneIndex& index, std::string_view arrayName,
                         Visit visit) {
    // "lamp" becomes "lamp[]". Only the first table whose value is an array gets walked; the
    // return after its loop means the '#' table is not consulted, even when the '$' array is
    // empty. Every slot looked at costs budget, including slots that hold no element.
    ScriptRuntime* rt = registry.runtime;
    if (!rt || !scene.script || arrayName.empty()) return;
    std::string name(arrayName);
    if (name.size() < 2 || name.compare(name.size() - 2, 2, "[]") != 0) name += "[]";
    Atom* atom = atoms().intern(name);
    for (int prefix : {PrefixElement, PrefixVariable}) {
        VariableRef ref = rt->resolve(scene.script, prefix, atom, false);
        Value v;
        if (ref.variable) v = *ref.variable->slot;
        else if (ref.isConstant) v = ref.constant;
        ArrayRecord* array = objectOfKind<ArrayRecord>(v, KindArray);
        if (!array) continue;
        for (int32_t i = 0; i < array->count(); ++i) {
            if (index.arrayScanBudget == 0) {
                if (!index.budgetReported)
                    report(LogError, "Scene", "scene %s: too many array members looked through; the rest are left out",
                           scene.name->text);
                index.budgetReported = true;
                return;
            }
            --index.arrayScanBudget;
            if (Element* e = elementOf(array->at(i)))
                if (!visit(e)) return;
        }
        return;
    }
}

}  // namespace

std::vector<Element*> elementsOfArray(SceneRegistry& registry, Scene& scene, SceneIndex& index,
                                      std::string_view arrayName) {
    std::vector<Element*> out;
    forEachArrayElement(registry, scene, index, arrayName, [&](Element* e) {
        out.push_back(e);
        return true;
    });
    return out;
}

// An existing group is returned as it is; copiedFrom only applies to a new group. The group's
// index is its position in scene.groups.
ElementGroup* findOrCreateGroup(SceneRegistry& registry, Scene& scene, SceneIndex& index, Atom* name,
                                Scene* copiedFrom) {
    if (!name) return nullptr;
    auto found = index.groups.find(name);
    if (found != index.groups.end()) return found->second;
    if (scene.groups.size() >= static_cast<size_t>(kMaxSceneGroups)) {
        report(LogError, "Scene", "too many groups in scene %s; group %s not created", scene.name->text, name->text);
        return nullptr;
    }
    ElementGroup* g = registry.pools.groups.take();
    g->name = name;
    g->scene = &scene;
    g->copiedFrom = copiedFrom;
    g->index = static_cast<int32_t>(scene.groups.size());
    scene.groups.push_back(g);
    index.groups.emplace(name, g);
    registerSceneName(registry, scene, PrefixGroup, name, makeObjectValue(KindGroup, g));
    return g;
}

void addGroupMembers(SceneRegistry& registry, Scene& scene, SceneIndex& index, ElementGroup& group,
                     std::string_view member) {
    auto add = [&](Element* e) {
        // Returning false stops an array walk once the group reaches its size limit or the budget
        // is spent. An unknown single name yields nullptr and adds nothing.
        if (!e || group.members.size() >= static_cast<size_t>(kMaxGroupMembers)) return false;
        if (!index.takeMember(scene)) return false;
        group.members.push_back(e);
        return true;
    };
    // A trailing '*' selects the array form: "lamp*" walks lamp[].
    if (member.empty() || member.back() != '*') {
        add(index.element(member));
        return;
    }
    forEachArrayElement(registry, scene, index, member.substr(0, member.size() - 1), add);
}

uint8_t alignmentFromNumber(double value, uint8_t current) {
    // The value is rounded first, so 2.4 gives 31. Codes from 3 to 9, negatives and anything above
    // 255 keep the current code.
    const int32_t n = roundToInt(value);
    if (n == 0) return 11;
    if (n == 1) return 22;
    if (n == 2) return 31;
    if (n > 9 && n <= 255) return static_cast<uint8_t>(n);
    return current;
}

namespace {

// Rounded then clamped: 300 becomes 255 and −4 becomes 0.
uint8_t byteOf(double v) { return static_cast<uint8_t>(std::clamp(roundToInt(v), 0, 255)); }

}  // namespace

void applyTextStyle(Element& e, const double* v, int n) {
    if (n > 0) e.font = byteOf(v[0]);
    if (n > 1) e.alignment = alignmentFromNumber(v[1], e.alignment);
    // Unlike font and alignment, all three colour channels are rewritten on every call; a missing
    // one becomes 255. The outline flag changes only when a sixth number is given.
    for (int c = 0; c < 3; ++c) e.textColour[c] = n > 2 + c ? byteOf(v[2 + c]) : 255;
    if (n > 5) {
        if (v[5] != 0) e.flags |= kElementOutline;
        else e.flags &= ~kElementOutline;
    }
}

void applyWave(ElementDefinition& d, const double* v, int n, bool lastPinsSwapped) {
    if (n > 0) d.waveStripsX = byteOf(v[0]);
    if (n > 1) d.waveSpeedX = static_cast<float>(v[1]);
    if (n > 2) d.waveAmplitudeX = static_cast<float>(v[2]);
    if (n > 3) d.waveStripsY = byteOf(v[3]);
    if (n > 4) d.waveSpeedY = static_cast<float>(v[4]);
    if (n > 5) d.waveAmplitudeY = static_cast<float>(v[5]);
    // Swapping indices 2 and 3 exchanges which of numbers 8 and 9 drive the first and last Y pins.
    uint16_t pins[4] = {kWavePinFirstX, kWavePinLastX, kWavePinFirstY, kWavePinLastY};
    if (lastPinsSwapped) std::swap(pins[2], pins[3]);
    // A pin changes only when its number is present; 1 or more sets it, anything lower, such as
    // 0.5, clears it.
    for (int p = 0; p < 4 && 6 + p < n; ++p) {
        if (v[6 + p] >= 1) d.kindBits |= pins[p];
        else d.kindBits &= static_cast<uint16_t>(~pins[p]);
    }
}

void applyInheritanceText(ElementDefinition& definition, std::string_view text) {
    static constexpr size_t positions[3] = {4, 6, 8};
    static constexpr uint16_t bits[3] = {kInheritAngle, kInheritScaleX, kInheritScaleY};
    // A text shorter than a position stops the loop and leaves that bit and the later ones alone.
    // Any character other than '1' clears the bit.
    for (int i = 0; i < 3; ++i) {
        if (positions[i] >= text.size()) break;
        if (text[positions[i]] == '1') definition.kindBits |= bits[i];
        else definition.kindBits &= static_cast<uint16_t>(~bits[i]);
    }
}

void applyDimensions(const SceneRegistry& registry, Element& element, float width, float height, float anchorX,
                     float anchorY) {
    ElementDefinition& d = *element.definition;
    d.width = width;
    d.height = height;
    // A camera without a size frames the whole screen.
    if (element.name->view() == "camera") {
        if (std::fabs(d.width) < 0.001f) d.width = registry.screenWidth;
        if (std::fabs(d.height) < 0.001f) d.height = registry.screenHeight;
    }
    element.anchorX = anchorX;
    element.anchorY = anchorY;
}

void applyImageReference(Scene& scene, Element& element, const std::string& text) {
    // Pictures of system scenes that are not played stay resident.
    const uint8_t resident = scene.system && !scene.play ? 1 : 0;
    ImageReference ref = parseImageReference(scene.folderText(), text, true, scene.name->text, resident);
    if (!ref.asset) return;
    element.definition->image = ref.asset;
    element.blendMode = ref.blend;
}

void applyKeyTimeRange(ElementDefinition& definition, const KeyTimeRange& range) {
    // Key times are in hundredths. Because KeyTimeRange starts at 0, least ≤ 0 and greatest ≥ 0,
    // so a least of −250 gives startTime 2.5 and a greatest of 400 gives loopTime 4.
    definition.startTime = static_cast<float>(-static_cast<double>(range.least) / 100.0);
    definition.loopTime = static_cast<float>(static_cast<double>(range.greatest) / 100.0);
}

Track& beginTrack(ElementDefinition& definition, int value, size_t capacity) {
    // The track set is created on first use. The reserve is capped at kMaxTrackKeys, so a large
    // capacity claim does not allocate beyond it.
    if (!definition.tracks) definition.tracks = std::make_unique<TrackSet>();
    Track& track = definition.tracks->tracks[value];
    track.keys.clear();
    track.keys.reserve(std::min(capacity, static_cast<size_t>(kMaxTrackKeys)));
    return track;
}

void dropTrackIfEmpty(ElementDefinition& definition, int value) {
    if (!definition.tracks) return;
    Track& track = definition.tracks->tracks[value];
    if (!track.keys.empty()) return;
    // Assigning a fresh vector releases the storage that clear would keep. The whole set is
    // dropped only when has reports no value with a track.
    track.keys = std::vector<TrackKey>();
    for (int i = 0; i < kElementValueCount; ++i)
        if (definition.tracks->has(i)) return;
    definition.tracks.reset();
}

}  // namespace mengine
