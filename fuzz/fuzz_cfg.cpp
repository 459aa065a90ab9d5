// Configuration text -> parse -> lookups, plus the readers it is made of.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/assets/config.h"
#include "core/base/line_reader.h"
#include "core/base/token_reader.h"

using namespace mengine;

namespace {

void queryAll(const MConfigurationAsset& config) {
    for (const ConfigEntry* e : config.entriesInFileOrder()) {
        if (config.find(e->key) != e) __builtin_trap();
        config.getInt(e->key, 0);
        config.getFloat(e->key, 0.0);
        config.getText(e->key, nullptr);
        for (int i = 0; i <= 3; ++i) config.getListItem(e->key, i, nullptr);
    }
    config.getBool("BuildScreenW", false);
    config.getString("", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    {
        MConfigurationAsset config("fuzz.cfg");
        // The first half is the file, the rest an override over it.
        size_t half = size / 2;
        config.loadFromText(text);
        queryAll(config);
        config.loadFromText(text.substr(0, half));
        config.applyOverrideText(text.substr(half));
        queryAll(config);
    }

    std::string copy = text;
    {
        LineReader lines(copy.data());
        while (lines.next()) {
        }
    }
    {
        TokenReader tokens(copy.data());
        while (tokens.next()) {
            tokens.nextInt(0);
            tokens.nextNumber(0.0);
        }
    }
    if (copy != text) __builtin_trap();  // both readers put every byte back

    // Let the names of this input go, as a collection would.
    AtomTable& table = atoms();
    table.setCurrentGeneration(table.currentGeneration() + 1);
    for (int i = 0; i < 20; ++i) table.sweep();
    return 0;
}
