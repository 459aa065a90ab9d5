// Player profiles: the profile list, the engine variables scripts see
// (`Profile_names[]`, `Profile_index`, ...), the profile commands that work
// on the profile variables and on files, and the background writer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/base/value.h"
#include "core/save/save_format.h"
#include "core/save/save_writer.h"
#include "script/command_body.h"

namespace mengine {

class ScriptRuntime;
class MConfigurationAsset;

struct ProfileSettings {
    std::string userFolder;  // no trailing '/'; empty: nothing is read or written
    std::string listExtension = "sav";
    std::string saveExtension = "profile";
    bool backgroundSaves = false;  // BuildBackgroundSaves
    bool ingameSaves = false;      // BuildSupportIngameSaves
};

struct Profiles : CommandContext {
    ProfileSettings settings;
    ScriptRuntime* rt = nullptr;
    // Started on the first background save; drained before any read or
    // delete and when the profiles end.
    std::unique_ptr<SaveWriter> writer;
    // The check value of each file written; tests fix it.
    std::function<uint32_t()> checkValueSource;
    // Emits the root scene's `load` signal after a load command.
    std::function<void()> emitLoadSignal;
    // Empties the ten item-scene slots without closing their scenes.
    std::function<void()> emptyItemSceneSlots;
    // Writes a full save of the running game to a path (start-up check-loads
    // create a missing save of a positive slot with it).
    std::function<bool(const std::string& path)> saveFullState;
    bool infoSkipReported = false;

    // Bound engine variables.
    Value names[kMaxProfiles];  // Profile_names[] 1..5
    Value index, subIndex, version, maxProfiles, loadResult, loadProfilesResult;
};

ProfileSettings readProfileSettings(const MConfigurationAsset* config, const std::string& userFolder);
// Binds the variables and installs the profile commands.
void installProfiles(Profiles& profiles, ScriptRuntime& rt, ProfileSettings settings);

// The valid name of profile 1..5, or "".
std::string profileName(const Profiles& profiles, int profile);
// The current profile's save file for the current slot, or "".
std::string currentSavePath(const Profiles& profiles);

// Start-up: reads the list into the variables and check-loads the saves of
// the listed profiles; sets and returns LoadProfilesResult.
int readProfileListAtStart(Profiles& profiles);
// Writes the list (on the main thread); false on failure (reported).
bool writeProfileList(Profiles& profiles);

// Writes finished bytes: in the background when configured, else now.
bool writeSaveFile(Profiles& profiles, const std::string& path, std::string bytes, bool mayRunInBackground);
// Reads and decodes a save whole; a damaged file is moved aside as .bad
// and, with in-game saves, a good NAME.tmp takes its place. Returns 0, -1 or -2.
struct SavedProfile;
int readSaveFile(Profiles& profiles, const std::string& path, SavedProfile& out, bool variablesOnly);
// A new check value for a file (fixed by checkValueSource in tests).
uint32_t newCheckValue(Profiles& profiles);
// Sets LoadResult and emits the root scene's `load` signal.
void finishLoad(Profiles& profiles, int result);

// Waits until the writer has written everything.
void drainSaveWriter(Profiles& profiles);

}  // namespace mengine
