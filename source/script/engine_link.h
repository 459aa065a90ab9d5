// What the layer that installs the scripts into an engine run hands the
// script layer: the game's values the interface scene shows, the engine's
// slots its variables are bound to, and what the option natives change.
// The script layer never looks at the game or the engine themselves.
#pragma once

#include <functional>
#include <string>

#include "script/code.h"

namespace mengine {

constexpr int kEngineParameterCount = 10;  // PARAM0 .. PARAM9

struct EngineLink {
    // The game's build and settings. Without a game (tests of the language)
    // these variables are not made and the option natives do nothing.
    bool hasGame = false;
    double orientation = 1;  // BuildDefaultOrientation
    bool forPortals = false;
    bool clickAfterLoading = false;
    bool audioAvailable = false;  // the mixer opened a device
    std::string buildVersion, language, developerName, titleName, gameName, soundsExtension;
    std::string gameFolder, title;
    // The per-user folder (file-system path, no trailing '/'). Script file
    // commands and the game-wide values write only inside it; while it is
    // empty they refuse to write.
    std::string userFolder;

    // Slots the variables of the interface scene are bound to; a null slot
    // leaves an ordinary variable.
    Value* screenWidth = nullptr;
    Value* screenHeight = nullptr;
    Value* rootOffsetX = nullptr;
    Value* rootOffsetY = nullptr;
    Value* parameters[kEngineParameterCount] = {};
    Value* baseGameVersion = nullptr;
    Value* gameVersion = nullptr;
    Value* fullscreenOption = nullptr;
    Value* aspectRatioOption = nullptr;
    Value* hardwareCursorOption = nullptr;
    Value* musicVolumeOption = nullptr;
    Value* ambientVolumeOption = nullptr;
    Value* soundVolumeOption = nullptr;
    Value* voiceVolumeOption = nullptr;
    Value* forcedFullscreen = nullptr;
    Value* tick = nullptr;
    Value* time = nullptr;
    Value* epochTime = nullptr;
    Value* initializing = nullptr;
    // Receives the storage of `engine_speed`, which the engine reads.
    const Value** engineSpeed = nullptr;

    // The option natives: a full-screen value still to apply, the build's
    // forced aspect ratio (-1: none), and the display and options-file work.
    Value* fullScreenChanged = nullptr;
    int forcedAspectRatio = -1;
    std::function<void()> reapplyDisplayMode;
    std::function<void()> loadOptions;
    std::function<void()> saveOptions;
};

}  // namespace mengine
