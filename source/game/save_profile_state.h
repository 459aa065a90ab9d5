// The full save and load of a profile: the game-state section (music,
// items, bars, serializable scenes, item-scene slots) captured from the
// running game and applied to it, and the two together with the profile
// variables written to and read from the current profile's file.
#pragma once

#include <string>

#include "game/save_game.h"

namespace mengine {

struct GameServices;
struct SceneScripts;

void captureGameState(GameServices& services, SceneScripts& scripts, SavedGameState& out);
// Applies a checked record. Records whose names match nothing in the
// running game are skipped and reported (the first 20 by name, then a
// count) with source naming the file; returns how many.
int applyGameState(GameServices& services, SceneScripts& scripts, const SavedGameState& in, const std::string& source);

// Captures and encodes the whole profile and writes it to path (in the
// background when configured). Profile_version becomes 118 once the bytes
// are written or queued; false when nothing could be written.
bool saveFullProfile(GameServices& services, SceneScripts& scripts, const std::string& path);
// The full save of the current profile and slot.
bool saveProfileState(GameServices& services, SceneScripts& scripts);
// The full load of the current profile and slot: the whole file is checked
// before anything is applied; then LoadResult is set and `load` emitted.
// With `?reset_state` above 0.5 the file is read and checked only.
int loadProfileState(GameServices& services, SceneScripts& scripts);

// The last loading step: the loaded-state snapshot of every element, the
// initial state and blocker of every task, and the save mark on every value
// that exists now, so that saves hold only what play changed.
void markGameStarted(SceneScripts& scripts);

// Connects the game flow's save and load requests and the start-up
// check-loads to the functions above.
void installProfileState(GameServices& services, SceneScripts& scripts);

}  // namespace mengine
