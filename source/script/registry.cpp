/*
 * Fills the command table and the built-in function records, and sets up the engine variables that
 * scripts read. bindCommands walks every command group: each command gets an opcode entry and a
 * native function record in the interface object, while each native gets only the record.
 * installEngineVariables writes the platform and build values into the interface object. It then
 * binds the engine's live values to variable slots and caches the variables the engine reads back.
 * Both functions do nothing beyond clearing when the interface script object does not exist yet.
 */
#include "script/registry.h"

#include <cstdio>

#include "platform/log.h"
#include "platform/system.h"
#include "script/commands.h"
#include "script/names.h"

namespace mengine {

namespace {

// Every group of commands and natives; a new group is one more line.
const CommandGroup* const kGroups[] = {
    &kDeclarationCommands, &kControlCommands, &kMathCommands,   &kTextCommands, &kObjectCommands,
    &kConsoleCommands,     &kTaskCommands,    &kFileNatives,     &kSystemCommands,
    &kLocalizationCommands, &kOptionNatives,      &kPendingCommands,     &kPendingNatives,
};

// Resolves the name as an `&` function variable of the interface object, creating it if missing;
// nullptr if the result is not a plain variable holding a function record.
FunctionRecord* builtinRecord(ScriptRuntime& rt, const char* name) {
    Atom* atom = atoms().internPermanent(name);
    VariableRef ref = rt.resolve(rt.global(), PrefixFunction, atom, true);
    return ref.variable ? objectOfKind<FunctionRecord>(*ref.variable->slot, KindFunction) : nullptr;
}

}  // namespace

// Opcode 0 is rejected along with missing records and bodies. The flags byte packs two things: any
// value above 15 gives level 1 and a nonzero low nibble marks a command with a block. For example,
// 0x11 gives level 1 with a block, 0x10 level 1 without one, and 0x01 level 0 with a block.
void registerCommand(ScriptRuntime& rt, uint8_t opcode, const char* name, CommandBody implementation,
                     uint8_t declaredCount, uint8_t flags) {
    FunctionRecord* f = builtinRecord(rt, name);
    if (!f || !implementation || opcode == 0) {
        report(LogError, "Script", "command %s has no implementation function!", name);
        return;
    }
    f->kindByte = FunctionNative;
    f->declaredCount = declaredCount;
    f->native = implementation;
    f->opcode = opcode;
    // The table is indexed by opcode, so a later command with the same opcode overwrites the entry
    // while the earlier record keeps its native body.
    CommandEntry& entry = rt.commands[opcode];
    entry.name = f->name;
    entry.implementation = implementation;
    entry.declaredCount = declaredCount;
    entry.level = flags > 15 ? 1 : 0;
    entry.hasBlock = (flags & 0x0F) != 0;
}

// Natives get a native function record but no opcode and no command entry, so scripts reach them
// only as functions.
void registerNative(ScriptRuntime& rt, const char* name, CommandBody implementation, uint8_t declaredCount) {
    FunctionRecord* f = builtinRecord(rt, name);
    if (!f || !implementation) {
        report(LogError, "Script", "command %s has no implementation function!", name);
        return;
    }
    f->kindByte = FunctionNative;
    f->declaredCount = declaredCount;
    f->native = implementation;
}

void bindCommands(ScriptRuntime& rt) {
    // Clearing first means a second binding leaves no entries from groups or opcodes that are no
    // longer registered.
    for (CommandEntry& entry : rt.commands) entry = CommandEntry{};
    if (!rt.global()) return;
    for (const CommandGroup* group : kGroups) {
        for (size_t i = 0; i < group->commandCount; ++i) {
            const CommandSpec& c = group->commands[i];
            registerCommand(rt, c.opcode, c.name, c.implementation, c.declaredCount, c.flags);
        }
        for (size_t i = 0; i < group->nativeCount; ++i) {
            const NativeSpec& n = group->natives[i];
            registerNative(rt, n.name, n.implementation, n.declaredCount);
        }
    }
    // Caches the plain bodies of the three opcodes starting at OpAdd.
    for (int i = 0; i < 3; ++i) rt.arithmeticCommands[i] = rt.commands[OpAdd + i].implementation.plain;
}

namespace {

// Creates the global `#` variable if missing and overwrites its value; nullptr when resolve yields
// no plain variable, such as for a numbered name that turns into an array element.
Variable* setGlobal(ScriptRuntime& rt, Atom* name, const Value& value) {
    VariableRef ref = rt.resolve(rt.global(), PrefixVariable, name, true);
    if (ref.variable) *ref.variable->slot = value;
    return ref.variable;
}

Variable* setNumber(ScriptRuntime& rt, Atom* name, double n) { return setGlobal(rt, name, Value::makeNumber(n)); }

Variable* setText(ScriptRuntime& rt, Atom* name, const std::string& text) {
    return setGlobal(rt, name, Value::makeText(atoms().intern(text)));
}

// A null slot leaves an ordinary variable.
void bind(ScriptRuntime& rt, Atom* name, Value* slot) {
    if (slot) bindEngineVariable(rt, rt.global(), name, slot);
}

}  // namespace

// Writes the platform and build constants as plain values, then binds each non-null engine pointer
// so reads and writes go straight to engine memory. The game-only names are set only when
// link.hasGame holds. Calling it again rewrites every plain value, including engine_speed.
void installEngineVariables(ScriptRuntime& rt, const EngineLink& link) {
    if (!rt.global()) return;
    setNumber(rt, nm::WIN, 1);
    setNumber(rt, nm::FULL, 1);
    setNumber(rt, nm::CE, 0);
    setNumber(rt, nm::SE, 1);
    setNumber(rt, nm::ACTUAL_ORIENTATION, link.orientation);
    setNumber(rt, nm::ORIENTATION, link.orientation);
    setNumber(rt, nm::IPHONE, 0);
    setNumber(rt, nm::IPAD, 0);
    setNumber(rt, nm::Audio_available, link.audioAvailable ? 1 : 0);
    if (link.hasGame) {
        setNumber(rt, nm::PORTAL, link.forPortals ? 1 : 0);
        setText(rt, nm::BUILD, link.buildVersion);
        setText(rt, nm::LANGUAGE, link.language);
        setText(rt, nm::BUILD_DEVELOPER_NAME, link.developerName);
        setText(rt, nm::BUILD_TITLE_NAME, link.titleName);
        setText(rt, nm::BUILD_GAME_NAME, link.gameName);
        setText(rt, nm::BUILD_SOUNDS_EXTENSION, link.soundsExtension);
        setNumber(rt, nm::BUILD_CLICK_AFTER_LOADING, link.clickAfterLoading ? 1 : 0);
        setText(rt, nm::OPTIONS_PATH, link.userFolder);
        setText(rt, nm::Game_path, link.gameFolder);
        setText(rt, nm::Title, link.title);
    }
    bind(rt, nm::Screen_width, link.screenWidth);
    bind(rt, nm::Screen_height, link.screenHeight);
    bind(rt, nm::Root_offset_x, link.rootOffsetX);
    bind(rt, nm::Root_offset_y, link.rootOffsetY);
    Atom* const params[kEngineParameterCount] = {nm::PARAM0, nm::PARAM1, nm::PARAM2, nm::PARAM3, nm::PARAM4,
                                                 nm::PARAM5, nm::PARAM6, nm::PARAM7, nm::PARAM8, nm::PARAM9};
    for (int i = 0; i < kEngineParameterCount; ++i) bind(rt, params[i], link.parameters[i]);
    bind(rt, nm::BaseGameVersion, link.baseGameVersion);
    bind(rt, nm::GameVersion, link.gameVersion);
    bind(rt, nm::Option_fullscreen_mode, link.fullscreenOption);
    bind(rt, nm::Option_aspect_ratio, link.aspectRatioOption);
    bind(rt, nm::Option_hardware_cursor, link.hardwareCursorOption);
    bind(rt, nm::Option_music_volume, link.musicVolumeOption);
    bind(rt, nm::Option_ambient_volume, link.ambientVolumeOption);
    bind(rt, nm::Option_sound_volume, link.soundVolumeOption);
    bind(rt, nm::Option_voice_volume, link.voiceVolumeOption);
    bind(rt, nm::Forced_fullscreen_mode, link.forcedFullscreen);
    if (link.hasGame) {
        // Every option of the options screen is offered on this platform.
        for (Atom* name : {nm::Options_Menu_Button_Enabled, nm::Option_Full_Screen_Enabled,
                           nm::Option_Aspect_Ratio_Enabled, nm::Option_Hardware_Cursor_Enabled,
                           nm::Option_Music_Volume_Enabled, nm::Option_Ambient_Volume_Enabled,
                           nm::Option_Sound_Volume_Enabled, nm::Option_Voice_Volume_Enabled,
                           nm::Option_External_Links_Enabled})
            setNumber(rt, name, 1);
    }
    // Keeps a copy of the link unless the caller passed rt.engine itself, in which case a
    // self-assignment is avoided.
    if (&rt.engine != &link) rt.engine = link;
    bind(rt, nm::Tick, link.tick);
    bind(rt, nm::Time, link.time);
    bind(rt, nm::EPOCH_TIME, link.epochTime);
    bind(rt, nm::Initializing, link.initializing);
    // Read by the engine: start values.
    rt.engineSpeedVariable = setNumber(rt, nm::engine_speed, 1);
    if (link.engineSpeed && rt.engineSpeedVariable) *link.engineSpeed = rt.engineSpeedVariable->slot;
    setNumber(rt, nm::INVENTORY_ITEMS_VISIBLE, 0);
    setNumber(rt, nm::Profile_sub_index, 0);
    setNumber(rt, nm::Max_profiles, 5);
    // The GC and dynamic element variables are created if absent and cached; only the element
    // count gets a start value.
    rt.gcEnabledVariable = rt.resolve(rt.global(), PrefixVariable, nm::GC_ENABLED, true).variable;
    rt.gcTimeoutVariable = rt.resolve(rt.global(), PrefixVariable, nm::GC_TIMEOUT, true).variable;
    rt.dynamicElementsVariable =
        rt.resolve(rt.global(), PrefixVariable, nm::q_dynamic_elements_count, true).variable;
    // Filled only when empty, so a value set earlier survives a later call.
    if (rt.dynamicElementsVariable && rt.dynamicElementsVariable->slot->isEmpty())
        *rt.dynamicElementsVariable->slot = Value::makeNumber(0);
}

}  // namespace mengine
