// The profile variables ("?x" in the interface scene's `#` table) between
// the live script state and their staging records. Classes, instances and
// bound methods are stored as empty with one warning per capture.
#pragma once

#include <string>
#include <vector>

#include "core/base/value.h"
#include "script/save_script.h"

namespace mengine {

class ScriptRuntime;

// True for "?" followed by a lower-case letter or "_".
bool isProfileVariableName(std::string_view name);

// What changed since the game started (values without the save mark).
void captureProfileVariables(ScriptRuntime& rt, std::vector<SavedNamedValue>& out);
// Applies checked records. A value equal to the one it replaces keeps (or
// gets) the save mark, so it is not written again until it changes.
void applyProfileVariables(ScriptRuntime& rt, const std::vector<SavedNamedValue>& in);
// Every profile variable becomes empty; arrays are emptied.
void clearProfileVariables(ScriptRuntime& rt);
// Gives every existing value of the profile variables the save mark.
void markProfileVariablesSaved(ScriptRuntime& rt);
// A staged value as a live one.
Value applySavedValue(ScriptRuntime& rt, const SavedValue& saved);

}  // namespace mengine
