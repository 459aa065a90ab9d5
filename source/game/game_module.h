// The gameplay layer of an engine run: the scene scripts, the game flow and
// the services built on them, ticked and drawn in their fixed order.
#pragma once

namespace mengine {

class MEngine;
struct SceneScripts;
struct GameFlow;

// Adds the gameplay module to every MEngine made from now on (once).
void registerGameModule();

// The state of an engine's module (nullptr without the module).
SceneScripts* engineSceneScripts(MEngine& engine);
GameFlow* engineGameFlow(MEngine& engine);

}  // namespace mengine
