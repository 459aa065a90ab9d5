// The JSON form of scene descriptions: "elements" (member order is draw
// order, "C" holds children) and "groups".
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "platform/log.h"
#include "scene/hotspot.h"
#include "scene/scene_description.h"
#include "scene/scene_update.h"

namespace mengine {

namespace {

using JsonValue = rapidjson::Value;

// Deepest nesting of children taken.
constexpr int kMaxChildDepth = 64;

// Builds the view from the stored length, so text after an embedded NUL is kept and nothing is
// copied. Every caller passes a member name or a value already checked with IsString.
std::string_view textOf(const JsonValue& v) { return std::string_view(v.GetString(), v.GetStringLength()); }

bool isKey(const JsonValue& name, std::string_view key) { return textOf(name) == key; }

// Integers and doubles alike come back as double; strings, arrays, null and booleans give the
// fallback.
double numberOr(const JsonValue& v, double fallback) { return v.IsNumber() ? v.GetDouble() : fallback; }

// Up to max leading numbers of an array (non-numbers count as 0).
int readNumbers(const JsonValue& array, double* out, int max) {
    // Returns how many slots were written and leaves later slots untouched, so callers can preset
    // defaults. Example: ["a", 2] with max 4 writes {0, 2}, returns 2 and keeps slots 2 and 3.
    if (!array.IsArray()) return 0;
    int n = 0;
    for (const JsonValue& item : array.GetArray()) {
        if (n >= max) break;
        out[n++] = numberOr(item, 0);
    }
    return n;
}

// Maps a property key to the value it animates and to a factor applied to plain values and key
// values. Example: "Sx": 150 stores 1.5, "R": 255 stores 1.0. Unlike the line form, this percent
// scaling does not depend on a version record, and "R" here is red, not scale.
struct TrackKeyName {
    const char* key;
    int value;
    float factor;
};
constexpr TrackKeyName kTrackKeys[] = {
    {"X", ValueX, 1},       {"Y", ValueY, 1},           {"Z", ValueZ, 1},
    {"An", ValueAngle, 1},  {"Em", ValueEmission, 1},   {"Sx", ValueScaleX, 0.01f},
    {"Sy", ValueScaleY, 0.01f}, {"A", ValueAlpha, 0.01f}, {"R", ValueRed, 1.0f / 255.0f},
    {"G", ValueGreen, 1.0f / 255.0f}, {"B", ValueBlue, 1.0f / 255.0f},
};

// Keeps references only; fileName_ must outlive the reader, which holds because
// readSceneDescriptionJson uses a temporary.
class JsonReader {
public:
    JsonReader(SceneRegistry& registry, Scene& scene, SceneIndex& index, const std::string& fileName)
        : registry_(registry), scene_(scene), index_(index), fileName_(fileName) {}

    void read(const std::string& text) {
        rapidjson::Document document;
        // Iterative parsing: no nesting depth can exhaust the stack.
        document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
        if (document.HasParseError()) {
            report(LogError, "Scene", "%s: scene description does not parse: %s (offset %zu)", fileName_.c_str(),
                   rapidjson::GetParseError_En(document.GetParseError()), document.GetErrorOffset());
            return;
        }
        if (!document.IsObject()) {
            report(LogError, "Scene", "%s: scene description is not a JSON object", fileName_.c_str());
            return;
        }
        // Root members are taken in document order, and "elements" or "groups" may appear more
        // than once, each copy applied in turn; other keys and non-object values are skipped.
        const JsonValue& root = document;
        for (const auto& member : root.GetObject()) {
            if (isKey(member.name, "elements") && member.value.IsObject()) elements(member.value, nullptr, 0);
            else if (isKey(member.name, "groups") && member.value.IsObject()) groups(member.value);
        }
    }

private:
    void elements(const JsonValue& object, Element* parent, int depth) {
        // Top-level entries have depth 0, so entries 64 levels of "C" down are still read and
        // deeper ones are refused with one message per refused object.
        if (depth > kMaxChildDepth) {
            report(LogError, "Scene", "%s: children nested deeper than %d; ignored", fileName_.c_str(),
                   kMaxChildDepth);
            return;
        }
        for (const auto& member : object.GetObject()) {
            EntryName entry =
                parseEntryName(textOf(member.name), registry_.languageSuffix, scene_.name->view(), fileName_);
            // A skipped entry leaves no placeholder in the scene, unlike the line form, which
            // pushes a null slot.
            if (entry.skipped) continue;
            Element* e = createEntryElement(registry_, scene_, index_, entry);
            if (!e) continue;
            if (parent) setElementParent(*e, parent);
            KeyTimeRange times;
            // Properties run first because finaliseHotspot and applyKeyTimeRange read the polygons
            // and key times they collect.
            if (member.value.IsObject()) properties(*e, member.value, times, depth);
            finaliseHotspot(*e->definition, static_cast<float>(registry_.hotspotSizeIncrement));
            applyKeyTimeRange(*e->definition, times);
            // Copies are made only after the element and its children are fully set up, and each
            // copy gets the same parent as the original.
            if (entry.copies > 1) {
                std::vector<Element*> copies;
                createEntryCopies(registry_, scene_, index_, *e, entry, copies);
                if (parent)
                    for (Element* c : copies) setElementParent(*c, parent);
            }
        }
    }

    // Members apply in the object's order, so a repeated key applies again and overrides. Track
    // keys are tried first through kTrackKeys.
    void properties(Element& e, const JsonValue& object, KeyTimeRange& times, int depth) {
        ElementDefinition& d = *e.definition;
        for (const auto& member : object.GetObject()) {
            const JsonValue& name = member.name;
            const JsonValue& v = member.value;
            bool handled = false;
            for (const TrackKeyName& t : kTrackKeys) {
                if (!isKey(name, t.key)) continue;
                track(e, t.value, t.factor, v, times);
                handled = true;
                break;
            }
            if (handled) continue;
            if (isKey(name, "I")) {
                image(e, v);
            } else if (isKey(name, "i")) {
                const int32_t blend = roundToInt(numberOr(v, 0));
                // The value is rounded, and only 1 or 2 survive; 1.6 becomes 2, while 3 or -1
                // becomes 0.
                e.blendMode = blend == 1 || blend == 2 ? blend : 0;
            } else if (isKey(name, "F")) {
                if (v.IsString()) applyInheritanceText(d, textOf(v));
            } else if (isKey(name, "D")) {
                // The last two numbers default to 0.5 when the array is shorter; [100, 50] gives
                // 100, 50, 0.5, 0.5.
                double n[4] = {0, 0, 0.5, 0.5};
                readNumbers(v, n, 4);
                applyDimensions(registry_, e, static_cast<float>(n[0]), static_cast<float>(n[1]),
                                static_cast<float>(n[2]), static_cast<float>(n[3]));
            } else if (isKey(name, "S")) {
                double n[10];
                // Only the count actually read is passed on, so unread slots of n are never meant
                // to be used.
                applyWave(d, n, readNumbers(v, n, 10), true);
            } else if (isKey(name, "T")) {
                double n[6];
                applyTextStyle(e, n, readNumbers(v, n, 6));
            } else if (isKey(name, "Tk")) {
                // Interned once on the first "Tk" and reused for every later element.
                static Atom* const textKey = atoms().internPermanent("text_key");
                if (v.IsString()) e.properties.getOrCreate(textKey) = Value::makeText(atoms().intern(textOf(v)));
            } else if (isKey(name, "Hs")) {
                hotspot(d, v);
            } else if (isKey(name, "Hh")) {
                double n[2] = {0, 0};
                // The centre changes only when both numbers are present; the line form's W record
                // sets missing numbers to 0 instead.
                if (readNumbers(v, n, 2) == 2) setHotspotCentre(d, static_cast<float>(n[0]), static_cast<float>(n[1]));
            } else if (isKey(name, "C")) {
                // Children are created at the point "C" appears, and any keys after it still apply
                // to this element.
                if (v.IsObject()) elements(v, &e, depth + 1);
            }
        }
    }

    // "I": [file, blend, fps, first frame, first-frame delay, frame width,
    // frame height]; the delay is taken as it is, not as seconds.
    void image(Element& e, const JsonValue& v) {
        // The array is rebuilt as the line form's "file n1 n2 …" text so that applyImageReference
        // parses both forms alike. Items past the seventh are ignored.
        if (!v.IsArray() || v.Empty() || !v[0].IsString()) return;
        std::string reference(textOf(v[0]));
        const rapidjson::SizeType count = std::min<rapidjson::SizeType>(v.Size(), 7);
        char number[40];
        for (rapidjson::SizeType i = 1; i < count; ++i) {
            // The delay goes in below, unscaled; 0 keeps its place here.
            const double n = i == 4 ? 0.0 : numberOr(v[i], 0);
            // %.9g keeps whole numbers short; 12 becomes " 12" and 0.5 becomes " 0.5". Example:
            // ["a.png", 1, 12, 0, 300] gives "a.png 1 12 0 0", and the delay is set afterwards.
            std::snprintf(number, sizeof number, " %.9g", n);
            reference += number;
        }
        applyImageReference(scene_, e, reference);
        MImageAsset* asset = e.definition->image;
        // The asset can be null when the reference does not resolve. The delay is applied only
        // when the array has at least five items, and it is clamped to fit int16_t.
        if (asset && count > 4)
            asset->delay = static_cast<int16_t>(std::clamp(roundToInt(numberOr(v[4], 0)), -32767, 32767));
    }

    void track(Element& e, int value, float factor, const JsonValue& v, KeyTimeRange& times) {
        ElementDefinition& d = *e.definition;
        // A plain number sets the current value only, scaled by the factor, and creates no track.
        if (v.IsNumber()) {
            e.values[value] = static_cast<float>(v.GetDouble() * factor);
            return;
        }
        if (!v.IsArray()) return;
        rapidjson::SizeType count = v.Size();
        if (count > static_cast<rapidjson::SizeType>(kMaxTrackKeys)) {
            report(LogError, "Scene", "too many animation keys! (%s)", fileName_.c_str());
            count = kMaxTrackKeys;
        }
        Track* stored = nullptr;
        for (rapidjson::SizeType i = 0; i < count; ++i) {
            const JsonValue& item = v[i];
            double n[6];
            // The IsNumber check below is needed because readNumbers turns non-numbers into 0 and
            // would let them through. Any key that is not six numbers is skipped.
            if (!item.IsArray() || item.Size() < 6 || readNumbers(item, n, 6) < 6) continue;
            bool numeric = true;
            for (rapidjson::SizeType j = 0; j < 6; ++j) numeric = numeric && item[j].IsNumber();
            if (!numeric) continue;
            TrackKey k;
            k.time = truncateToInt(n[0]);
            k.value = static_cast<float>(n[1] * factor);
            // Only the key value is scaled; the four extra numbers are stored as written.
            for (int j = 0; j < 4; ++j) k.extra[j] = static_cast<float>(n[2 + j]);
            // The track is started on the first valid key, and that key's value becomes the
            // element's current value. A track with one valid key is kept, whereas the line form
            // drops it.
            if (!stored) {
                stored = &beginTrack(d, value, count);
                e.values[value] = k.value;
            }
            times.add(k.time);
            stored->keys.push_back(k);
        }
    }

    // "Hs": [normal polygons, exclusion polygons], each a flat x, y list.
    void hotspot(ElementDefinition& d, const JsonValue& v) {
        // A badly shaped value keeps any earlier polygons; only a well-shaped one clears them.
        if (!v.IsArray() || v.Size() != 2 || !v[0].IsArray() || !v[1].IsArray()) {
            report(LogError, "Scene", "%s: hotspot of an element is not two polygon lists; ignored",
                   fileName_.c_str());
            return;
        }
        d.polygons.clear();
        for (int list = 0; list < 2; ++list) {
            for (const JsonValue& polygon : v[list].GetArray()) {
                // The cap counts normal and exclusion polygons together, and reaching it ends both
                // lists.
                if (d.polygons.size() >= static_cast<size_t>(kMaxPolygons)) return;
                if (!polygon.IsArray()) continue;
                const rapidjson::SizeType n = polygon.Size();
                // A polygon needs an even count between 6 numbers (3 points) and 2 ×
                // kMaxPolygonPoints; others are skipped silently. Example: [0,0, 10,0, 10,10]
                // gives 3 points with y 0, 0, -10.
                if (n % 2 != 0 || n < 6 || n > 2 * kMaxPolygonPoints) continue;
                HotspotPolygon p;
                p.exclusion = list == 1;
                p.pointCount = static_cast<int>(n / 2);
                p.x.reserve(p.pointCount + 1);
                p.y.reserve(p.pointCount + 1);
                for (rapidjson::SizeType i = 0; i < n; i += 2) {
                    p.x.push_back(static_cast<float>(numberOr(polygon[i], 0)));
                    p.y.push_back(static_cast<float>(-numberOr(polygon[i + 1], 0)));
                }
                d.polygons.push_back(std::move(p));
            }
        }
    }

    void groups(const JsonValue& object) {
        for (const auto& member : object.GetObject()) {
            // The group is found or created before the value is checked, so a name whose value is
            // not an array still creates an empty group. Items that are not strings are skipped.
            ElementGroup* group = findOrCreateGroup(registry_, scene_, index_, atoms().intern(textOf(member.name)), nullptr);
            if (!group || !member.value.IsArray()) continue;
            for (const JsonValue& item : member.value.GetArray())
                if (item.IsString()) addGroupMembers(registry_, scene_, index_, *group, textOf(item));
        }
    }

    SceneRegistry& registry_;
    Scene& scene_;
    SceneIndex& index_;
    const std::string& fileName_;
};

}  // namespace

// A parse error or a non-object root is logged and changes nothing in the scene.
void readSceneDescriptionJson(SceneRegistry& registry, Scene& scene, SceneIndex& index, const std::string& text,
                              const std::string& fileName) {
    JsonReader(registry, scene, index, fileName).read(text);
}

}  // namespace mengine
