// The option natives: scripts change the player's options (the display
// ones are applied to the window at once) and load or save the options
// file.
#include "script/commands.h"

#include <algorithm>

#include "core/run/game.h"
#include "core/base/numbers.h"
#include "core/assets/options.h"

namespace mengine {

namespace {

// set_option_fullscreen_mode n
uint32_t setFullscreen(ScriptRuntime& rt, Value* args, int given) {
    if (!rt.game) return 0;
    Game& g = *rt.game;
    g.fullscreenOption = Value::makeNumber(std::clamp(roundToInt(argNumber(args, given, 0)), 0, 2));
    g.fullScreenChanged = Value::makeNumber(1);
    g.reapplyDisplayMode();
    return 0;
}

// set_option_aspect_ratio n: the build's forced ratio wins.
uint32_t setAspectRatio(ScriptRuntime& rt, Value* args, int given) {
    if (!rt.game) return 0;
    Game& g = *rt.game;
    int ratio = std::clamp(roundToInt(argNumber(args, given, 0)), 0, 2);
    if (g.build.forceAspectRatio >= 0) ratio = g.build.forceAspectRatio;
    g.aspectRatioOption = Value::makeNumber(ratio);
    g.reapplyDisplayMode();
    return 0;
}

uint32_t setHardwareCursor(ScriptRuntime& rt, Value* args, int given) {
    if (rt.game) rt.game->hardwareCursorOption = Value::makeNumber(std::clamp(roundToInt(argNumber(args, given, 0)), 0, 1));
    return 0;
}

// Volumes: the number given, 0 when it is not a number.
void setVolume(Value& option, Value* args, int given) {
    option = Value::makeNumber(std::clamp(argNumber(args, given, 0), 0.0, 1.0));
}
uint32_t setMusic(ScriptRuntime& rt, Value* args, int given) {
    if (rt.game) setVolume(rt.game->musicVolumeOption, args, given);
    return 0;
}
uint32_t setAmbient(ScriptRuntime& rt, Value* args, int given) {
    if (rt.game) setVolume(rt.game->ambientVolumeOption, args, given);
    return 0;
}
uint32_t setSound(ScriptRuntime& rt, Value* args, int given) {
    if (rt.game) setVolume(rt.game->soundVolumeOption, args, given);
    return 0;
}
uint32_t setVoice(ScriptRuntime& rt, Value* args, int given) {
    if (rt.game) setVolume(rt.game->voiceVolumeOption, args, given);
    return 0;
}

uint32_t loadOptions(ScriptRuntime& rt, Value*, int) {
    if (rt.game && !rt.game->optionsPath.empty())
        loadOptionsFile(rt.game->optionsPath, rt.game->optionSlots(), rt.game->build.forceAspectRatio);
    return 0;
}

uint32_t saveOptions(ScriptRuntime& rt, Value*, int) {
    if (rt.game && !rt.game->optionsPath.empty()) saveOptionsFile(rt.game->optionsPath, rt.game->optionSlots());
    return 0;
}

// check_fullscreen_mode: applies a full-screen change still pending, and
// follows a desktop that changed under a full-screen window.
uint32_t checkFullscreenMode(ScriptRuntime& rt, Value*, int) {
    if (rt.game) rt.game->reapplyDisplayMode();
    return 0;
}

const NativeSpec kNatives[] = {
    {"set_option_fullscreen_mode", setFullscreen, 1},
    {"set_option_aspect_ratio", setAspectRatio, 1},
    {"set_option_hardware_cursor", setHardwareCursor, 1},
    {"set_option_music_volume", setMusic, 1},
    {"set_option_ambient_volume", setAmbient, 1},
    {"set_option_sound_volume", setSound, 1},
    {"set_option_voice_volume", setVoice, 1},
    {"check_fullscreen_mode", checkFullscreenMode, 0},
    {"load_options", loadOptions, 0},
    {"save_options", saveOptions, 0},
};

}  // namespace

const CommandGroup kOptionNatives = nativeGroup(kNatives);

}  // namespace mengine
