// Configuration files: lines of key=value, interned keys, parsed values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/asset.h"
#include "core/base/atom.h"
#include "core/base/value.h"

namespace mengine {

class ResourceChain;

struct ConfigEntry {
    Atom* key = nullptr;
    std::string raw;  // the text after the first '='
    Value value;
};

// Parses a value text: a quoted string, a number (the engine's decimal
// reader), or a string of the whole text.
Value parseConfigValue(const char* text);

class MConfigurationAsset : public MAsset {
public:
    explicit MConfigurationAsset(std::string gamePath, ResourceChain* chain = nullptr);
    ~MConfigurationAsset() override;

    // Reads and parses the file; a missing file leaves the asset empty.
    bool load() override;
    void freePayload() override;
    // Parses text directly (tests, in-memory files).
    void loadFromText(const std::string& text);
    // Parses an override file over the entries: its keys win.
    void applyOverride(const std::string& overrideGamePath);
    void applyOverrideText(const std::string& text);

    const ConfigEntry* find(const Atom* key) const;
    const ConfigEntry* find(std::string_view key) const;

    // Nearest integer (halves away from zero, saturating) of a number entry.
    int32_t getInt(const Atom* key, int32_t fallback) const;
    int32_t getInt(std::string_view key, int32_t fallback) const;
    double getFloat(const Atom* key, double fallback) const;
    double getFloat(std::string_view key, double fallback) const;
    bool getBool(std::string_view key, bool fallback) const;
    // The entry's text: the atom of a string entry; for a number entry, its
    // raw text ("1.0.3", "-2"). Otherwise the fallback.
    Atom* getText(const Atom* key, Atom* fallback) const;
    Atom* getText(std::string_view key, Atom* fallback) const;
    std::string getString(std::string_view key, const std::string& fallback) const;
    // The index-th (from 1) comma-separated piece of the entry's text (as
    // getText gives it). Pieces are not trimmed; one longer than 1023 bytes
    // is cut and reported.
    Atom* getListItem(const Atom* key, int index, Atom* fallback) const;
    Atom* getListItem(std::string_view key, int index, Atom* fallback) const;

    // Entries in file order (first occurrences; override-added keys last).
    const std::vector<const ConfigEntry*>& entriesInFileOrder() const { return fileOrder_; }
    size_t size() const { return fileOrder_.size(); }

private:
    void parse(const std::string& text, bool isOverride);

    ResourceChain* chain_;
    std::vector<std::unique_ptr<ConfigEntry[]>> pools_;
    size_t poolUsed_ = 0;
    std::vector<ConfigEntry*> index_;  // sorted by key atom address
    std::vector<const ConfigEntry*> fileOrder_;
};

// Reads the raw value of the last line "key=..." of a small key file; empty
// when the file, the path or the key is missing. Cut to capacity bytes.
std::string readSingleKey(const std::string& gamePath, const std::string& key,
                          size_t capacity, ResourceChain* chain = nullptr);

// Rewrites a key file on the file system (not through archives): the key's
// lines take the new value, or disappear when the value is empty. Written to
// a temporary file and renamed. Keys and values with CR or LF are refused.
bool writeSingleKey(const std::string& fileSystemPath, const std::string& key,
                    const std::string& value);

}  // namespace mengine
