/*
 * Parses key=value text into a configuration asset and answers typed lookups on it. Each new key
 * becomes a ConfigEntry held in 100-entry arrays. index_ keeps the entries sorted by key atom
 * address for binary search, and fileOrder_ keeps them in first-seen order. load replaces
 * everything, while applyOverride and applyOverrideText parse more text whose lines replace
 * existing values. readSingleKey and writeSingleKey read or rewrite one key of a file without
 * building an asset.
 */
#include "core/assets/config.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unordered_map>

#include "core/base/decimal.h"
#include "core/base/line_reader.h"
#include "core/base/numbers.h"
#include "core/files/resource.h"
#include "core/base/utf8.h"
#include "platform/file_write.h"
#include "platform/log.h"

namespace mengine {

namespace {

// A new array starts only when the last one is full, and existing arrays never move, so the entry
// pointers in index_ and fileOrder_ stay valid as lines are added.
constexpr size_t kEntriesPerPool = 100;
constexpr size_t kLongestListItem = 1023;

// The ordering is by atom address, not by text, so equal key texts must share one atom. The ==
// tests after each lower_bound rely on that.
bool keyLess(const ConfigEntry* entry, const Atom* key) {
    return std::less<const Atom*>()(entry->key, key);
}

// Quoted values stay text even when they look numeric: "\"12\"" gives the text 12. A lone opening
// quote is also dropped, so "\"abc" gives abc.
Value parseValueText(std::string_view text) {
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        if (!text.empty() && text.back() == '"') text.remove_suffix(1);
        return Value::makeText(atoms().intern(text));
    }
    // The value text always ends at a NUL (the line's cut terminator or the
    // end of the buffer), so the decimal reader cannot run past it.
    if (startsNumber(text.data())) return Value::makeNumber(readDecimal(text.data()));
    return Value::makeText(atoms().intern(text));
}

// The length 3 is spelled out so the NUL is part of the set. A plain C string would end before it.
bool hasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

// A null pointer gives the empty text atom rather than failing.
Value parseConfigValue(const char* text) {
    if (!text) return Value::makeText(atoms().empty());
    return parseValueText(std::string_view(text, std::strlen(text)));
}

MConfigurationAsset::MConfigurationAsset(std::string gamePath, ResourceChain* chain)
    : MAsset(AssetConfiguration, std::move(gamePath)), chain_(chain) {}

MConfigurationAsset::~MConfigurationAsset() = default;

// Resetting poolUsed_ with the arrays gone makes the next parse start a fresh array.
void MConfigurationAsset::freePayload() {
    index_.clear();
    fileOrder_.clear();
    pools_.clear();
    poolUsed_ = 0;
}

// Freeing first means a reload replaces the old entries instead of merging into them.
bool MConfigurationAsset::load() {
    freePayload();
    ResourceChain& chain = chain_ ? *chain_ : resources();
    std::string text;
    // A missing file leaves the asset empty; every lookup gives its default.
    if (!chain.readText(path_, text)) return false;
    parse(text, false);
    return true;
}

void MConfigurationAsset::loadFromText(const std::string& text) {
    freePayload();
    parse(text, false);
}

// A missing override file changes nothing and is not reported.
void MConfigurationAsset::applyOverride(const std::string& overrideGamePath) {
    ResourceChain& chain = chain_ ? *chain_ : resources();
    std::string text;
    if (!chain.readText(overrideGamePath, text)) return;
    parse(text, true);
}

void MConfigurationAsset::applyOverrideText(const std::string& text) { parse(text, true); }

void MConfigurationAsset::parse(const std::string& text, bool isOverride) {
    std::string buffer = text;  // the line reader cuts it in place
    LineReader lines(buffer.data(), buffer.size());
    // Keys first seen in this text; they join the sorted index at the end so
    // that a large file does not shift the index once per line.
    std::unordered_map<const Atom*, ConfigEntry*> added;
    std::vector<ConfigEntry*> fresh;

    while (char* start = lines.next()) {
        std::string_view line(start, lines.length());
        if (line.empty() || line.front() == ';') continue;
        size_t equals = line.find('=');
        std::string_view keyText, valueText;
        // A line without '=' has an empty key and the whole line as its value. All such lines
        // share that key, so only the first counts outside overrides.
        if (equals == std::string_view::npos) {
            valueText = line;
        } else {
            keyText = line.substr(0, equals);
            valueText = line.substr(equals + 1);
        }
        // Keys are not trimmed: "a = 1" has the key "a " and the value " 1".
        Atom* key = atoms().intern(keyText);

        ConfigEntry* entry = nullptr;
        auto at = std::lower_bound(index_.begin(), index_.end(), key, keyLess);
        if (at != index_.end() && (*at)->key == key) {
            entry = *at;
        } else if (auto seen = added.find(key); seen != added.end()) {
            entry = seen->second;
        }
        // In an override, repeated lines of one key each replace the value, so the last one wins
        // there.
        if (entry) {
            // The first line of a key wins, except that an override replaces.
            if (isOverride) {
                entry->raw.assign(valueText);
                entry->value = parseValueText(valueText);
            }
            continue;
        }

        if (pools_.empty() || poolUsed_ == kEntriesPerPool) {
            pools_.emplace_back(new ConfigEntry[kEntriesPerPool]);
            poolUsed_ = 0;
        }
        entry = &pools_.back()[poolUsed_++];
        entry->key = key;
        entry->raw.assign(valueText);
        entry->value = parseValueText(valueText);
        added.emplace(key, entry);
        fresh.push_back(entry);
        fileOrder_.push_back(entry);
    }

    // The fresh keys are distinct and absent from index_, so sorting them and merging once keeps
    // the index sorted and free of duplicates.
    if (fresh.empty()) return;
    auto byKey = [](const ConfigEntry* a, const ConfigEntry* b) {
        return std::less<const Atom*>()(a->key, b->key);
    };
    std::sort(fresh.begin(), fresh.end(), byKey);
    size_t oldSize = index_.size();
    index_.insert(index_.end(), fresh.begin(), fresh.end());
    std::inplace_merge(index_.begin(), index_.begin() + static_cast<ptrdiff_t>(oldSize),
                       index_.end(), byKey);
}

// A null key, which the string lookups produce for names never interned, finds nothing.
const ConfigEntry* MConfigurationAsset::find(const Atom* key) const {
    if (!key) return nullptr;
    auto at = std::lower_bound(index_.begin(), index_.end(), key, keyLess);
    if (at != index_.end() && (*at)->key == key) return *at;
    return nullptr;
}

const ConfigEntry* MConfigurationAsset::find(std::string_view key) const {
    // A name nobody interned cannot be a key; looking it up creates nothing.
    return find(atoms().find(key));
}

// Text values give the fallback, and numbers are rounded by roundToInt.
int32_t MConfigurationAsset::getInt(const Atom* key, int32_t fallback) const {
    const ConfigEntry* entry = find(key);
    if (!entry || !entry->value.isNumber()) return fallback;
    return roundToInt(entry->value.number);
}

int32_t MConfigurationAsset::getInt(std::string_view key, int32_t fallback) const {
    return getInt(atoms().find(key), fallback);
}

double MConfigurationAsset::getFloat(const Atom* key, double fallback) const {
    const ConfigEntry* entry = find(key);
    if (!entry || !entry->value.isNumber()) return fallback;
    return entry->value.number;
}

double MConfigurationAsset::getFloat(std::string_view key, double fallback) const {
    return getFloat(atoms().find(key), fallback);
}

// The fallback travels as 0 or 1, so a missing or text value yields it unchanged, and "2" gives
// true.
bool MConfigurationAsset::getBool(std::string_view key, bool fallback) const {
    return getInt(key, fallback ? 1 : 0) != 0;
}

Atom* MConfigurationAsset::getText(const Atom* key, Atom* fallback) const {
    const ConfigEntry* entry = find(key);
    if (!entry) return fallback;
    if (entry->value.isText()) return entry->value.atom;
    // A text setting that looks like a number ("1.0.2") is still that text.
    if (entry->value.isNumber()) return atoms().intern(entry->raw);
    return fallback;
}

Atom* MConfigurationAsset::getText(std::string_view key, Atom* fallback) const {
    return getText(atoms().find(key), fallback);
}

// nullptr is passed as the fallback so that an absent key can be told apart from a found one.
std::string MConfigurationAsset::getString(std::string_view key, const std::string& fallback) const {
    Atom* text = getText(key, nullptr);
    return text ? std::string(text->view()) : fallback;
}

// Items count from 1, and an index below 1 gives the fallback. Numbers use raw because a list such
// as "1,5" parses as a number; item 2 then gives "5". For "dds,png", index 2 finds the comma at 3
// and returns "png", while index 3 finds no second comma and returns the fallback.
Atom* MConfigurationAsset::getListItem(const Atom* key, int index, Atom* fallback) const {
    const ConfigEntry* entry = find(key);
    if (!entry || index < 1) return fallback;
    std::string_view list;
    if (entry->value.isText()) list = entry->value.atom->view();
    else if (entry->value.isNumber()) list = entry->raw;
    else return fallback;

    size_t start = 0;
    for (int piece = 1; piece < index; ++piece) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) return fallback;
        start = comma + 1;
    }
    size_t comma = list.find(',', start);
    std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                               : comma - start);
    if (item.size() > kLongestListItem) {
        report(LogWarning, "Engine", "item %d of key '%s' in '%s' is longer than %zu characters; cut",
               index, std::string(entry->key->view()).c_str(), path_.c_str(), kLongestListItem);
        item = item.substr(0, kLongestListItem);
    }
    return atoms().intern(item);
}

Atom* MConfigurationAsset::getListItem(std::string_view key, int index, Atom* fallback) const {
    return getListItem(atoms().find(key), index, fallback);
}

// An empty path or key, or an unreadable file, gives an empty result. Lines are matched exactly
// with no comment skipping, and the result is then cut to capacity by cutAtUtf8Character.
std::string readSingleKey(const std::string& gamePath, const std::string& key, size_t capacity,
                          ResourceChain* chain) {
    std::string result;
    if (gamePath.empty() || key.empty()) return result;
    ResourceChain& source = chain ? *chain : resources();
    std::string text;
    if (!source.readText(gamePath, text)) return result;

    LineReader lines(text.data(), text.size());
    while (char* start = lines.next()) {
        std::string_view line(start, lines.length());
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || line.substr(0, equals) != key) continue;
        result.assign(line.substr(equals + 1));  // the last matching line wins
    }
    cutAtUtf8Character(result, capacity);
    return result;
}

// Rewrites the whole file. Other lines are kept, empty lines are dropped, and every line ends in
// "\r\n". Each line of the key is replaced, or removed when value is empty, and an absent key is
// appended. For example, "a=1\nb=2" with b set to 3 becomes "a=1\r\nb=3\r\n".
bool writeSingleKey(const std::string& fileSystemPath, const std::string& key, const std::string& value) {
    if (fileSystemPath.empty()) {
        report(LogError, "File", "cannot write key '%s': no file name", key.c_str());
        return false;
    }
    // Such a key or value would not read back as written.
    if (key.empty() || key.find('=') != std::string::npos || hasLineBreakOrNul(key)) {
        report(LogError, "File", "refused to write '%s': invalid key", fileSystemPath.c_str());
        return false;
    }
    if (hasLineBreakOrNul(value)) {
        report(LogError, "File", "refused to write key '%s' to '%s': the value holds a line break",
               key.c_str(), fileSystemPath.c_str());
        return false;
    }

    std::string folder = parentFolder(fileSystemPath);
    if (!folder.empty() && !createFolders(folder)) {
        report(LogError, "File", "cannot create the folder of '%s'", fileSystemPath.c_str());
        return false;
    }

    std::string old;
    struct stat st {};
    // A path that cannot be stat'ed is treated as a new file with no old lines.
    if (::stat(fileSystemPath.c_str(), &st) == 0) {
        // Never replace a file whose lines could not be carried over.
        if (!S_ISREG(st.st_mode) || !readFileSystemFile(fileSystemPath, old)) {
            report(LogError, "File", "cannot read '%s'; it is left as it is", fileSystemPath.c_str());
            return false;
        }
    }

    std::string content;
    content.reserve(old.size() + key.size() + value.size() + 4);
    bool written = false;
    LineReader lines(old.data(), old.size());
    while (char* start = lines.next()) {
        std::string_view line(start, lines.length());
        if (line.empty()) continue;
        size_t equals = line.find('=');
        if (equals != std::string_view::npos && line.substr(0, equals) == key) {
            written = true;
            if (value.empty()) continue;
            content.append(key).append("=").append(value);
        } else {
            content.append(line);
        }
        content.append("\r\n");
    }
    // An empty value for a key that is not present writes nothing for it.
    if (!written && !value.empty()) content.append(key).append("=").append(value).append("\r\n");

    return writeFileAtomically(fileSystemPath, content);
}

}  // namespace mengine
