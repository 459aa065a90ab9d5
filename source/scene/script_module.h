// The scripts of one engine run: the script runtime and the scene registry,
// built at engine creation, compiled and linked in the loading phases and
// ticked with the logic.
#pragma once

#include <cstddef>
#include <functional>

#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

class MEngine;
class Game;
class MConfigurationAsset;

// The script state of one engine run.
struct TaskUpdateState;

struct SceneScripts {
    ScriptRuntime rt;
    SceneRegistry registry;
    bool loadingSceneDone = false;
    // The interaction state of the task update (filled by the pointer).
    TaskUpdateState* taskUpdate = nullptr;
};

// Registers the scenes, connects the runtime to them and defines the
// command names and engine variables (engine and game may be null: tests).
void buildSceneScripts(SceneScripts& scripts, MConfigurationAsset* build, MEngine* engine, Game* game);
// What the scripts of an engine run see of the engine and the game (both
// may be null: tests): the engine variables' values and slots, and what the
// option natives change.
EngineLink engineLinkOf(MEngine* engine, Game* game);
// Compiles the loading scene alone and links it (once), then the other
// scenes with the common scripts from cursor on. countOne is called after
// each scene and returns true when this frame's share is done. Returns true
// when every scene is compiled.
bool compileSceneScriptsStep(SceneScripts& scripts, size_t& cursor, const std::function<bool()>& countOne);
// Link checks and link-time init blocks of every scene but the loading one,
// in registry order.
void linkSceneScripts(SceneScripts& scripts);

// Scenes compiled per frame: the pacing of MEngine stops after the 11th.
constexpr int kScenesPerLoadingFrame = 11;

}  // namespace mengine
