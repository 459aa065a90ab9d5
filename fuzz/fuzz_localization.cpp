// Localization file -> table -> lookups, run-time changes and substitution.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/localization.h"
#include "fuzz_support.h"
#include "platform/log.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();

    const std::string text(reinterpret_cast<const char*>(data), size);
    LocalizationSettings settings;
    settings.localizationVersion = size > 0 ? data[0] % 3 : 0;

    LocalizationTable table;
    table.loadFromText(text, "data/_localization.txt", settings);
    if (table.size() != table.keysInFileOrder.size()) __builtin_trap();
    for (size_t i = 1; i < table.entries.size(); ++i)
        if (!(table.entries[i - 1].key < table.entries[i].key)) __builtin_trap();

    // Every text, formatted with arguments taken from the input itself.
    const std::vector<std::string> arguments = {text.substr(0, 64), std::string(3000, 'a'), "\xF0\x9F\x98\x80"};
    for (Atom* key : table.keysInFileOrder) {
        Atom* found = table.text(key);
        if (!found) __builtin_trap();
        if (key->length > static_cast<int32_t>(kLocalizationMaxKeyBytes)) __builtin_trap();
        for (std::string_view replaceChar : {"%", "#", "\xC2\xA7", ""}) {
            if (formatLocalText(found->view(), replaceChar, arguments).size() > kLocalizationMaxFormattedBytes)
                __builtin_trap();
        }
    }
    if (formatLocalText(text, size > 1 ? std::string_view(text).substr(1, 1) : "%", arguments).size() >
        kLocalizationMaxFormattedBytes)
        __builtin_trap();

    // Run-time changes keep the index sorted and the key list in step.
    size_t before = table.size();
    for (Atom* key : std::vector<Atom*>(table.keysInFileOrder)) table.setText(key, key);
    if (table.size() != before) __builtin_trap();
    table.setText(atoms().intern(text.substr(0, 40)), nullptr);
    for (Atom* key : table.keysInFileOrder)
        if (!table.text(key)) __builtin_trap();

    // Let the names of this input go, as a collection would.
    AtomTable& all = atoms();
    all.setCurrentGeneration(all.currentGeneration() + 1);
    for (int i = 0; i < 20; ++i) all.sweep();
    return 0;
}
