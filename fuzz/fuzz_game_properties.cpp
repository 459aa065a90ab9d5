// The game-wide value file -> parse -> write -> parse again: no crash, and
// what was read is written back to the same store.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "platform/log.h"
#include "script/game_properties.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, GameProperty> store;
    parseGameProperties(text, "game.sav", store);
    std::map<std::string, GameProperty> again;
    parseGameProperties(formatGameProperties(store), "game.sav", again);
    for (const auto& [name, p] : again) {
        auto it = store.find(name);
        if (it == store.end() || it->second.isText != p.isText || it->second.text != p.text) __builtin_trap();
        if (!p.isText && it->second.number != p.number) __builtin_trap();
    }
    return 0;
}
