/*
 * Parses SubRip-style subtitle text into numbered titles with a start time and duration in
 * seconds, and writes them into a scene script's arrays. readSubtitleText drives a three-state
 * line reader (number, time line, text lines). fieldAt, fractionAt and timeAt decode the fixed
 * columns of the time line. checkTitle compares each title's collected text with the localization
 * entry that titleKey names, but only for the base language with a table present. readSubtitleFile
 * loads a resource and fills in the path used by messages, and storeSubtitleTimes copies the
 * results into the script's time and duration arrays.
 */
#include "scene/subtitles.h"

#include <cstdio>
#include <cstring>

#include "core/base/atom.h"
#include "core/base/decimal.h"
#include "core/base/line_reader.h"
#include "core/base/numbers.h"
#include "core/files/resource.h"
#include "core/text/localization.h"
#include "platform/log.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"
#include "script/values.h"

namespace mengine {

namespace {

const char* const kCategory = "Localization";

// The number in columns first..last of line (missing columns read as
// nothing); saturates.
int fieldAt(const char* line, size_t length, size_t first, size_t last) {
    // The zeroed buffer keeps room for a terminator, so at most seven digits are copied. For
    // example, columns 0..1 of "01:02:03,450" give "01", which is 1.
    char digits[8] = {};
    size_t n = 0;
    for (size_t i = first; i <= last && i < length && n + 1 < sizeof digits; ++i) digits[n++] = line[i];
    return truncateToInt(readDecimal(digits));
}

// Milliseconds in columns first..first+2, read as the fraction 0.mmm.
double fractionAt(const char* line, size_t length, size_t first) {
    // The rest of the buffer is zero-filled by the initializer, so "0." plus three digits stays
    // terminated. For example, "450" becomes "0.450", which is 0.45.
    char text[8] = "0.";
    size_t n = 2;
    for (size_t i = first; i < first + 3 && i < length; ++i) text[n++] = line[i];
    return readDecimal(text);
}

// Minutes start three columns after the hours, seconds six and milliseconds nine. For example,
// "00:01:02,500" at column 0 gives 0*3600 + 1*60 + 2 + 0.5 = 62.5.
double timeAt(const char* line, size_t length, size_t hours) {
    return fieldAt(line, length, hours, hours + 1) * 3600.0 + fieldAt(line, length, hours + 3, hours + 4) * 60.0 +
           fieldAt(line, length, hours + 6, hours + 7) + fractionAt(line, length, hours + 9);
}

// "%.2d" pads to at least two digits, so title 3 gives "03" and 123 stays "123". A scene "intro"
// with movie "opening" gives the key "intro:sub_opening_03".
std::string titleKey(const SubtitleSource& s, int number) {
    char numberText[16];
    std::snprintf(numberText, sizeof numberText, "%.2d", number);
    return s.sceneName + ":sub_" + s.movieName + "_" + numberText;
}

// Only looks the key up among existing atoms; with no such atom or no table it yields nullptr.
const Atom* localizedText(const SubtitleSource& s, const std::string& key) {
    if (!s.localization) return nullptr;
    Atom* keyAtom = atoms().find(key);
    return keyAtom ? s.localization->text(keyAtom) : nullptr;
}

// Checks run only for the base language and only when a table is present, so translated runs skip
// every comparison.
bool checking(const SubtitleSource& s) { return s.baseLanguage && s.localization; }

// A missing entry and differing text are reported separately; neither stops the reading.
void checkTitle(const SubtitleSource& s, int number, int line, const std::string& text) {
    if (!checking(s)) return;
    const std::string key = titleKey(s, number);
    const Atom* localized = localizedText(s, key);
    if (!localized) {
        report(LogError, kCategory, "subtitle text for $%s:%s, title number %d(line %d) is missing localization entry %s",
               s.sceneName.c_str(), s.elementName.c_str(), number, line, key.c_str());
    } else if (localized->view() != text) {
        report(LogError, kCategory, "subtitle text for $%s:%s, title number %d (line %d) is different from localized text %s",
               s.sceneName.c_str(), s.elementName.c_str(), number, line, key.c_str());
    }
}

// Number waits for a title number, Time expects the time line right after it, and Text gathers
// lines until a blank one.
enum class ReaderState { Number, Time, Text };

// The fixed layout "HH:MM:SS,mmm --> HH:MM:SS,mmm" ends at column 28.
constexpr size_t kTimeLineLength = 29;

}  // namespace

// expected counts the titles read so far, so numbers must run 1, 2, 3 without gaps. The reader
// walks the text buffer this function owns by value.
void readSubtitleText(std::string text, const SubtitleSource& s, std::vector<SubtitleTitle>& out) {
    LineReader reader(text.data(), text.size());
    ReaderState state = ReaderState::Number;
    int expected = 0;
    std::string collected;
    const char* path = s.path.c_str();
    while (const char* line = reader.next()) {
        const size_t length = reader.length();
        const int lineNumber = reader.lineNumber();
        if (state == ReaderState::Number) {
            // Blank lines between titles are skipped while a number is awaited.
            if (length == 0) continue;
            const int n = truncateToInt(readDecimal(line));
            if (n == 0) continue;  // a 0 before a title is passed over
            // The counter advances before the checks, so the messages report the number that was
            // due.
            ++expected;
            state = ReaderState::Time;
            if (n < 0) {
                report(LogError, kCategory, "invalid title number in file '%s', line %d: must be larger than 0, got %d",
                       path, lineNumber, n);
                return;
            }
            // For example, numbers 1, 2, 4 fail at the third title (expected 3, got 4); the two
            // titles already in out stay.
            if (n != expected) {
                report(LogError, kCategory, "invalid title number in file '%s', line %d: expected %d, got %d", path,
                       lineNumber, expected, n);
                return;
            }
        } else if (state == ReaderState::Time) {
            // The end time starts at column 17, after the 12-character start and " --> ". For
            // example, "00:00:01,000 --> 00:00:03,500" gives start 1 and duration 2.5.
            const double start = timeAt(line, length, 0);
            const double duration = timeAt(line, length, 17) - start;
            // A line shorter than the fixed layout is rejected here too; the message still prints
            // the start that was read.
            if (start < 0 || length < kTimeLineLength) {
                report(LogError, kCategory, "invalid title time in file '%s', line %d: expected number larger than 0, got %g",
                       path, lineNumber, start);
                return;
            }
            if (duration < 0) {
                report(LogError, kCategory,
                       "invalid title duration in file '%s', line %d: expected number larger than 0, got %g", path,
                       lineNumber, duration);
                return;
            }
            // The title is stored before its text is read, so a text mismatch never removes it.
            out.push_back(SubtitleTitle{expected, start, duration});
            collected.clear();
            state = ReaderState::Text;
        } else if (length > 0) {
            // Text lines are joined with CRLF, the form the localized text is compared in.
            if (!collected.empty()) collected += "\r\n";
            collected.append(line, length);
        } else {
            checkTitle(s, expected, lineNumber, collected);
            state = ReaderState::Number;
        }
    }
    // The end acts as an empty line; then a title the table has beyond the
    // file's last is reported.
    if (state == ReaderState::Text) checkTitle(s, expected, reader.lineNumber(), collected);
    if (!checking(s)) return;
    // Looks one number past the last title: if the table has that entry, the file lacks a title
    // the localization defines.
    const std::string key = titleKey(s, expected + 1);
    if (localizedText(s, key))
        report(LogError, kCategory, "subtitle text for $%s:%s, title number %d (line %d) is missing for localization %s",
               s.sceneName.c_str(), s.elementName.c_str(), expected, reader.lineNumber(), key.c_str());
}

// Returns false only when the file is absent or unreadable; parse errors are logged and still
// return true.
bool readSubtitleFile(const std::string& path, const SubtitleSource& source, std::vector<SubtitleTitle>& out) {
    if (!resources().exists(path)) return false;
    std::string text;
    if (!resources().readText(path, text)) return false;
    SubtitleSource named = source;
    named.path = path;
    readSubtitleText(std::move(text), named, out);
    return true;
}

// Does nothing without a scene or without a scene script. Index 0 of names is the start array and
// index 1 the duration array.
void storeSubtitleTimes(ScriptRuntime& rt, const SubtitleTimes& times) {
    if (!times.scene || !times.scene->script) return;
    const std::string names[2] = {"Subtitles_sub_" + times.movieName + "_time[]",
                                  "Subtitles_sub_" + times.movieName + "_duration[]"};
    for (int which = 0; which < 2; ++which) {
        Variable* v = rt.findVariable(times.scene->script, PrefixVariable, atoms().intern(names[which]));
        // A name that is missing or not an array is skipped, so a script may define only one of
        // the two arrays.
        if (!v || !v->slot || v->slot->kind() != KindArray) continue;
        // The title number is the array index, so title 1 lands at index 1. A null slot skips that
        // title.
        for (const SubtitleTitle& t : times.titles)
            if (Value* slot = rt.arrayElementSlot(v, t.number, true))
                *slot = Value::makeNumber(which == 0 ? t.start : t.duration);
    }
}

}  // namespace mengine
