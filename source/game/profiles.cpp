/*
 * Keeps player profiles in engine variables bound into the script runtime and moves them to and
 * from files in the per-user folder. installProfiles binds the variables and registers the profile
 * commands. These commands turn a profile number into a file path through profileName and
 * currentSavePath, then go through readSaveFile and writeSaveFile. Writes either replace the file
 * atomically at once or, when background saves are configured, go to a SaveWriter created on first
 * use. readSaveFile, writeProfileList and reset_profiles wait for that writer first. At start-up,
 * readProfileListAtStart loads the list and drops profiles whose saves are damaged.
 */
#include "game/profiles.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "core/assets/build_settings.h"
#include "core/assets/config.h"
#include "game/save_game.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/user_folder.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/save_profile_variables.h"
#include "script/script_object.h"

namespace mengine {

namespace {

// Only finite numbers whose truncation lies in 1..kMaxProfiles are accepted: 3.7 gives 3, while
// 0.9 and NaN give 0, and profileName turns 0 into "".
int profileNumber(const Value& v) {
    if (!v.isNumber() || !std::isfinite(v.number)) return 0;
    double n = std::trunc(v.number);
    return (n >= 1 && n <= kMaxProfiles) ? static_cast<int>(n) : 0;
}

// This is Profile_sub_index truncated toward zero. Non-numbers, non-finite values and magnitudes
// of 1e6 or more give slot 0, which keeps the int cast in range.
int slotOf(const Profiles& p) {
    return p.subIndex.isNumber() && std::isfinite(p.subIndex.number) && std::fabs(p.subIndex.number) < 1e6
               ? static_cast<int>(std::trunc(p.subIndex.number))
               : 0;
}

// Non-text values and text without an atom both give an empty string.
std::string textOfValue(const Value& v) { return v.isText() && v.atom ? std::string(v.atom->view()) : std::string(); }


// symlink_status looks at the entry itself, so a link is removed rather than followed. A missing
// entry returns false without a report; only a failed removal is reported.
bool removeFileIfThere(const std::string& path) {
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(st)) return false;
    if (!std::filesystem::remove(path, ec) || ec) {
        report(LogError, "Save", "%s could not be deleted", path.c_str());
        return false;
    }
    return true;
}

// Every file of one profile: slots 0..99 and their temporary files.
void deleteProfileFiles(Profiles& p, const std::string& name) {
    // Each path is dropped from the writer before its files are removed. An empty path from
    // profileSavePath ends the loop for all later slots.
    for (int slot = 0; slot <= kHighestSaveSlot; ++slot) {
        std::string path = profileSavePath(p.settings.userFolder, name, slot, p.settings.saveExtension);
        if (path.empty()) return;
        if (p.writer) p.writer->drop(path);
        removeFileIfThere(path);
        removeFileIfThere(path + ".tmp");
    }
}

// The staged record of the current profile variables, in a new file or
// rewritten over an old file's game state.
bool saveProfileVariables(Profiles& p, const std::string& path) {
    SavedProfile profile;
    profile.checkValue = newCheckValue(p);
    captureProfileVariables(*p.rt, profile.variables);
    std::string old, bytes, why;
    bool rewritten = false;
    // When the old file reads back, only its profile-variable part is re-encoded, so the rest of
    // its game state stays. A missing file or a failed re-encode falls back to a profile-only
    // encoding.
    if (readFileSystemFileCapped(path, kMaxSaveFileBytes, old) == FileReadOk)
        rewritten = reencodeProfileVariables(old, profile, bytes, why);
    if (!rewritten && !encodeProfileSave(profile, bytes, why)) {
        report(LogError, "Save", "%s: the profile could not be saved: %s", path.c_str(), why.c_str());
        return false;
    }
    // Profile_version becomes the current save version before the write, even when the write then
    // fails. This write is never sent to the background.
    p.version = Value::makeNumber(kSaveVersion);
    return writeSaveFile(p, path, std::move(bytes), false);
}

uint32_t cmdSaveProfiles(Profiles& p, ScriptRuntime&, Value*, int) {
    writeProfileList(p);
    return 0;
}

uint32_t cmdDeleteProfile(Profiles& p, ScriptRuntime&, Value* args, int given) {
    // With no argument the current Profile_index is used. An out-of-range, invalid or repeated
    // name gives "" and nothing is deleted. The list entry itself is left as it is.
    int profile = given >= 1 ? profileNumber(args[0]) : profileNumber(p.index);
    std::string name = profileName(p, profile);
    if (!name.empty()) deleteProfileFiles(p, name);
    return 0;
}

// The profile list and the save files of every valid profile name in the
// per-user folder, except the engine's own files by their exact names.
uint32_t cmdResetProfiles(Profiles& p, ScriptRuntime&, Value*, int) {
    if (p.settings.userFolder.empty()) return 0;
    // Background writes are finished before any file is removed.
    drainSaveWriter(p);
    removeFileIfThere(profileListPath(p.settings.userFolder, p.settings.listExtension));
    removeFileIfThere(profileListPath(p.settings.userFolder, p.settings.listExtension) + ".tmp");
    std::error_code ec;
    std::vector<std::string> names;
    // With the error_code overload, a folder that cannot be opened yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(p.settings.userFolder, ec)) {
        std::string file = entry.path().filename().string();
        std::string suffix = "." + p.settings.saveExtension;
        // A trailing .tmp is stripped first, then the save extension, then the slot after the last
        // underscore: hero_3.profile.tmp becomes hero_3.profile, then hero_3, then hero.
        if (file.size() > suffix.size() + 4 && file.compare(file.size() - 4, 4, ".tmp") == 0) file.resize(file.size() - 4);
        if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        // The engine's own files may carry the same extension.
        if (file == "game." + p.settings.listExtension || file == "profiles." + p.settings.listExtension ||
            file == "options.cfg" || file == "log.txt")
            continue;
        std::string stem = file.substr(0, file.size() - suffix.size());
        size_t underscore = stem.rfind('_');
        if (underscore != std::string::npos) stem.resize(underscore);
        if (isValidProfileName(stem, p.settings.saveExtension)) names.push_back(stem);
    }
    // Names are gathered first and deleted after the scan, so no file is removed while the folder
    // is being iterated.
    for (const std::string& name : names) deleteProfileFiles(p, name);
    return 0;
}

uint32_t cmdResetProfile(Profiles& p, ScriptRuntime& rt, Value*, int) {
    // No file is touched: only the item-scene slots (when the hook is set) and the profile
    // variables.
    if (p.emptyItemSceneSlots) p.emptyItemSceneSlots();
    clearProfileVariables(rt);
    return 0;
}

uint32_t cmdLoadProfileInfo(Profiles& p, ScriptRuntime& rt, Value*, int) {
    // The variables and Profile_version are cleared before reading, so a missing or damaged save
    // leaves them empty; finishLoad runs for every result.
    clearProfileVariables(rt);
    p.version = Value();
    std::string path = currentSavePath(p);
    SavedProfile profile;
    int result = path.empty() ? kLoadMissing : readSaveFile(p, path, profile, true);
    if (result == kLoadOk) {
        applyProfileVariables(rt, profile.variables);
        p.version = Value::makeNumber(profile.formatVersion);
    }
    finishLoad(p, result);
    return 0;
}

uint32_t cmdSaveProfileInfo(Profiles& p, ScriptRuntime&, Value*, int) {
    // While background saves are on, this command only logs, and only the first time.
    if (p.settings.backgroundSaves) {
        if (!p.infoSkipReported)
            report(LogInfo, "Save", "save_profile_info does nothing while BuildBackgroundSaves is set");
        p.infoSkipReported = true;
        return 0;
    }
    std::string path = currentSavePath(p);
    if (!path.empty()) saveProfileVariables(p, path);
    return 0;
}

// get_profile_info out, profile, name: one profile variable from a file,
// leaving the live state as it is.
uint32_t cmdGetProfileInfo(Profiles& p, ScriptRuntime& rt, Value* args, int given) {
    // Fewer than three arguments return 0 without touching the output. The read uses the named
    // profile but the current sub-index slot.
    if (given < 3) return 0;
    std::string name = profileName(p, profileNumber(args[1]));
    std::string path = profileSavePath(p.settings.userFolder, name, slotOf(p), p.settings.saveExtension);
    // Saved profile variables carry a leading '?' in their names, so the wanted name gets one too.
    std::string wanted = "?" + textOfValue(args[2]);
    // The output is cleared first, so a missing file, a damaged file or an unknown name all leave
    // it empty.
    args[0] = Value();
    SavedProfile profile;
    if (path.empty() || readSaveFile(p, path, profile, true) != kLoadOk) return 1;
    for (const SavedNamedValue& v : profile.variables)
        if (v.name == wanted && !v.isArray) args[0] = applySavedValue(rt, v.value);
    return 1;
}

void bindNames(Profiles& p, ScriptRuntime& rt) {
    ScriptObject* g = rt.global();
    if (!g) return;
    // Profile_names becomes an array whose kMaxProfiles entries are bound to names[], so script
    // reads and writes land in the Profiles fields. If the array cannot be made or grown, nothing
    // is bound.
    Variable* var = rt.createVariable(g, PrefixVariable, nm::Profile_names_array);
    ArrayRecord* array = var ? objectOfKind<ArrayRecord>(var->value(), KindArray) : nullptr;
    if (!array || !rt.growArray(array, kMaxProfiles)) return;
    array->bound.assign(kMaxProfiles, nullptr);
    for (int i = 0; i < kMaxProfiles; ++i) array->bound[i] = &p.names[i];
}

}  // namespace

ProfileSettings readProfileSettings(const MConfigurationAsset* config, const std::string& userFolder) {
    ProfileSettings s;
    s.userFolder = userFolder;
    if (!config) return s;
    s.listExtension = readSaveExtension(*config, "BuildProfilesListExt", "sav", true);
    s.saveExtension = readSaveExtension(*config, "BuildSavegameExt", "profile", true);
    s.backgroundSaves = config->getInt("BuildBackgroundSaves", 0) != 0;
    s.ingameSaves = config->getInt("BuildSupportIngameSaves", 0) != 0;
    return s;
}

void installProfiles(Profiles& p, ScriptRuntime& rt, ProfileSettings settings) {
    p.rt = &rt;
    p.settings = std::move(settings);
    // These two are set before binding, so scripts see Max_profiles and a sub-index of 0 from the
    // start.
    p.maxProfiles = Value::makeNumber(kMaxProfiles);
    p.subIndex = Value::makeNumber(0);
    if (ScriptObject* g = rt.global()) {
        rt.bindVariable(g, PrefixVariable, nm::Profile_index, &p.index);
        rt.bindVariable(g, PrefixVariable, nm::Profile_sub_index, &p.subIndex);
        rt.bindVariable(g, PrefixVariable, nm::Profile_version, &p.version);
        rt.bindVariable(g, PrefixVariable, nm::Max_profiles, &p.maxProfiles);
        rt.bindVariable(g, PrefixVariable, nm::LoadResult, &p.loadResult);
        rt.bindVariable(g, PrefixVariable, nm::LoadProfilesResult, &p.loadProfilesResult);
    }
    bindNames(p, rt);
    registerNative(rt, "reset_profile", bindState<cmdResetProfile>(p), 0);
    registerNative(rt, "delete_profile", bindState<cmdDeleteProfile>(p), 1);
    registerNative(rt, "get_profile_info", bindState<cmdGetProfileInfo>(p), 3);
    registerNative(rt, "load_profile_info", bindState<cmdLoadProfileInfo>(p), 0);
    registerNative(rt, "save_profile_info", bindState<cmdSaveProfileInfo>(p), 0);
    registerNative(rt, "reset_profiles", bindState<cmdResetProfiles>(p), 0);
    registerNative(rt, "save_profiles", bindState<cmdSaveProfiles>(p), 0);
}

std::string profileName(const Profiles& p, int profile) {
    // Profile numbers are 1-based over names[]. A name equal to a lower-numbered one gives "":
    // with names a, b, a, profile 3 has no name.
    if (profile < 1 || profile > kMaxProfiles) return "";
    std::string name = textOfValue(p.names[profile - 1]);
    if (!isValidProfileName(name, p.settings.saveExtension)) return "";
    // A name that repeats an earlier one is no profile of its own.
    for (int i = 1; i < profile; ++i)
        if (textOfValue(p.names[i - 1]) == name) return "";
    return name;
}

std::string currentSavePath(const Profiles& p) {
    if (p.settings.userFolder.empty()) return "";
    std::string path =
        profileSavePath(p.settings.userFolder, profileName(p, profileNumber(p.index)), slotOf(p), p.settings.saveExtension);
    // A path that profileSavePath cannot build, or that checkStaysInside rejects, gives "".
    if (path.empty() || !checkStaysInside(p.settings.userFolder, path, "a profile save")) return "";
    return path;
}

uint32_t newCheckValue(Profiles& p) {
    // A test source is reduced by the same modulus. Otherwise one generator, seeded once from
    // random_device on its first use, serves every call.
    if (p.checkValueSource) return p.checkValueSource() % kCheckValueLimit;
    static std::mt19937 random{std::random_device{}()};
    return static_cast<uint32_t>(random()) % kCheckValueLimit;
}

void finishLoad(Profiles& p, int result) {
    p.loadResult = Value::makeNumber(result);
    // The signal is emitted only when the hook is set, but LoadResult is set in both cases.
    if (p.emitLoadSignal) p.emitLoadSignal();
}

void drainSaveWriter(Profiles& p) {
    if (!p.writer) return;
    p.writer->waitIdle();
    if (int failed = p.writer->takeFailures())
        report(LogError, "Save", "%d background save(s) failed; the files keep their older content", failed);
}

bool writeSaveFile(Profiles& p, const std::string& path, std::string bytes, bool mayRunInBackground) {
    // The folder is made before either kind of write, so a background write never starts without
    // it.
    if (!createFolders(parentFolder(path))) {
        report(LogError, "Save", "%s: its folder cannot be made", path.c_str());
        return false;
    }
    if (mayRunInBackground && p.settings.backgroundSaves) {
        // The writer is created on the first background save; true here means only that the bytes
        // were queued.
        if (!p.writer) p.writer = std::make_unique<SaveWriter>();
        p.writer->submit(path, std::move(bytes));
        return true;
    }
    // A direct write first drops any job the writer still holds for the same path.
    if (p.writer) p.writer->drop(path);
    return writeFileAtomically(path, bytes);
}

int readSaveFile(Profiles& p, const std::string& path, SavedProfile& out, bool variablesOnly) {
    // Waiting for the writer first means the read sees every submitted save.
    drainSaveWriter(p);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string bytes;
        FileReadResult read = readFileSystemFileCapped(path, kMaxSaveFileBytes, bytes);
        if (read == FileMissing) return kLoadMissing;
        if (read == FileReadFailed) {
            report(LogError, "Save", "%s cannot be read", path.c_str());
            return kLoadMissing;
        }
        // A file over kMaxSaveFileBytes counts as damaged without being decoded.
        std::string why = read == FileTooLarge ? "the file is too large" : "";
        SavedProfile staged;
        int result = read == FileTooLarge ? kLoadDamaged : decodeProfileSave(std::move(bytes), staged, variablesOnly, why);
        if (result == kLoadOk) {
            out = std::move(staged);
            return kLoadOk;
        }
        report(LogError, "Save", "%s is damaged: %s", path.c_str(), why.c_str());
        if (staged.versionRefused) return kLoadDamaged;  // a newer engine's file stays as it is
        // Any other damaged file is moved aside as .bad. The second pass reads the renamed .tmp,
        // and a failure there ends the loop as damaged.
        moveAsideAsBad(path);
        // A complete temporary file from an interrupted write takes its place.
        if (!p.settings.ingameSaves || attempt == 1) return kLoadDamaged;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path + ".tmp", ec))) return kLoadDamaged;
        std::filesystem::rename(path + ".tmp", path, ec);
        if (ec) return kLoadDamaged;
        report(LogInfo, "Save", "%s: trying the temporary file left by an interrupted save", path.c_str());
    }
    return kLoadDamaged;
}

bool writeProfileList(Profiles& p) {
    if (p.settings.userFolder.empty()) return false;
    SavedProfileList list;
    list.checkValue = newCheckValue(p);
    // An invalid Profile_index is written as 0.
    list.current = profileNumber(p.index);
    // All kMaxProfiles entries are written in order as text, number or empty, so positions survive
    // a round trip.
    for (const Value& name : p.names) {
        if (name.isText()) list.names.push_back(SavedValue::textValue(textOfValue(name)));
        else if (name.isNumber()) list.names.push_back(SavedValue::numberValue(name.number));
        else list.names.push_back({});
    }
    std::string bytes, why;
    std::string path = profileListPath(p.settings.userFolder, p.settings.listExtension);
    if (!encodeProfileList(list, bytes, why)) {
        report(LogError, "Save", "%s: the profile list could not be written: %s", path.c_str(), why.c_str());
        return false;
    }
    // Encoding happens before waiting on the writer, and the list is always written directly,
    // never queued.
    drainSaveWriter(p);
    return createFolders(p.settings.userFolder) && writeFileAtomically(path, bytes);
}

int readProfileListAtStart(Profiles& p) {
    int result = kLoadMissing;
    std::string path = profileListPath(p.settings.userFolder, p.settings.listExtension);
    std::string bytes;
    FileReadResult read = p.settings.userFolder.empty() ? FileMissing
                                                         : readFileSystemFileCapped(path, kMaxSaveFileBytes, bytes);
    SavedProfileList list;
    if (read == FileReadOk || read == FileTooLarge) {
        std::string why = "the file is too large";
        result = read == FileTooLarge ? kLoadDamaged : decodeProfileList(std::move(bytes), list, why);
        if (result != kLoadOk) {
            report(LogError, "Save", "%s is damaged: %s", path.c_str(), why.c_str());
            if (!list.versionRefused) {
                // Unlike in readSaveFile, the .tmp fallback here is tried whatever
                // BuildSupportIngameSaves says.
                moveAsideAsBad(path);
                // A complete temporary file of an interrupted write takes its place.
                std::string tmp;
                std::error_code ec;
                if (readFileSystemFileCapped(path + ".tmp", kMaxSaveFileBytes, tmp) == FileReadOk &&
                    decodeProfileList(tmp, list, why) == kLoadOk) {
                    std::filesystem::rename(path + ".tmp", path, ec);
                    report(LogInfo, "Save", "%s: the temporary file left by an interrupted write is used", path.c_str());
                    result = kLoadOk;
                }
            }
        }
    } else if (read == FileReadFailed) {
        report(LogError, "Save", "%s cannot be read", path.c_str());
    }
    if (result == kLoadOk) {
        // Entries past the end of the stored list, and entries of other kinds, become empty.
        for (int i = 0; i < kMaxProfiles; ++i) {
            const SavedValue* v = i < static_cast<int>(list.names.size()) ? &list.names[static_cast<size_t>(i)] : nullptr;
            p.names[i] = v && v->kind == SavedKindString ? Value::makeText(atom(v->text))
                         : v && v->kind == SavedKindNumber ? Value::makeNumber(v->number)
                                                           : Value();
        }
        p.index = list.current >= 1 && list.current <= kMaxProfiles ? Value::makeNumber(list.current) : Value();
        // Check-load every listed profile's save; a damaged one leaves the
        // list (its files stay on disk, the damaged one as .bad).
        bool removed = false;
        // Profiles are checked from the highest number down, so shifting later names left never
        // moves an unchecked name. Example: with Profile_index 5 and profiles 4 and 2 damaged,
        // dropping 4 moves name 5 to 4 and the index to 4. Dropping 2 then moves names 3 and 4 to
        // 2 and 3, and the index to 3.
        for (int profile = kMaxProfiles; profile >= 1; --profile) {
            std::string name = profileName(p, profile);
            if (name.empty()) continue;
            std::string save = profileSavePath(p.settings.userFolder, name, slotOf(p), p.settings.saveExtension);
            SavedProfile staged;
            int checked = readSaveFile(p, save, staged, false);
            // A missing save of a positive slot is made from the running game.
            if (checked == kLoadMissing && slotOf(p) > 0 && p.saveFullState) p.saveFullState(save);
            // Only a damaged save removes the profile; missing saves and saves refused for their
            // version keep it.
            if (checked != kLoadDamaged || staged.versionRefused) continue;
            report(LogError, "Save", "profile %s leaves the list: its save is damaged", name.c_str());
            for (int i = profile; i < kMaxProfiles; ++i) p.names[i - 1] = p.names[i];
            p.names[kMaxProfiles - 1] = Value();
            int current = profileNumber(p.index);
            if (current == profile) p.index = Value();
            else if (current > profile) p.index = Value::makeNumber(current - 1);
            removed = true;
        }
        // The shortened list is written back at once, and the result tells scripts that a profile
        // was removed.
        if (removed) {
            writeProfileList(p);
            result = kLoadProfileRemoved;
        }
    }
    p.loadProfilesResult = Value::makeNumber(result);
    return result;
}

}  // namespace mengine
