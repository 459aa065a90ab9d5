// Save file bytes -> staging records (bounded, never applied) -> written
// again -> read again: whatever reads must write and read back the same.
// The first input byte picks the reader: a profile save, its variables
// alone, or the profile list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "game/save_game.h"

using namespace mengine;

namespace {

void checkProfileSave(const std::string& bytes, bool variablesOnly) {
    SavedProfile profile;
    std::string why;
    if (decodeProfileSave(bytes, profile, variablesOnly, why) != kLoadOk) return;
    if (variablesOnly) profile.full = false;
    std::string written;
    if (!encodeProfileSave(profile, written, why)) __builtin_trap();
    SavedProfile again;
    if (decodeProfileSave(written, again, false, why) != kLoadOk) __builtin_trap();
    std::string rewritten;
    if (!encodeProfileSave(again, rewritten, why) || rewritten != written) __builtin_trap();
}

void checkProfileList(const std::string& bytes) {
    SavedProfileList list;
    std::string why;
    if (decodeProfileList(bytes, list, why) != kLoadOk) return;
    std::string written;
    if (!encodeProfileList(list, written, why)) __builtin_trap();
    SavedProfileList again;
    if (decodeProfileList(written, again, why) != kLoadOk || again.names.size() != list.names.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: checkProfileSave(bytes, false); break;
        case 1: checkProfileSave(bytes, true); break;
        default: checkProfileList(bytes); break;
    }
    return 0;
}
