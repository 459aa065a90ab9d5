// The command table: opcodes, and the groups of built-in commands and
// native functions. Each group lives in a file of its own with one table;
// adding a group is that file and one line in the registry's group list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/numbers.h"
#include "script/runtime.h"
#include "script/script_api.h"

namespace mengine {

// Opcodes of the commands the script layer itself looks at.
enum Opcode : uint8_t {
    OpInclude = 1,
    OpIncludeForEach = 2,
    OpDef = 3,
    OpIfdef = 4,
    OpIfndef = 5,
    OpFun = 6,
    OpTask = 7,
    OpAction = 8,
    OpDo = 9,
    OpOn = 10,
    OpWhen = 11,
    OpInit = 12,
    OpAlways = 13,
    OpClass = 14,
    OpIf = 15,
    OpElse = 16,
    OpFor = 17,
    OpForEach = 18,
    OpBreak = 19,
    OpNew = 22,
    OpDelete = 23,
    OpCall = 24,
    OpAfter = 25,
    OpCallFx = 26,
    OpAdd = 29,
    OpSub = 30,
    OpMul = 31,
    OpTake = 98,
};

// Flags of a command: level 1 (declaration) above 15, a block when the low
// four bits are not 0.
constexpr uint8_t kDeclaration = 0x10;
constexpr uint8_t kOwnsBlock = 0x01;

struct CommandSpec {
    uint8_t opcode;
    const char* name;
    NativeFunction implementation;
    uint8_t declaredCount;
    uint8_t flags;
};

struct NativeSpec {
    const char* name;
    NativeFunction implementation;
    uint8_t declaredCount;
};

struct CommandGroup {
    const CommandSpec* commands;
    size_t commandCount;
    const NativeSpec* natives;
    size_t nativeCount;
};

template <size_t N>
constexpr CommandGroup commandGroup(const CommandSpec (&commands)[N]) {
    return CommandGroup{commands, N, nullptr, 0};
}
template <size_t N>
constexpr CommandGroup nativeGroup(const NativeSpec (&natives)[N]) {
    return CommandGroup{nullptr, 0, natives, N};
}

// The groups (one per file).
extern const CommandGroup kDeclarationCommands;  // commands_declarations.cpp
extern const CommandGroup kControlCommands;      // commands_control.cpp
extern const CommandGroup kMathCommands;         // commands_math.cpp
extern const CommandGroup kTextCommands;         // commands_text.cpp
extern const CommandGroup kObjectCommands;       // commands_objects.cpp
extern const CommandGroup kConsoleCommands;      // commands_console.cpp
extern const CommandGroup kTaskCommands;         // commands_tasks.cpp
extern const CommandGroup kFileNatives;          // commands_files.cpp
extern const CommandGroup kSystemCommands;       // commands_system.cpp
extern const CommandGroup kLocalizationCommands; // commands_localization.cpp
extern const CommandGroup kOptionNatives;        // commands_options.cpp
extern const CommandGroup kPendingCommands;      // commands_pending.cpp
extern const CommandGroup kPendingNatives;       // commands_pending.cpp

// Helpers shared by command files.
// The printed forms of args[from..given) joined, skipping empty values
// (cut, with a report, past 1 MiB).
std::string joinPrinted(ScriptRuntime& rt, const Value* args, int from, int given);

// A colour factor argument (1 when not given) as a byte.
inline uint8_t argColourByte(const Value* args, int given, int i) {
    return colourByte(argNumber(args, given, i, 1.0));
}

}  // namespace mengine
