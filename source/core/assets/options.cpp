/*
 * Reads, checks and writes the options file of seven key=value lines that set display mode, aspect
 * ratio, cursor kind and four volumes in Value slots the caller owns. A load reads the file under
 * a size cap, moves a damaged file aside, applies each known key over the slots and logs the
 * result; a missing or damaged file leaves the slots as they were. Saving formats the slots back
 * into the same lines and writes them out in one call.
 */
#include "core/assets/options.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/numbers.h"
#include "core/files/resource.h"
#include "platform/file_write.h"
#include "platform/log.h"

namespace mengine {

namespace {

// Optional '-' and decimal digits; anything else ends the number.
int readInteger(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    long value = 0;
    // Each digit step saturates at 1000000, so "99999999999" reads as 1000000 instead of
    // overflowing; "12ab" reads 12, and "" or "-" read 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = std::min(value * 10 + (text[i] - '0'), 1000000L);
    return static_cast<int>(negative ? -value : value);
}

// A null slot or one that holds no number reads as 0.
int integerOf(const Value* v) { return v && v->isNumber() ? roundToInt(v->number) : 0; }
double numberOf(const Value* v) { return v && v->isNumber() ? v->number : 0.0; }

void setNumber(Value* slot, double n) {
    // A null slot is skipped, so callers may leave out options they do not keep.
    if (slot) *slot = Value::makeNumber(n);
}

// Seven short lines; even a file edited by hand stays far below this.
constexpr size_t kMaxOptionsFileBytes = 64 * 1024;

// Control bytes other than tabs and line ends mean the file is not text.
bool looksLikeText(std::string_view text) {
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') return false;
    }
    return true;
}

// The file's text; "" when it is missing, or damaged and moved aside.
std::string readOptionsFileText(const std::string& path) {
    std::string raw;
    const char* damage = nullptr;
    // A missing file quietly gives ""; every other outcome that is not readable text names its
    // damage for the warning below.
    switch (readFileSystemFileCapped(path, kMaxOptionsFileBytes, raw)) {
        case FileMissing: return {};
        case FileReadFailed: damage = "cannot be read"; break;
        case FileTooLarge: damage = "is too large"; break;
        case FileReadOk: {
            // After decoding, any control byte besides tab, CR and LF marks the file as damaged.
            std::string text = decodeTextFile(std::vector<uint8_t>(raw.begin(), raw.end()), path);
            if (looksLikeText(text)) return text;
            damage = "is not text";
            break;
        }
    }
    report(LogWarning, "Game", "options file '%s' %s; the defaults are used", path.c_str(), damage);
    moveAsideAsBad(path);
    return {};
}

}  // namespace

void setDefaultOptions(const OptionSlots& s) {
    // The default passes through float, so it is exactly the float nearest 0.7 widened to double,
    // not the double 0.7.
    const double volume = static_cast<double>(0.7f);
    setNumber(s.fullscreen, 1);
    setNumber(s.aspectRatio, 0);
    setNumber(s.hardwareCursor, 0);
    setNumber(s.music, volume);
    setNumber(s.ambient, volume);
    setNumber(s.sfx, volume);
    setNumber(s.voice, volume);
}

void readOptionsText(const std::string& text, const OptionSlots& s, int forceAspectRatio) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        std::string_view line(text.data() + start, end - start);
        // start skips one line-end byte; with CRLF the next pass finds an empty line, which has no
        // '=' and is skipped.
        start = end + 1;
        const size_t eq = line.find('=');
        // Keys are matched exactly, case-sensitive and untrimmed, so "music =0.5" is ignored, as
        // is any unknown key.
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        const std::string value(line.substr(eq + 1));
        auto volume = [&](Value* slot) { setNumber(slot, std::clamp(readDecimal(value.c_str()), 0.0, 1.0)); };
        // Each value is held to its range, for example fullscreen=5 gives 2 and music=1.4 gives
        // 1.0; a repeated key's last line wins.
        if (key == "fullscreen") setNumber(s.fullscreen, std::clamp(readInteger(value), 0, 2));
        else if (key == "aspectratio") setNumber(s.aspectRatio, std::clamp(readInteger(value), 0, 2));
        else if (key == "hardware_cursor") setNumber(s.hardwareCursor, std::clamp(readInteger(value), 0, 1));
        else if (key == "music") volume(s.music);
        else if (key == "ambient") volume(s.ambient);
        else if (key == "sfx") volume(s.sfx);
        else if (key == "voice") volume(s.voice);
    }
    // A non-negative forceAspectRatio overrides both the file and the default, without being
    // clamped.
    if (forceAspectRatio >= 0) setNumber(s.aspectRatio, forceAspectRatio);
}

std::string optionsFileText(const OptionSlots& s) {
    char text[256];
    // Seven CRLF-ended lines in the order readOptionsText accepts them, volumes to three decimals.
    std::snprintf(text, sizeof text,
                  "fullscreen=%d\r\naspectratio=%d\r\nhardware_cursor=%d\r\nmusic=%.3f\r\nambient=%.3f\r\n"
                  "sfx=%.3f\r\nvoice=%.3f\r\n",
                  integerOf(s.fullscreen), integerOf(s.aspectRatio), integerOf(s.hardwareCursor), numberOf(s.music),
                  numberOf(s.ambient), numberOf(s.sfx), numberOf(s.voice));
    return text;
}

void loadOptionsFile(const std::string& fileSystemPath, const OptionSlots& s, int forceAspectRatio) {
    // The log shows the values in effect after the file and any forced aspect ratio, including
    // defaults the file left alone.
    readOptionsText(readOptionsFileText(fileSystemPath), s, forceAspectRatio);
    report(LogInfo, "Game", "fullscreen=%d, aspectratio=%d, hardware_cursor=%d, music=%.3f, ambient=%.3f, sfx=%.3f, voice=%.3f",
           integerOf(s.fullscreen), integerOf(s.aspectRatio), integerOf(s.hardwareCursor), numberOf(s.music),
           numberOf(s.ambient), numberOf(s.sfx), numberOf(s.voice));
}

bool saveOptionsFile(const std::string& fileSystemPath, const OptionSlots& s) {
    return writeFileAtomically(fileSystemPath, optionsFileText(s));
}

}  // namespace mengine
