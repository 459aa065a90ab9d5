// Console commands: `error` reports through the engine log.
#include <cstring>
#include <string>

#include "platform/log.h"
#include "script/commands.h"

namespace mengine {

namespace {

// print and toggle_console take their arguments and do nothing.
uint32_t nothing(ScriptRuntime&, Value*, int) { return 0; }

// "[Category] message" chooses the category; otherwise "Script".
uint32_t cmdError(ScriptRuntime& rt, Value* args, int given) {
    std::string text = joinPrinted(rt, args, 0, given);
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        // close is at least 1 here, so categories of up to 254 characters pass: "[Audio] no
        // device" reports "no device" under "Audio".
        if (close != std::string::npos && close - 1 < 255) {
            std::string category = text.substr(1, close - 1);
            size_t start = close + 1;
            // One space after the bracket is dropped only for categories longer than one
            // character, so "[A] x" keeps " x".
            if (category.size() > 1 && start < text.size() && text[start] == ' ') ++start;
            report(LogError, category.c_str(), "%s", text.c_str() + start);
            return 0;
        }
    }
    report(LogError, "Script", "%s", text.c_str());
    return 0;
}

const CommandSpec kCommands[] = {
    {52, "print", nothing, 0, 0},
    {53, "error", cmdError, 0, 0},
    {54, "toggle_console", nothing, 0, 0},
};

}  // namespace

const CommandGroup kConsoleCommands = commandGroup(kCommands);

}  // namespace mengine
