// Scene descriptions: the two readers (the line form ".scene" and the JSON
// form ".mscene"), the entry name rules they share and the building steps
// both use to turn entries into elements, groups and tracks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/scene_registry.h"

namespace mengine {

// Most copies one "*N" entry makes: a scene holds no more elements anyway.
constexpr int kMaxEntryCopies = kMaxSceneElements;
// Most groups of one scene and most members of one group.
constexpr int kMaxSceneGroups = 32767;
constexpr int kMaxGroupMembers = 65535;

// Lookups by name while a scene is filled, so that big scenes cost no
// quadratic searches, and the budgets that bound group building.
struct SceneIndex {
    std::unordered_map<const Atom*, Element*> elements;  // the first of each name
    std::unordered_map<const Atom*, ElementGroup*> groups;
    // Group members one scene may gain, and array slots looked through for
    // "name*" members.
    size_t memberBudget = 1u << 18;
    size_t arrayScanBudget = 1u << 22;
    bool budgetReported = false;
    bool fullReported = false;  // the scene ran out of element slots

    // Indexes the elements and groups the scene holds now.
    void build(const Scene& scene);
    void addElement(Element* element);
    Element* element(const Atom* name) const;
    Element* element(std::string_view name) const;
    // Takes one member from the budget; false (reported once) when spent.
    bool takeMember(const Scene& scene);
};

// An entry name after the name rules: "sign#_de" (language), "lamp*3"
// (copies), "+hud" (include that scene under the root), "box:+lid"
// (instance the scene lid for the element box).
struct EntryName {
    bool skipped = false;    // no element (other language, *0, bad name)
    std::string name;        // the element's name ("lamp_01" for lamp*3)
    std::string copyBase;    // copies are "%s_%.2d" of this, 2..copies
    int copies = 0;          // N of "*N"; 0 without the suffix
    std::string requestedScene;
    bool requestIsInstance = false;
};

// Applies the name rules to a raw entry name. A bad character is reported
// ("invalid object name ...") with sceneName, and fileName after the words
// when given; the other skips are silent.
EntryName parseEntryName(std::string_view raw, std::string_view languageSuffix, std::string_view sceneName,
                         std::string_view fileName = {});

// True for the characters an element name may hold: '/', digits, ASCII
// letters and '_'.
bool isElementNameCharacter(char c);

// The element of the entry (its definition carries the copy count and the
// scene request), or nullptr when the scene is full.
Element* createEntryElement(SceneRegistry& registry, Scene& scene, SceneIndex& index, const EntryName& entry);
// The copies 2..N of a complete entry, cloned from its first element.
// Appends them to copies (the first element is not included).
void createEntryCopies(SceneRegistry& registry, Scene& scene, SceneIndex& index, Element& first,
                       const EntryName& entry, std::vector<Element*>& copies);

// Registers value under name as a variable of the scene's script with that
// prefix (a numbered name such as door_2 fills its array's element).
void registerSceneName(SceneRegistry& registry, Scene& scene, int prefix, Atom* name, const Value& value);

// The first element of the scene with that name, or nullptr.
Element* findSceneElement(const Scene& scene, const Atom* name);
Element* findSceneElement(const Scene& scene, std::string_view name);

// The elements an array variable of the scene's script holds ("lamp[]": the
// `$` array first, then the `#` one), in order. "[]" is added when missing.
// Slots looked through are taken from index's array budget.
std::vector<Element*> elementsOfArray(SceneRegistry& registry, Scene& scene, SceneIndex& index,
                                      std::string_view arrayName);

// The group of that name, created and registered as a `~` name of the
// scene's script when missing (nullptr when the scene has too many).
ElementGroup* findOrCreateGroup(SceneRegistry& registry, Scene& scene, SceneIndex& index, Atom* name,
                                Scene* copiedFrom);
// Adds members by the group member rules: "door" adds that element, "lamp*"
// every element of the array lamp[].
void addGroupMembers(SceneRegistry& registry, Scene& scene, SceneIndex& index, ElementGroup& group,
                     std::string_view member);

// The two-digit alignment code of a number: 0 → 11, 1 → 22, 2 → 31, a
// code above 9 as it is; 3..9 keep the current code.
uint8_t alignmentFromNumber(double value, uint8_t current);
// Text style from up to six numbers: font, alignment number, red, green,
// blue (255 when missing, held to 0..255) and the outline flag.
void applyTextStyle(Element& element, const double* numbers, int count);
// Wave from up to ten numbers: strips, speed and amplitude across, the
// same down, then the pins (set at 1 or more). The JSON form gives the
// last two pins in the other order.
void applyWave(ElementDefinition& definition, const double* numbers, int count, bool lastPinsSwapped);
// Inheritance bits from the characters at positions 4, 6 and 8.
void applyInheritanceText(ElementDefinition& definition, std::string_view text);
// Definition size and element anchor; the camera takes the screen size for
// a size of about 0.
void applyDimensions(const SceneRegistry& registry, Element& element, float width, float height, float anchorX,
                     float anchorY);
// The element's image from an image reference text (folders kept as
// written, otherwise the scene folder); the reference's blend goes to the
// element. No asset manager or an empty text leaves the image unchanged.
void applyImageReference(Scene& scene, Element& element, const std::string& text);

// Key times seen in one entry, for the definition's start and loop times.
struct KeyTimeRange {
    int32_t least = 0, greatest = 0;
    void add(int32_t time) {
        if (time < least) least = time;
        if (time > greatest) greatest = time;
    }
};
void applyKeyTimeRange(ElementDefinition& definition, const KeyTimeRange& range);

// The track of that value made empty (the track set is created when
// needed), ready for keys.
Track& beginTrack(ElementDefinition& definition, int value, size_t capacity);
// Removes an empty track, and the track set when no track is left.
void dropTrackIfEmpty(ElementDefinition& definition, int value);

// Reads a description text into the scene. fileName names the file in
// reports. Entry requests (inclusion, instancing) are left on the
// definitions of the elements that made them. index must hold the scene's
// elements and groups and is kept up to date.
void readSceneDescriptionText(SceneRegistry& registry, Scene& scene, SceneIndex& index, const std::string& text,
                              const std::string& fileName);
// The same for the JSON form; a text that does not parse is reported and
// gives no elements.
void readSceneDescriptionJson(SceneRegistry& registry, Scene& scene, SceneIndex& index, const std::string& text,
                              const std::string& fileName);

}  // namespace mengine
