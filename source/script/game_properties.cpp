/*
 * Keeps a map of named game values in a text file of name=value lines in the user folder.
 * formatGameProperties writes that text and parseGameProperties reads it back; numbers and quoted
 * texts round-trip through both. attachGamePropertiesFile finds the path, loads the file with a
 * size cap into rt.library.gameProperties, and installs a save callback that rewrites the whole
 * store.
 */
#include "script/game_properties.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/assets/build_settings.h"
#include "core/assets/config.h"
#include "core/base/line_reader.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/user_folder.h"

namespace mengine {

namespace {

// A player's file, not a game's: large is broken.
constexpr size_t kMaxFileBytes = 16u << 20;

// Escapes exactly the four characters readQuoted decodes, so a"b is written as "a\"b" and reads
// back unchanged.
void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
        }
    }
    out += '"';
}

// The text after an opening quote up to the closing one; false when the
// closing quote is missing or an escape is unknown.
bool readQuoted(const char* p, const char* end, std::string& out) {
    for (; p < end; ++p) {
        // The closing quote must be the line's last character; trailing text makes the line
        // unreadable.
        if (*p == '"') return p + 1 == end;
        if (*p != '\\') {
            out += *p;
            continue;
        }
        // A backslash as the final character has nothing to escape, so the value is rejected.
        if (++p == end) return false;
        switch (*p) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return false;
}

}  // namespace

std::string formatGameProperties(const std::map<std::string, GameProperty>& store) {
    std::string out = "; game-wide values: name=number or name=\"text\"\n";
    char number[64];
    for (const auto& [name, p] : store) {
        // Names come from scripts: a name the format cannot hold is left out.
        if (name.empty() || name.find_first_of("=\r\n") != std::string::npos || name[0] == ';') continue;
        out += name;
        out += '=';
        if (p.isText) {
            appendQuoted(out, p.text);
        } else {
            // Non-finite numbers become 0 because parseGameProperties rejects them and would
            // otherwise drop the line.
            const double n = std::isfinite(p.number) ? p.number : 0.0;
            // Seventeen significant digits round-trip any double, e.g. 0.1 is written as
            // 0.10000000000000001 and parses back to the same value.
            std::snprintf(number, sizeof number, "%.17g", n);
            out += number;
        }
        out += '\n';
    }
    return out;
}

void parseGameProperties(const std::string& text, const std::string& fileName,
                         std::map<std::string, GameProperty>& store) {
    // LineReader gets a mutable copy of the text with a terminating zero after it.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    LineReader lines(buffer.data(), text.size());
    while (char* line = lines.next()) {
        const char* begin = line;
        const char* end = line + lines.length();
        // Skips blank lines and ';' lines, including the header that formatGameProperties writes.
        if (begin == end || *begin == ';') continue;
        const char* equals = static_cast<const char*>(std::memchr(begin, '=', static_cast<size_t>(end - begin)));
        if (!equals || equals == begin) {
            report(LogWarning, "File", "%s:%d: expected name=value; line skipped", fileName.c_str(), lines.lineNumber());
            continue;
        }
        GameProperty p;
        const char* value = equals + 1;
        bool ok = true;
        if (value < end && *value == '"') {
            p.isText = true;
            ok = readQuoted(value + 1, end, p.text);
        } else {
            auto [last, error] = std::from_chars(value, end, p.number);
            // The whole value must be one finite number: "5 " or an empty value fails because last
            // stops before end.
            ok = error == std::errc() && last == end && std::isfinite(p.number);
        }
        if (!ok) {
            report(LogWarning, "File", "%s:%d: unreadable value; line skipped", fileName.c_str(), lines.lineNumber());
            continue;
        }
        // The name is kept exactly as written, and a later line with the same name replaces the
        // earlier one.
        store[std::string(begin, equals)] = std::move(p);
    }
}

std::string gamePropertiesPath(const ScriptRuntime& rt) {
    // The build settings report an unsafe extension; here it only falls back.
    const std::string ext =
        rt.buildConfig ? readSaveExtension(*rt.buildConfig, "BuildProfilesListExt", "sav", false) : "sav";
    return rt.engine.userFolder + "/game." + ext;
}

void attachGamePropertiesFile(ScriptRuntime& rt) {
    if (rt.engine.userFolder.empty()) return;
    const std::string path = gamePropertiesPath(rt);
    if (!checkStaysInside(rt.engine.userFolder, path, "the game-wide values")) return;
    std::string text;
    // Any result other than FileTooLarge or FileReadOk, such as a missing file, leaves the store
    // as it is.
    const FileReadResult read = readFileSystemFileCapped(path, kMaxFileBytes, text);
    if (read == FileTooLarge) {
        report(LogError, "File", "%s is larger than %zu bytes; the game-wide values start empty", path.c_str(),
               kMaxFileBytes);
        // The oversized file is moved aside so the next save does not overwrite it.
        moveAsideAsBad(path);
    } else if (read == FileReadOk) {
        parseGameProperties(text, path, rt.library.gameProperties);
    }
    // The path is captured by value, and each save writes the full store atomically.
    rt.host.saveGameProperties = [path](ScriptRuntime& r) {
        writeFileAtomically(path, formatGameProperties(r.library.gameProperties));
    };
}

}  // namespace mengine
