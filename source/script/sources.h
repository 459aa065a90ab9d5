// Script files of a scene: finding and sharing sources, and compiling all
// scripts of one scene in their order.
#pragma once

#include <string>

#include "script/runtime.h"

namespace mengine {

constexpr size_t kMaxSources = 512;

// The source of that name: loaded once and then shared by every scene.
// Searched in the scene folder, then the interface scripts folders.
ScriptSource* getSource(ScriptRuntime& rt, Atom* name, const std::string& folder);
// Enters a text under a name (a scene's own script, tests).
ScriptSource* addSource(ScriptRuntime& rt, Atom* name, std::string text);

// Compiles "common_all", the scene's own script and "common_all_post" (or
// only the own script without common scripts), then declares. Runs once
// per script object.
void compileScene(ScriptRuntime& rt, ScriptObject* so, bool withCommonScripts);

}  // namespace mengine
