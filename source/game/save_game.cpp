/*
 * Turns profile records into save bytes and back through one SaveStream whose calls both write and
 * read, so each transfer routine describes a layout once for both directions. A profile file is a
 * header, then a 32-bit offset A written first as a zero placeholder and patched later, then an
 * optional game-state section, then the profile variables, then a 32-bit offset B pointing back at
 * the game-state start, then a final marker. Decoding checks the header and follows offset A to
 * the variables. It then checks offset B and the end of the file, and reads the game-state section
 * last, only when asked. The profile list file and the rules for profile file names sit alongside.
 */
#include "game/save_game.h"

namespace mengine {

namespace {

// Writes an empty text, which the reading side of the bar-item list takes as the end of the list.
void endList(SaveStream& s) {
    std::string end;
    s.text(end);
}

// After its name, each item's fields go in this order in both directions: count, used count,
// properties, then a marker. Name handling and the failure text for an empty name go to
// transferNamedList.
void transferItems(SaveStream& s, std::vector<SavedItem>& items) {
    auto body = [&](SavedItem& item) {
        s.integer(item.count);
        s.integer(item.usedCount);
        transfer(s, item.properties);
        s.marker();
    };
    transferNamedList(s, items, "an item without a name cannot be written", body);
}

// Bar items are bare names ended by an empty name, so writing an empty name would end the list
// early on reading; writing fails the stream at the first one instead. Reading clears the vector
// first.
void transferBarItems(SaveStream& s, std::vector<std::string>& names) {
    if (s.writing()) {
        for (std::string& name : names) {
            if (name.empty()) return s.fail("a bar item without a name cannot be written");
            s.text(name);
        }
        return endList(s);
    }
    names.clear();
    for (;;) {
        std::string name;
        s.text(name);
        // Reading stops at a stream failure, at the empty end name, or when countRecord returns
        // false; in each case the name just read is not kept.
        if (s.failed() || name.empty() || !s.countRecord()) return;
        names.push_back(std::move(name));
    }
}

// Each scene record is its own transfer followed by a marker, inside the list framing of
// transferNamedList.
void transferScenes(SaveStream& s, std::vector<SavedScene>& scenes) {
    transferNamedList(s, scenes, "a scene without a name cannot be written", [&](SavedScene& scene) {
        transfer(s, scene);
        s.marker();
    });
}

// Header: check value twice, version word, marker. Only this engine's own
// version is read.
bool transferHeader(SaveStream& s, uint32_t& checkValue, int& dataVersion, int& formatVersion,
                    bool* versionRefused = nullptr) {
    s.checkValue(checkValue);
    s.versionWord(dataVersion, formatVersion);
    s.marker();
    // When reading, a data or format version outside kLowestReadableSaveVersion..kSaveVersion
    // fails the stream. versionRefused, when given, tells the caller that the version rather than
    // damage stopped the read.
    if (s.reading() && !s.failed() &&
        (dataVersion < kLowestReadableSaveVersion || dataVersion > kSaveVersion ||
         formatVersion < kLowestReadableSaveVersion || formatVersion > kSaveVersion))
    {
        s.fail("the file's version is not one this engine reads");
        if (versionRefused) *versionRefused = true;
    }
    // This check runs only when nothing has failed yet, so a refused version is never also
    // reported as a range failure.
    if (s.reading() && !s.failed() && checkValue >= kCheckValueLimit) s.fail("the check value is out of range");
    return !s.failed();
}

// The shared tail of both encoders. It records where the variables start (offset A), writes them,
// writes offset B as the start of the game-state section, then patches offset A into the
// placeholder. With no game-state section, offset A equals gameStart, which is how the decoder
// tells that full is false.
void writeVariablesAndTail(SaveStream& s, SavedProfile& profile, size_t gameStart) {
    size_t offsetA = s.position();
    // The decoder also restarts numbering right before the variables, so both sides begin this
    // section from the same state whether or not a game-state section came first.
    s.restartNumbering();
    transferProfileVariables(s, profile.variables);
    s.marker();
    int32_t offsetB = static_cast<int32_t>(gameStart);
    s.int32(offsetB);
    s.marker();
    // The patch has to come last: offset A is known only after the game-state section has been
    // written.
    s.patchInt32(kSaveOffsetAPosition, static_cast<int32_t>(offsetA));
}

}  // namespace

// The order is music scene and name, items, bar items, scenes and the fixed item-scene slots, each
// closed by a marker. The decoder requires reading to end exactly at offset A.
void transfer(SaveStream& s, SavedGameState& game) {
    s.restartNumbering();
    s.text(game.music.scene, true);
    s.text(game.music.name);
    s.marker();
    transferItems(s, game.items);
    s.marker();
    transferBarItems(s, game.barItems);
    s.marker();
    transferScenes(s, game.scenes);
    s.marker();
    for (std::string& slot : game.itemSceneSlots) s.text(slot, true);
    s.marker();
    s.marker();  // the section's own
}

// Always stamps the current version onto the profile before writing, so the caller's record shows
// what the file holds.
bool encodeProfileSave(SavedProfile& profile, std::string& bytes, std::string& why) {
    SaveStream s = SaveStream::forWriting();
    profile.dataVersion = profile.formatVersion = kSaveVersion;
    transferHeader(s, profile.checkValue, profile.dataVersion, profile.formatVersion);
    int32_t placeholder = 0;
    s.int32(placeholder);
    s.marker();
    size_t gameStart = s.position();
    // Without full the section is left out entirely, and offset A ends up equal to gameStart.
    if (profile.full) transfer(s, profile.game);
    writeVariablesAndTail(s, profile, gameStart);
    if (s.failed()) {
        why = s.failReason();
        return false;
    }
    bytes = s.takeBytes();
    return true;
}

// Returns kLoadOk or kLoadDamaged; each failure reason gets the byte offset of the failure
// appended.
int decodeProfileSave(std::string bytes, SavedProfile& profile, bool variablesOnly, std::string& why) {
    if (bytes.size() > kMaxSaveFileBytes) {
        why = "the file is too large";
        return kLoadDamaged;
    }
    SaveStream s = SaveStream::forReading(std::move(bytes));
    auto damaged = [&] {
        why = s.failReason() + " (at byte " + std::to_string(s.failOffset()) + ")";
        return kLoadDamaged;
    };
    if (!transferHeader(s, profile.checkValue, profile.dataVersion, profile.formatVersion, &profile.versionRefused))
        return damaged();
    int32_t offsetA = 0;
    s.int32(offsetA);
    s.marker();
    size_t gameStart = s.position();
    // Offset A must lie between the end of the fixed head and the file size. For example, with
    // gameStart 20 and a 100-byte file, 20 through 100 pass while 12 or 140 fail.
    if (!s.failed() && (offsetA < static_cast<int32_t>(gameStart) || static_cast<size_t>(offsetA) > s.size()))
        s.fail("the variables offset lies outside the file");
    s.seek(static_cast<size_t>(offsetA));
    s.restartNumbering();
    transferProfileVariables(s, profile.variables);
    s.marker();
    int32_t offsetB = 0;
    s.int32(offsetB);
    s.marker();
    // The variables and offset B must end the file exactly.
    if (!s.failed() && !s.atEnd()) s.fail("bytes follow the last marker");
    if (!s.failed() && offsetB != static_cast<int32_t>(gameStart)) s.fail("the game-state offset is wrong");
    // full is derived, not stored: a game-state section exists only when offset A lies past
    // gameStart, and any failure so far makes it false.
    profile.full = !s.failed() && static_cast<size_t>(offsetA) > gameStart;
    if (profile.full && !variablesOnly) {
        s.seek(gameStart);
        transfer(s, profile.game);
        // Reading must land exactly on offset A, so a section shorter or longer than the space
        // between the offsets counts as damage.
        if (!s.failed() && s.position() != static_cast<size_t>(offsetA)) s.fail("the game-state section does not end where the variables begin");
    }
    if (s.failed()) return damaged();
    return kLoadOk;
}

// Decodes the old file (variables only) to check it and take its check value and data version. It
// then writes a fresh header at the current format version, copies the old game-state bytes
// unchanged and appends newly written variables. The copy starts at the new header's gameStart, so
// it relies on both headers having the same length.
bool reencodeProfileVariables(const std::string& oldBytes, SavedProfile& profile, std::string& bytes, std::string& why) {
    SavedProfile old;
    if (decodeProfileSave(oldBytes, old, true, why) != kLoadOk) return false;
    SaveStream head = SaveStream::forWriting();
    profile.checkValue = old.checkValue;
    profile.dataVersion = old.dataVersion;
    profile.formatVersion = kSaveVersion;
    transferHeader(head, profile.checkValue, profile.dataVersion, profile.formatVersion);
    int32_t placeholder = 0;
    head.int32(placeholder);
    head.marker();
    size_t gameStart = head.position();
    // The game-state section runs from the header to the old offset A and
    // ends with its own marker; the keystream depends on the offset only, so
    // its bytes stay valid where they are.
    int32_t offsetA = 0;
    // Offset A is read straight from the old bytes. Each of the four bytes at kSaveOffsetAPosition
    // is unscrambled with its own position and shifted by 8×i, lowest byte first.
    for (int i = 0; i < 4; ++i)
        offsetA |= static_cast<int32_t>(unscrambleSaveByte(static_cast<uint8_t>(oldBytes[kSaveOffsetAPosition + i]),
                                                           kSaveOffsetAPosition + i))
                   << (8 * i);
    std::string start = head.takeBytes();
    // Copies the old section from gameStart up to offset A; when the old file had no section this
    // length is zero.
    start.append(oldBytes, gameStart, static_cast<size_t>(offsetA) - gameStart);
    // The stream continues after the copied bytes, so writeVariablesAndTail's positions and its
    // patch of offset A address the whole new file.
    SaveStream s = SaveStream::forWritingAfter(std::move(start));
    profile.full = old.full;
    writeVariablesAndTail(s, profile, gameStart);
    if (s.failed()) {
        why = s.failReason();
        return false;
    }
    bytes = s.takeBytes();
    return true;
}

// The list file is a header, the current index, a counted list of name values and a final marker,
// with no offsets.
bool encodeProfileList(SavedProfileList& list, std::string& bytes, std::string& why) {
    SaveStream s = SaveStream::forWriting();
    int data = kSaveVersion, format = kSaveVersion;
    transferHeader(s, list.checkValue, data, format);
    s.integer(list.current);
    int32_t count = static_cast<int32_t>(list.names.size());
    s.count(count, kMaxSavedArrayCount, 1);
    for (SavedValue& name : list.names) transfer(s, name);
    s.marker();
    if (s.failed()) {
        why = s.failReason();
        return false;
    }
    bytes = s.takeBytes();
    return true;
}

// On any failure the names are cleared, so a caller never sees a partial list.
int decodeProfileList(std::string bytes, SavedProfileList& list, std::string& why) {
    if (bytes.size() > kMaxSaveFileBytes) {
        why = "the file is too large";
        return kLoadDamaged;
    }
    SaveStream s = SaveStream::forReading(std::move(bytes));
    int data = 0, format = 0;
    transferHeader(s, list.checkValue, data, format, &list.versionRefused);
    s.integer(list.current);
    int32_t count = 0;
    s.count(count, kMaxSavedArrayCount, 1);
    list.names.clear();
    for (int32_t i = 0; i < count && !s.failed(); ++i) {
        SavedValue name;
        transfer(s, name);
        // Only the first five places are profiles; the rest is read and dropped.
        if (i < kMaxProfiles) list.names.push_back(std::move(name));
    }
    s.marker();
    if (!s.failed() && !s.atEnd()) s.fail("bytes follow the last marker");
    if (s.failed()) {
        why = s.failReason() + " (at byte " + std::to_string(s.failOffset()) + ")";
        list.names.clear();
        return kLoadDamaged;
    }
    return kLoadOk;
}

bool isValidProfileName(const std::string& name, const std::string& saveExtension) {
    // Only ASCII letters and digits pass. The length sum counts four characters for "_98." and
    // four for ".tmp": with extension "sav", a name of up to 244 characters passes (244 + 4 + 3 +
    // 4 = 255).
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    // The longest file made for it: NAME_98.EXT.tmp
    return name.size() + 4 + saveExtension.size() + 4 <= 255;
}

std::string profileListPath(const std::string& userFolder, const std::string& listExtension) {
    return userFolder + "/profiles." + listExtension;
}

std::string profileSavePath(const std::string& userFolder, const std::string& name, int slot,
                            const std::string& saveExtension) {
    if (!isValidProfileName(name, saveExtension)) return "";
    // Slots 1 through 98 add "_slot" to the name, so slot 3 gives "name_3.ext"; any other slot, 0
    // included, gives the plain name.
    std::string suffix = (slot >= 1 && slot <= 98) ? "_" + std::to_string(slot) : "";
    return userFolder + "/" + name + suffix + "." + saveExtension;
}

}  // namespace mengine
