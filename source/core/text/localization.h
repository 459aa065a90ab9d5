// The localization table: every text the player reads, looked up by a text
// key, loaded from one file per language ("data/_localization%s.txt").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/atom.h"

namespace mengine {

class MConfigurationAsset;
class ResourceChain;

// Limits that keep a broken or hostile file from exhausting memory.
constexpr size_t kLocalizationMaxEntries = 1000000;
constexpr size_t kLocalizationMaxKeyBytes = 1023;
// Longest result of formatLocalText, in bytes.
constexpr size_t kLocalizationMaxFormattedBytes = 2047;

struct LocalizationSettings {
    int32_t localizationVersion = 0;  // BuildLocalizationVersion
};

// BuildLocalizationVersion of game.cfg.
LocalizationSettings localizationSettings(const MConfigurationAsset& config);

// The replacement character of get_local_text: the first character (a whole
// UTF-8 sequence) of BuildLocalizationReplaceChar, or "%" when the key is
// absent or empty.
std::string localizationReplaceChar(const MConfigurationAsset& config);

// "data/_localization" + suffix + ".txt"; the suffix is empty for the
// default language.
std::string localizationPath(std::string_view languageSuffix);

struct LocalizationEntry {
    Atom* key = nullptr;
    Atom* text = nullptr;
};

struct LocalizationTable {
    // Sorted by key atom address, so lookups halve the range.
    std::vector<LocalizationEntry> entries;
    // Every key in the order it was added (file order, then set at run time).
    // The script layer mirrors it into Localization_keys[].
    std::vector<Atom*> keysInFileOrder;
    // The file the table was last loaded from (named in messages).
    std::string sourcePath;
    // Most entries the table takes; further keys are reported and dropped.
    size_t capacity = kLocalizationMaxEntries;

    // Empties the table and rebuilds it from a file read through the
    // resource chain. A missing file leaves the table empty.
    void load(const std::string& gamePath, const LocalizationSettings& settings,
              ResourceChain* chain = nullptr);
    // Empties the table and rebuilds it from text already in memory;
    // gamePath only names the file in messages.
    void loadFromText(std::string_view text, const std::string& gamePath,
                      const LocalizationSettings& settings);
    void clear();

    // The text of a key, or nullptr when the key is absent.
    Atom* text(const Atom* key) const;
    bool has(const Atom* key) const { return text(key) != nullptr; }
    // Replaces the text of a key, or adds the key (appended to
    // keysInFileOrder). Returns true when the key was added. A null text is
    // the empty text; a null key, a key longer than the limit or a full
    // table is reported and changes nothing.
    bool setText(Atom* key, Atom* text);

    // Keeps every key and text alive through an atom collection.
    void markAtoms(AtomTable& table) const;

    size_t size() const { return entries.size(); }
};

// Replaces each occurrence of replaceChar in text by the next argument, in
// order; occurrences beyond the arguments are dropped. The text is never
// read as a format. The result is cut to kLocalizationMaxFormattedBytes
// without splitting a UTF-8 character. An empty replaceChar replaces
// nothing.
std::string formatLocalText(std::string_view text, std::string_view replaceChar,
                            const std::vector<std::string>& arguments);

}  // namespace mengine
