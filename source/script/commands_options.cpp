// The option natives: scripts change the player's options (the display
// ones are applied to the window at once) and load or save the options
// file.
#include "script/commands.h"

#include <algorithm>

#include "core/base/numbers.h"

namespace mengine {

namespace {

// set_option_fullscreen_mode n
uint32_t setFullscreen(ScriptRuntime& rt, Value* args, int given) {
    EngineLink& e = rt.engine;
    if (!e.fullscreenOption) return 0;
    *e.fullscreenOption = Value::makeNumber(std::clamp(roundToInt(argNumber(args, given, 0)), 0, 2));
    if (e.fullScreenChanged) *e.fullScreenChanged = Value::makeNumber(1);
    if (e.reapplyDisplayMode) e.reapplyDisplayMode();
    return 0;
}

// set_option_aspect_ratio n: the build's forced ratio wins.
uint32_t setAspectRatio(ScriptRuntime& rt, Value* args, int given) {
    EngineLink& e = rt.engine;
    if (!e.aspectRatioOption) return 0;
    int ratio = std::clamp(roundToInt(argNumber(args, given, 0)), 0, 2);
    if (e.forcedAspectRatio >= 0) ratio = e.forcedAspectRatio;
    *e.aspectRatioOption = Value::makeNumber(ratio);
    if (e.reapplyDisplayMode) e.reapplyDisplayMode();
    return 0;
}

uint32_t setHardwareCursor(ScriptRuntime& rt, Value* args, int given) {
    if (Value* option = rt.engine.hardwareCursorOption)
        *option = Value::makeNumber(std::clamp(roundToInt(argNumber(args, given, 0)), 0, 1));
    return 0;
}

// Volumes: the number given, 0 when it is not a number.
void setVolume(Value* option, Value* args, int given) {
    if (option) *option = Value::makeNumber(std::clamp(argNumber(args, given, 0), 0.0, 1.0));
}
uint32_t setMusic(ScriptRuntime& rt, Value* args, int given) {
    setVolume(rt.engine.musicVolumeOption, args, given);
    return 0;
}
uint32_t setAmbient(ScriptRuntime& rt, Value* args, int given) {
    setVolume(rt.engine.ambientVolumeOption, args, given);
    return 0;
}
uint32_t setSound(ScriptRuntime& rt, Value* args, int given) {
    setVolume(rt.engine.soundVolumeOption, args, given);
    return 0;
}
uint32_t setVoice(ScriptRuntime& rt, Value* args, int given) {
    setVolume(rt.engine.voiceVolumeOption, args, given);
    return 0;
}

uint32_t loadOptions(ScriptRuntime& rt, Value*, int) {
    if (rt.engine.loadOptions) rt.engine.loadOptions();
    return 0;
}

uint32_t saveOptions(ScriptRuntime& rt, Value*, int) {
    if (rt.engine.saveOptions) rt.engine.saveOptions();
    return 0;
}

// check_fullscreen_mode: applies a full-screen change still pending, and
// follows a desktop that changed under a full-screen window.
uint32_t checkFullscreenMode(ScriptRuntime& rt, Value*, int) {
    if (rt.engine.reapplyDisplayMode) rt.engine.reapplyDisplayMode();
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
