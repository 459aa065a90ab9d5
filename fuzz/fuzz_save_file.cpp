// Save file bytes -> staging records (bounded, never applied) -> written
// again -> read again: whatever reads must write and read back the same.
// The first input byte picks the reader: a profile save, its variables
// alone, the profile list, or one scene record read straight from the
// bytes (scrambled here, no markers), which lets the fuzzer past the
// checksums into the records themselves.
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

void checkSceneRecord(const std::string& plain) {
    std::string stored(plain.size(), '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        stored[i] = static_cast<char>(scrambleSaveByte(static_cast<uint8_t>(plain[i]), i));
    SaveStream r = SaveStream::forReading(stored);
    SavedScene scene;
    transfer(r, scene);
    if (r.failed()) return;
    SaveStream w = SaveStream::forWriting();
    transfer(w, scene);
    if (w.failed()) __builtin_trap();
    const std::string written = w.takeBytes();
    SaveStream again = SaveStream::forReading(written);
    SavedScene back;
    transfer(again, back);
    if (again.failed() || !again.atEnd() || !(back == scene)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: checkProfileSave(bytes, false); break;
        case 1: checkProfileSave(bytes, true); break;
        case 2: checkProfileList(bytes); break;
        default: checkSceneRecord(bytes); break;
    }
    return 0;
}
