// The line form of scene descriptions: one record a line, a letter and its
// text, applied to the element of the last "O" record.
#include <algorithm>
#include <cstring>

#include "core/base/decimal.h"
#include "core/base/line_reader.h"
#include "core/base/numbers.h"
#include "core/base/token_reader.h"
#include "platform/log.h"
#include "scene/hotspot.h"
#include "scene/scene_description.h"
#include "scene/scene_update.h"
#include "script/values.h"

namespace mengine {

namespace {

// Record text after the letter is cut to this many bytes.
constexpr size_t kMaxRecordText = 255;

// The value a track letter animates, or -1.
int trackValueOf(char letter) {
    switch (letter) {
        case 'X': return ValueX;
        case 'Y': return ValueY;
        case 'Z': return ValueZ;
        case 'R': return ValueScaleX;
        case 'S': return ValueScaleY;
        case 'A': return ValueAngle;
        case 'B': return ValueAlpha;
        case 'r': return ValueRed;
        case 'g': return ValueGreen;
        case 'b': return ValueBlue;
        case 'E': return ValueEmission;
        default: return -1;
    }
}

// Up to max numbers of a record text.
int readNumbers(char* text, double* out, int max) {
    // Splits on the tokens TokenReader gives and converts each with readDecimal, stopping at max
    // or at the end of the text; later slots of out stay untouched.
    TokenReader tokens(text);
    int n = 0;
    while (n < max) {
        const char* token = tokens.next();
        if (!token) break;
        out[n++] = readDecimal(token);
    }
    return n;
}

// Reads line by line with one current entry. startEntry resets the per-entry state, and
// finishEntry applies its deferred work: the last track and polygon checks, the hotspot, the
// key-time range, the pixel shift and the copies. Parent links are collected and applied after the
// last line because they may name later entries.
class TextReader {
public:
    TextReader(SceneRegistry& registry, Scene& scene, SceneIndex& index, const std::string& fileName)
        : registry_(registry), scene_(scene), index_(index), fileName_(fileName) {}

    void read(const std::string& text) {
        std::string buffer = text;  // the line reader splits in place
        LineReader lines(buffer.data(), buffer.size());
        while (char* line = lines.next()) {
            line_ = lines.lineNumber();
            record(line, lines.length());
        }
        // Closes the last entry when the file has no final "." record.
        finishEntry();
        applyParentLinks();
        // Text without a single file record is no description (garbage, a
        // wrong encoding); a file of blank lines is an element-less scene.
        if (sawText_ && !sawFileRecord_)
            report(LogWarning, "Scene", "%s: nothing read from the scene description", fileName_.c_str());
    }

private:
    // Entries are indexed by the order of "O" records, starting at 1 in p records. Skipped or
    // failed entries are still pushed with a null first, so numbering counts every O record.
    struct Entry {
        Element* first = nullptr;
        std::vector<Element*> copies;
    };
    // None means no Q since the last q or close. Discarded means the current Q's points are to be
    // ignored. Active means points go to the last polygon in d.polygons.
    enum class PolygonState { None, Discarded, Active };

    void fault(const char* what) { report(LogError, "Scene", "%s:%d: %s", fileName_.c_str(), line_, what); }
    // Faults that repeat line after line are told once per entry.
    void faultOnce(uint32_t kind, const char* what) {
        if (reported_ & kind) return;
        reported_ |= kind;
        fault(what);
    }

    void record(const char* line, size_t length) {
        size_t i = 0;
        while (i < length && (line[i] == '\r' || line[i] == '\n' || line[i] == ' ')) ++i;
        // Blank lines return here before sawText_ is set.
        if (i >= length) return;
        sawText_ = true;
        // Example: "X  3" gives letter X and text "3".
        const char letter = line[i++];
        while (i < length && line[i] == ' ') ++i;
        char text[kMaxRecordText + 1];
        size_t n = std::min(length - i, kMaxRecordText);
        std::memcpy(text, line + i, n);
        text[n] = '\0';
        n = std::strlen(text);  // a NUL inside the line ends its text

        // Records that belong to the file, not to an element.
        if (std::strchr("O.VCcp", letter) && letter != '\0') sawFileRecord_ = true;
        // These records are handled even when there is no current element.
        switch (letter) {
            case 'O': startEntry(text); return;
            case '.': finishEntry(); return;
            // The version takes effect only for tracks started after this record, since startTrack
            // reads it at that moment.
            case 'V': version_ = readDecimal(text); return;
            case 'C':
                // An empty C record clears the group, so the c records after it are ignored.
                group_ = n ? findOrCreateGroup(registry_, scene_, index_, atoms().intern(text), nullptr) : nullptr;
                return;
            case 'c':
                if (group_ && n) addGroupMembers(registry_, scene_, index_, *group_, text);
                return;
            case 'p': {
                double numbers[2];
                if (readNumbers(text, numbers, 2) == 2)
                    parentLinks_.push_back({truncateToInt(numbers[0]), truncateToInt(numbers[1])});
                return;
            }
            default: break;
        }
        // Element records before any O, after a skipped O or after "." are ignored.
        if (!current_) return;
        Element& e = *current_;
        ElementDefinition& d = *e.definition;
        const int track = trackValueOf(letter);
        if (track >= 0) {
            // For track letters the text is the number of K records that follow.
            startTrack(track, readInteger(text));
            return;
        }
        switch (letter) {
            case 'D': {
                double v[4] = {0, 0, 0.5, 0.5};
                readNumbers(text, v, 4);
                applyDimensions(registry_, e, static_cast<float>(v[0]), static_cast<float>(v[1]),
                                static_cast<float>(v[2]), static_cast<float>(v[3]));
                break;
            }
            case 'F': applyInheritanceText(d, std::string_view(text, n)); break;
            case 'I': applyImageReference(scene_, e, text); break;
            case 'i': {
                const int32_t blend = readInteger(text);
                e.blendMode = blend == 1 || blend == 2 ? blend : 0;
                break;
            }
            case 'G': textStyle(e, text); break;
            case 't': {
                static Atom* const textKey = atoms().internPermanent("text_key");
                e.properties.getOrCreate(textKey) = Value::makeText(atoms().intern(std::string_view(text, n)));
                break;
            }
            // Passes false where the JSON form passes true.
            case 'T': wave(d, text); break;
            case 'W': {
                double v[2] = {0, 0};
                readNumbers(text, v, 2);
                setHotspotCentre(d, static_cast<float>(v[0]), static_cast<float>(v[1]));
                break;
            }
            case 'q': polygonCount(d, readInteger(text)); break;
            case 'Q': polygon(d, text); break;
            // u only stores x; v commits the pair. A u without a v is lost, and a v without a new
            // u reuses the previous x.
            case 'u': pointX(readDecimal(text)); break;
            case 'v': pointY(d, readDecimal(text)); break;
            case 'K': key(e, text); break;
            default: break;  // other letters mean nothing here
        }
    }

    void startEntry(const char* rawName) {
        // The previous entry is finished first so that its deferred work uses its own state,
        // before the resets below.
        finishEntry();
        entry_ = parseEntryName(rawName, registry_.languageSuffix, scene_.name->view(), fileName_);
        current_ = entry_.skipped ? nullptr : createEntryElement(registry_, scene_, index_, entry_);
        if (entry_.skipped && scene_.elements.size() < static_cast<size_t>(kMaxSceneElements)) {
            // The slot keeps later elements at the positions the file gives them.
            scene_.elements.push_back(nullptr);
        }
        // An Entry is pushed even for skipped or failed names so that p record numbers stay
        // aligned.
        entries_.push_back(Entry{current_, {}});
        track_ = -1;
        times_ = KeyTimeRange();
        hasShift_[0] = hasShift_[1] = false;
        shift_[0] = shift_[1] = 0;
        polygonsDeclared_ = polygonsRead_ = 0;
        polygonState_ = PolygonState::None;
        pendingX_ = 0;
        reported_ = 0;
    }

    void finishEntry() {
        if (!current_) return;
        Element& e = *current_;
        ElementDefinition& d = *e.definition;
        // Closing the open track and polygon first lets their shortfall checks and drops happen
        // before the hotspot is finalised.
        closeTrack();
        closePolygon(d);
        if (polygonsRead_ < polygonsDeclared_) fault("fewer Q records than the q count");
        finaliseHotspot(d, static_cast<float>(registry_.hotspotSizeIncrement));
        applyKeyTimeRange(d, times_);
        // Whole-pixel correction: the element rests on whole pixels at time 0.
        for (int axis = 0; axis < 2; ++axis) {
            if (!hasShift_[axis]) continue;
            const int value = axis == 0 ? ValueX : ValueY;
            e.values[value] += shift_[axis];
            if (d.tracks)
                for (TrackKey& k : d.tracks->tracks[value].keys) k.value += shift_[axis];
        }
        // entries_.back() is this entry, pushed by startEntry, so the copies are recorded for
        // applyParentLinks.
        if (entry_.copies > 1) createEntryCopies(registry_, scene_, index_, e, entry_, entries_.back().copies);
        current_ = nullptr;
    }

    static void textStyle(Element& e, char* text) {
        double v[6];
        applyTextStyle(e, v, readNumbers(text, v, 6));
    }

    static void wave(ElementDefinition& d, char* text) {
        double v[10];
        applyWave(d, v, readNumbers(text, v, 10), false);
    }

    // Tracks: "X 3" then three K records.
    void startTrack(int value, int32_t count) {
        closeTrack();
        // Negative counts become 0 below. A count of 0 or 1 stores no track: an existing track for
        // that value is cleared and dropped, and the K records only set the value.
        if (count > kMaxTrackKeys) {
            report(LogError, "Scene", "too many animation keys! (%s:%d)", fileName_.c_str(), line_);
            count = kMaxTrackKeys;
        }
        track_ = value;
        trackDeclared_ = std::max(count, 0);
        trackRead_ = 0;
        // Version 1 files give scales and alpha in percent.
        trackFactor_ = 1;
        // Example: after "V 1", "S 2" with a key value of 50 stores 0.5; colours are divided by
        // 255 in any version.
        if ((value == ValueScaleX || value == ValueScaleY || value == ValueAlpha) && version_ >= 1) trackFactor_ = 0.01f;
        if (value == ValueRed || value == ValueGreen || value == ValueBlue) trackFactor_ = 1.0f / 255.0f;
        trackStored_ = trackDeclared_ >= 2;
        ElementDefinition& d = *current_->definition;
        if (trackStored_) beginTrack(d, value, 0);
        else if (d.tracks) {
            d.tracks->tracks[value].keys.clear();
            dropTrackIfEmpty(d, value);
        }
    }

    void closeTrack() {
        if (track_ < 0) return;
        if (trackRead_ < trackDeclared_) fault("fewer K records than the track declares");
        // One key is a value, not an animation.
        ElementDefinition& d = *current_->definition;
        // The check uses the keys actually read, so a track declared with 3 keys but given only 1
        // is dropped as well.
        if (trackStored_ && d.tracks && d.tracks->tracks[track_].keys.size() < 2) {
            d.tracks->tracks[track_].keys.clear();
            dropTrackIfEmpty(d, track_);
        }
        track_ = -1;
    }

    void key(Element& e, char* text) {
        if (track_ < 0) {
            faultOnce(1, "K record outside a track; ignored");
            return;
        }
        if (trackRead_ >= trackDeclared_) {
            faultOnce(2, "more K records than the track declares; ignored");
            return;
        }
        double v[2] = {0, 0};
        const int n = readNumbers(text, v, 2);
        TrackKey k;
        // "K t v" gives time t and value v; a single number is the value at time 0.
        k.time = n >= 2 ? truncateToInt(v[0]) : 0;
        k.value = static_cast<float>((n >= 2 ? v[1] : v[0]) * trackFactor_);
        // The first key sets the element's current value even when no track is stored.
        if (trackRead_ == 0) e.values[track_] = k.value;
        times_.add(k.time);
        // X and Y keys at time 0 or earlier record the shift, and the last such key wins.
        if ((track_ == ValueX || track_ == ValueY) && k.time <= 0) {
            const int axis = track_ == ValueX ? 0 : 1;
            shift_[axis] = static_cast<float>(roundToInt(k.value)) - k.value;
            hasShift_[axis] = true;
        }
        // tracks is non-null here because startTrack called beginTrack whenever trackStored_ is
        // set.
        if (trackStored_) e.definition->tracks->tracks[track_].keys.push_back(k);
        ++trackRead_;
    }

    // Hotspots: "q 2", then per polygon "Q 4 [1]" and u/v pairs.
    void polygonCount(ElementDefinition& d, int32_t count) {
        // Closing first checks the pending polygon before the list is cleared.
        closePolygon(d);
        if (count > kMaxPolygons) {
            fault("more than 100 polygons; cut to 100");
            count = kMaxPolygons;
        }
        // A q record replaces all polygons read so far for this entry.
        d.polygons.clear();
        polygonsDeclared_ = std::max(count, 0);
        polygonsRead_ = 0;
        d.polygons.reserve(polygonsDeclared_);
        polygonState_ = PolygonState::None;
    }

    void polygon(ElementDefinition& d, char* text) {
        closePolygon(d);
        if (polygonsRead_ >= polygonsDeclared_) {
            faultOnce(16, "more Q records than the q count; polygon ignored");
            polygonState_ = PolygonState::Discarded;
            return;
        }
        // A Q with fewer than 3 points still counts toward the declared number.
        ++polygonsRead_;
        double v[2] = {0, 0};
        readNumbers(text, v, 2);
        int32_t points = truncateToInt(v[0]);
        if (points > kMaxPolygonPoints) {
            fault("more than 100 points in a polygon; cut to 100");
            points = kMaxPolygonPoints;
        }
        if (points < 3) {
            polygonState_ = PolygonState::Discarded;
            return;
        }
        HotspotPolygon& p = d.polygons.emplace_back();
        // Any non-zero second number marks an exclusion polygon.
        p.exclusion = v[1] != 0;
        p.pointCount = points;
        p.x.reserve(points + 1);
        p.y.reserve(points + 1);
        polygonState_ = PolygonState::Active;
    }

    void pointX(double x) {
        // x is still stored after the message, unlike pointY, which returns.
        if (polygonState_ == PolygonState::None) faultOnce(4, "point before any Q record; ignored");
        pendingX_ = static_cast<float>(x);
    }

    void pointY(ElementDefinition& d, double y) {
        if (polygonState_ == PolygonState::None) {
            faultOnce(4, "point before any Q record; ignored");
            return;
        }
        if (polygonState_ != PolygonState::Active) return;
        HotspotPolygon& p = d.polygons.back();
        if (static_cast<int>(p.y.size()) >= p.pointCount) {
            faultOnce(8, "more points than the polygon declares; ignored");
            return;
        }
        p.x.push_back(pendingX_);
        // y is negated, as in the JSON form.
        p.y.push_back(static_cast<float>(-y));
    }

    void closePolygon(ElementDefinition& d) {
        if (polygonState_ != PolygonState::Active) return;
        polygonState_ = PolygonState::None;
        HotspotPolygon& p = d.polygons.back();
        const int read = static_cast<int>(p.y.size());
        if (read >= p.pointCount) return;
        fault(read < 3 ? "polygon with fewer than 3 of its points; dropped"
                       : "polygon with fewer points than declared; kept with those read");
        // Polygons with at least 3 read points stay.
        if (read < 3) d.polygons.pop_back();
    }

    void applyParentLinks() {
        const int count = static_cast<int>(entries_.size());
        for (const auto& [childNumber, parentNumber] : parentLinks_) {
            // Out-of-range numbers and self-links are skipped without a message.
            if (childNumber < 1 || childNumber > count || parentNumber < 1 || parentNumber > count ||
                childNumber == parentNumber)
                continue;
            Entry& child = entries_[childNumber - 1];
            Entry& parent = entries_[parentNumber - 1];
            if (!child.first || !parent.first) continue;
            setElementParent(*child.first, parent.first);
            // Copy k follows the parent's copy k when there is one.
            for (size_t k = 0; k < child.copies.size(); ++k)
                setElementParent(*child.copies[k], k < parent.copies.size() ? parent.copies[k] : parent.first);
        }
    }

    SceneRegistry& registry_;
    Scene& scene_;
    SceneIndex& index_;
    const std::string& fileName_;
    // The number of the line being read, used only in messages.
    int line_ = 0;
    // Stays 0 until a V record, and applies file-wide from that point on.
    double version_ = 0;
    std::vector<Entry> entries_;
    std::vector<std::pair<int32_t, int32_t>> parentLinks_;
    // Carries over across entries until the next C record.
    ElementGroup* group_ = nullptr;

    Element* current_ = nullptr;
    // The per-entry fields from here on are reset in startEntry.
    EntryName entry_;
    int track_ = -1;
    int32_t trackDeclared_ = 0, trackRead_ = 0;
    float trackFactor_ = 1;
    bool trackStored_ = false;
    KeyTimeRange times_;
    bool hasShift_[2] = {false, false};
    float shift_[2] = {0, 0};
    int32_t polygonsDeclared_ = 0, polygonsRead_ = 0;
    PolygonState polygonState_ = PolygonState::None;
    float pendingX_ = 0;
    uint32_t reported_ = 0;
    bool sawText_ = false;        // a line that is not blank
    bool sawFileRecord_ = false;  // an O . V C c or p record
};

}  // namespace

void readSceneDescriptionText(SceneRegistry& registry, Scene& scene, SceneIndex& index, const std::string& text,
                              const std::string& fileName) {
    TextReader(registry, scene, index, fileName).read(text);
}

}  // namespace mengine
