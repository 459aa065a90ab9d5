// The game-wide value store of get_game_property / set_game_property, kept
// in the per-user folder as "game.<BuildProfilesListExt>" so the values
// outlive the run: one "name=value" line each, texts in double quotes with
// \" \\ \n \r escapes, numbers written exactly.
#pragma once

#include <map>
#include <string>

#include "script/runtime.h"

namespace mengine {

// The text of the file for a store.
std::string formatGameProperties(const std::map<std::string, GameProperty>& store);
// Reads the file's text into the store; bad lines are reported with the
// file name and line and skipped.
void parseGameProperties(const std::string& text, const std::string& fileName,
                         std::map<std::string, GameProperty>& store);

// "<user folder>/game.<ext>" (ext from BuildProfilesListExt, "sav").
std::string gamePropertiesPath(const ScriptRuntime& rt);
// Reads the store of the per-user folder (a missing file is an empty store)
// and makes every set_game_property write it back.
void attachGamePropertiesFile(ScriptRuntime& rt);

}  // namespace mengine
