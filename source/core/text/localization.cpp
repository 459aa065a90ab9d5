/*
 * Reads a localization file into a LocalizationTable, answers key lookups by binary search, and
 * fills placeholders in localized texts. Loading clears the table, cuts the text at its first NUL
 * and lets a LocalizationParser walk it; each entry is a key, a TAB and a text, both interned as
 * atoms and appended in file order. Errors are reported and parsing goes on. Entries are sorted by
 * key atom address only after the whole pass, which text and setText rely on. formatLocalText does
 * not use the table.
 */
#include "core/text/localization.h"
#include "core/base/utf8.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_set>

#include "core/assets/config.h"
#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {

namespace {

constexpr const char* kCategory = "Localization";

// The range '0'..':' takes in the colon as well as the digits, so a key such as "ART:x" passes.
bool isKeyCharacter(char c) {
    return c == '/' || (c >= '0' && c <= ':') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (c >= 'a' && c <= 'z');
}

// std::less gives a total order on unrelated pointers, which plain < does not; this order must
// match entryLess or lower_bound misses keys.
bool keyLess(const LocalizationEntry& entry, const Atom* key) {
    return std::less<const Atom*>()(entry.key, key);
}

bool entryLess(const LocalizationEntry& a, const LocalizationEntry& b) {
    return std::less<const Atom*>()(a.key, b.key);
}

// One pass over a localization file. Texts are collected into a scratch
// buffer, so the caller's text is never changed.
struct LocalizationParser {
    // Already cut at any NUL by loadFromText.
    std::string_view text;
    // Refers to the table's sourcePath and is used only in messages.
    const std::string& path;
    const LocalizationSettings& settings;
    LocalizationTable& table;

    // Byte offset of the next unread character; each helper advances it.
    size_t pos = 0;
    int line = 1;
    // Set once capacity is reached; run stops at its next check, and loadFromText then leaves out
    // the NUL message.
    bool full = false;
    // Keys seen in this pass, used to reject later entries with the same key; the first entry of a
    // key is the one kept.
    std::unordered_set<const Atom*> seenKeys;
    // Unescaped text of the current entry, reused between entries.
    std::string scratch;

    LocalizationParser(std::string_view text, const std::string& path, const LocalizationSettings& settings,
                       LocalizationTable& table)
        : text(text), path(path), settings(settings), table(table) {}

    bool atLineBreak() const { return pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'); }
    bool atLineEnd() const { return pos >= text.size() || atLineBreak(); }

    // CR, LF and CR LF each end one line.
    void consumeLineBreak() {
        // Precondition: pos is at a CR or LF. For CR LF, pos moves by two and line by one; a lone
        // CR or LF moves both by one.
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        ++pos;
        // The cap keeps a file with very many lines from overflowing the signed counter.
        if (line < INT_MAX) ++line;
    }

    void skipRestOfLine() {
        while (!atLineEnd()) ++pos;
    }

    // Each iteration consumes one line break, skips one comment line, or reads one entry.
    // readEntry leaves pos at a line break or at the end, except after a multi-line text, where
    // pos is just past the closing quote.
    void run() {
        bool lineStart = true;
        while (pos < text.size() && !full) {
            if (atLineBreak()) {
                consumeLineBreak();
                lineStart = true;
                continue;
            }
            // A comment only starts a line; after a text that spanned lines
            // the same character begins the next key.
            if (lineStart && text[pos] == ';') {
                skipRestOfLine();
                continue;
            }
            // Cleared here, so a ';' right after a multi-line text is read as a key character.
            lineStart = false;
            readEntry();
        }
    }

    // Takes every byte up to TAB, CR, LF or the end, even invalid ones, so a bad character is
    // reported but the key is still used.
    std::string readKey(int keyLine) {
        size_t start = pos;
        bool invalidCharacter = false;
        bool upperCase = false;
        while (pos < text.size() && text[pos] != '\t' && text[pos] != '\r' && text[pos] != '\n') {
            char c = text[pos];
            if (!isKeyCharacter(c)) invalidCharacter = true;
            if (c >= 'A' && c <= 'Z') upperCase = true;
            ++pos;
        }
        std::string key(text.substr(start, pos - start));
        // pos is already past the whole key, so the bytes beyond 1023 are dropped, not read again
        // as a new entry.
        if (key.size() > kLocalizationMaxKeyBytes) {
            cutAtUtf8Character(key, kLocalizationMaxKeyBytes);
            report(LogError, kCategory, "localization key longer than %zu bytes cut on line %d (%s)",
                   kLocalizationMaxKeyBytes, keyLine, path.c_str());
        }
        if (invalidCharacter)
            report(LogError, kCategory, "invalid text key character on line %d (%s)", keyLine, path.c_str());
        // "menu/Start" is reported only when localizationVersion is at least 1; "ART:Logo" is
        // exempt because of its prefix.
        if (settings.localizationVersion >= 1 && upperCase && !key.starts_with("ART:"))
            report(LogError, kCategory, "upper-case letter in localization key on line %d: %s (%s)", keyLine,
                   key.c_str(), path.c_str());
        return key;
    }

    // Reads the text after the TAB into scratch.
    void readText(int keyLine) {
        // Example: the input "He said ""hi""" yields He said "hi", since each doubled quote
        // becomes one quote.
        scratch.clear();
        // Without an opening quote, the text runs to the line end or to a lone '"', and the entry
        // is still kept.
        bool quoted = pos < text.size() && text[pos] == '"';
        if (quoted)
            ++pos;
        else
            report(LogError, kCategory, "missing quotes on line %d (%s)", keyLine, path.c_str());

        // Kept because line advances while a quoted text spans lines.
        int startLine = line;
        bool spannedLines = false;
        bool closed = false;
        while (pos < text.size()) {
            char c = text[pos];
            if (c == '"') {
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    scratch += '"';
                    pos += 2;
                    continue;
                }
                ++pos;
                closed = true;
                break;
            }
            // Inside quotes, a CR, LF or CR LF becomes one '\n' in the text, whatever the file
            // used.
            if (c == '\r' || c == '\n') {
                if (!quoted) break;
                consumeLineBreak();
                spannedLines = true;
                scratch += '\n';
                continue;
            }
            scratch += c;
            ++pos;
        }

        if (closed) {
            // Trailing bytes after the closing quote, as in "a" junk, are reported with the line
            // where the quote closed.
            if (!atLineEnd())
                report(LogError, kCategory, "new localization key inside line %d (%s)", line, path.c_str());
            // After a text that spanned lines, whatever follows the quote is
            // read as the next key.
            if (!spannedLines) skipRestOfLine();
        } else if (quoted && pos >= text.size()) {
            // The text up to the end of the file is kept, but the author
            // must learn where the quote was left open.
            report(LogError, kCategory, "unterminated quoted text starting on line %d (%s)", startLine,
                   path.c_str());
        }
    }

    // A line without a TAB gives a key whose text is empty.
    void readEntry() {
        int keyLine = line;
        std::string key = readKey(keyLine);
        // Needed because readText is skipped when there is no TAB; otherwise the previous entry's
        // text would be stored.
        scratch.clear();
        if (pos < text.size() && text[pos] == '\t') {
            ++pos;
            readText(keyLine);
        }
        // Checked only after the text is read, so the text is consumed and not taken for the next
        // key.
        if (key.empty()) {
            // An empty key would answer for every element that names none.
            report(LogError, kCategory, "empty localization key on line %d (%s)", keyLine, path.c_str());
            return;
        }
        add(key, keyLine);
    }

    // Duplicates are checked before capacity, so a duplicate at the limit is reported as a
    // duplicate and does not set full.
    void add(const std::string& keyText, int keyLine) {
        Atom* key = atoms().intern(keyText);
        if (!seenKeys.insert(key).second) {
            report(LogError, kCategory, "duplicate localization key on line %d: %s (%s)", keyLine, key->text,
                   path.c_str());
            return;
        }
        if (table.entries.size() >= table.capacity) {
            report(LogError, kCategory,
                   "localization table full at %zu entries; the rest from line %d is ignored (%s)",
                   table.capacity, keyLine, path.c_str());
            full = true;
            return;
        }
        // entries and keysInFileOrder grow together here; entries stay unsorted until loadFromText
        // sorts them.
        table.entries.push_back({key, atoms().intern(scratch)});
        table.keysInFileOrder.push_back(key);
    }
};

}  // namespace

LocalizationSettings localizationSettings(const MConfigurationAsset& config) {
    LocalizationSettings settings;
    // A missing setting gives version 0, under which upper-case keys are not reported.
    settings.localizationVersion = config.getInt("BuildLocalizationVersion", 0);
    return settings;
}

std::string localizationReplaceChar(const MConfigurationAsset& config) {
    const Atom* value = config.getText("BuildLocalizationReplaceChar", nullptr);
    if (!value || value->length == 0) return "%";
    std::string_view text = value->view();
    // utf8FirstCharacterLength decides how many bytes are kept, so a multi-byte character stays
    // whole.
    return std::string(text.substr(0, utf8FirstCharacterLength(text)));
}

// Example: the suffix "_de" gives "data/_localization_de.txt".
std::string localizationPath(std::string_view languageSuffix) {
    std::string path = "data/_localization";
    path += languageSuffix;
    path += ".txt";
    return path;
}

// capacity and sourcePath are kept.
void LocalizationTable::clear() {
    entries.clear();
    keysInFileOrder.clear();
}

void LocalizationTable::load(const std::string& gamePath, const LocalizationSettings& settings,
                             ResourceChain* chain) {
    clear();
    sourcePath = gamePath;
    // A null chain reads through resources().
    ResourceChain& source = chain ? *chain : resources();
    std::string text;
    // sourcePath is set before the read, so it still names the file when the read fails.
    if (!source.readText(gamePath, text)) {
        // Every lookup then answers none.
        report(LogInfo, kCategory, "localization table not found (%s)", gamePath.c_str());
        return;
    }
    loadFromText(text, gamePath, settings);
}

void LocalizationTable::loadFromText(std::string_view text, const std::string& gamePath,
                                     const LocalizationSettings& settings) {
    clear();
    sourcePath = gamePath;
    // Text files are NUL-terminated buffers, so a NUL ends the table; the
    // author should still learn that the rest was dropped.
    size_t nul = text.find('\0');
    // The parser refers to sourcePath and to this table, and both outlive run.
    LocalizationParser parser(text.substr(0, nul), sourcePath, settings, *this);
    parser.run();
    // A NUL found after the table filled is not reported, since the full message already explains
    // the lost entries.
    if (nul != std::string_view::npos && !parser.full)
        report(LogError, kCategory, "NUL byte ends the localization file on line %d (%s)", parser.line,
               sourcePath.c_str());
    // std::sort is not stable, but seenKeys makes every key unique, so there are no ties.
    // keysInFileOrder keeps its file order.
    std::sort(entries.begin(), entries.end(), entryLess);
}

Atom* LocalizationTable::text(const Atom* key) const {
    if (!key) return nullptr;
    // The lower bound is the first entry whose key address is not less than key, so a different
    // pointer there means the key is absent.
    auto it = std::lower_bound(entries.begin(), entries.end(), key, keyLess);
    if (it == entries.end() || it->key != key) return nullptr;
    return it->text;
}

bool LocalizationTable::setText(Atom* key, Atom* newText) {
    // A zero-length key is refused, matching the parser's refusal of empty keys.
    if (!key || key->length == 0) {
        report(LogError, kCategory, "localized text set without a key");
        return false;
    }
    if (static_cast<size_t>(key->length) > kLocalizationMaxKeyBytes) {
        report(LogError, kCategory, "localization key longer than %zu bytes not set", kLocalizationMaxKeyBytes);
        return false;
    }
    // Storing the empty atom instead of nullptr keeps text() non-null for every present key, which
    // has() relies on.
    if (!newText) newText = atoms().empty();
    auto it = std::lower_bound(entries.begin(), entries.end(), key, keyLess);
    if (it != entries.end() && it->key == key) {
        it->text = newText;
        // Replacing returns false and leaves keysInFileOrder untouched, so true always means a key
        // was added.
        return false;
    }
    if (entries.size() >= capacity) {
        report(LogError, kCategory, "localization table full at %zu entries; key not added: %s", capacity,
               key->text);
        return false;
    }
    // Inserting at the lower bound keeps entries sorted without sorting again.
    entries.insert(it, {key, newText});
    keysInFileOrder.push_back(key);
    return true;
}

void LocalizationTable::markAtoms(AtomTable& table) const {
    for (const LocalizationEntry& entry : entries) {
        table.mark(entry.key);
        table.mark(entry.text);
    }
}

// Example: "Hi %, you have % coins" with "%" and the single argument "Ann" gives "Hi Ann, you have
// coins"; the second placeholder has no argument and is dropped.
std::string formatLocalText(std::string_view text, std::string_view replaceChar,
                            const std::vector<std::string>& arguments) {
    // A few bytes beyond the limit are gathered so a character across the
    // cut is seen whole.
    const size_t gather = kLocalizationMaxFormattedBytes + 4;
    std::string out;
    out.reserve(std::min(text.size(), gather));
    size_t nextArgument = 0;
    size_t i = 0;
    // Each append is bounded by gather - out.size(), and single bytes are added only while below
    // gather, so out never exceeds gather bytes.
    while (i < text.size() && out.size() < gather) {
        // Bytes are compared directly; near the end substr is shorter than replaceChar, so no
        // match is made there.
        if (!replaceChar.empty() && text.substr(i, replaceChar.size()) == replaceChar) {
            if (nextArgument < arguments.size()) {
                const std::string& argument = arguments[nextArgument];
                out.append(argument, 0, std::min(argument.size(), gather - out.size()));
            }
            // Advances even past the arguments, so each placeholder uses up one argument slot.
            ++nextArgument;
            i += replaceChar.size();
            continue;
        }
        out += text[i++];
    }
    cutAtUtf8Character(out, kLocalizationMaxFormattedBytes);
    return out;
}

}  // namespace mengine
