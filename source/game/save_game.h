// The profile save file: its staging records (the game-state section and the
// profile variables), encoding into finished bytes and decoding with every
// bound checked, and the file names of saves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/save_scene.h"

namespace mengine {

struct SavedItem {
    std::string name;
    int32_t count = 0;
    int32_t usedCount = 0;
    SavedPropertyList properties;
    bool operator==(const SavedItem&) const = default;
};

struct SavedGameState {
    SavedElementRef music;  // a sound reference: scene and sound name; none when empty
    std::vector<SavedItem> items;
    std::vector<std::string> barItems;  // all bars, in slot order
    std::vector<SavedScene> scenes;
    std::array<std::string, kSavedItemSceneSlots> itemSceneSlots;
    bool operator==(const SavedGameState&) const = default;
};

struct SavedProfile {
    uint32_t checkValue = 0;
    int dataVersion = kSaveVersion;
    int formatVersion = kSaveVersion;
    bool full = false;  // the game-state section is present
    bool versionRefused = false;  // decoding stopped at a version this engine does not read
    SavedGameState game;
    std::vector<SavedNamedValue> variables;
};

void transfer(SaveStream& s, SavedGameState& game);

// The whole file; false (with the stream's reason in why) when something
// cannot be written, such as a text longer than 65535 bytes.
bool encodeProfileSave(SavedProfile& profile, std::string& bytes, std::string& why);
// Decodes a whole file. variablesOnly skips the game-state section (it is
// still bounded by the offsets). Returns 0, or -2 with the reason in why.
int decodeProfileSave(std::string bytes, SavedProfile& profile, bool variablesOnly, std::string& why);
// Writes a new file whose game-state section is copied byte for byte from an
// existing good file and whose variables section is new.
bool reencodeProfileVariables(const std::string& oldBytes, SavedProfile& profile, std::string& bytes, std::string& why);

// The profile list: the current profile (1..5, else 0) and the stored names,
// each a value (only texts can name a profile).
struct SavedProfileList {
    uint32_t checkValue = 0;
    int32_t current = 0;
    std::vector<SavedValue> names;
    bool versionRefused = false;
};
bool encodeProfileList(SavedProfileList& list, std::string& bytes, std::string& why);
int decodeProfileList(std::string bytes, SavedProfileList& list, std::string& why);

// File names below the per-user folder. A profile name is letters and digits
// only and short enough that "NAME_98.EXT.tmp" fits a file name; otherwise
// no path can be built and these return "".
bool isValidProfileName(const std::string& name, const std::string& saveExtension);
std::string profileListPath(const std::string& userFolder, const std::string& listExtension);
std::string profileSavePath(const std::string& userFolder, const std::string& name, int slot,
                            const std::string& saveExtension);

}  // namespace mengine
