/*
 * Turns a replay text into a list of input events, one line at a time: blank lines and lines
 * starting with '#' are skipped, and every other line is read as a tick from 1, a verb, then that
 * verb's arguments. A click becomes a move and a press at its tick plus a release one tick later;
 * a key becomes a press and a release in the same way. Bad lines are reported with the file name
 * and line number and dropped. A stable sort by tick comes last, so events that share a tick stay
 * in file order.
 */
#include "core/display/input_replay.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "core/display/input.h"
#include "platform/log.h"

namespace mengine {
namespace {

// Checked before a line is parsed, so the two or three events of one line can take the total just
// past it.
constexpr size_t kMaxReplayEvents = 1000000;

// Reads one whitespace-separated word as a decimal number. Trailing characters ("12x"), range
// errors and values outside int all fail, so the later casts to int keep the exact value.
bool readLong(std::istringstream& in, long& out) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    errno = 0;
    long v = strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
    out = v;
    return true;
}

// With no word left the button is left (0), so "5 down" presses the left button; a word that is
// not a known name fails.
bool readButton(std::istringstream& in, int& button) {
    std::string word;
    if (!(in >> word)) {
        button = 0;
        return true;
    }
    if (word == "left") button = 0;
    else if (word == "right") button = 1;
    else if (word == "middle") button = 2;
    else return false;
    return true;
}

}  // namespace

// Gives 0 both for a name SDL does not know and for a scancode the engine key table does not use.
int keyIndexOfKeyName(const std::string& name) {
    SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
    if (scancode == SDL_SCANCODE_UNKNOWN) return 0;
    return keyIndexOfScancode(scancode);
}

std::vector<ReplayEvent> parseInputReplay(const std::string& text, const std::string& fileName) {
    std::vector<ReplayEvent> events;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // Drops the carriage return of CRLF files, which would otherwise stick to the last
        // argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        // Skipped lines are still counted, so reported line numbers match the file.
        if (first == std::string::npos || line[first] == '#') continue;
        if (events.size() >= kMaxReplayEvents) {
            report(LogError, "Input", "too many events in '%s', the rest is ignored", fileName.c_str());
            break;
        }
        std::istringstream in(line);
        long tick = 0;
        std::string verb;
        auto bad = [&](const char* why) {
            report(LogError, "Input", "%s:%d: %s", fileName.c_str(), lineNumber, why);
        };
        if (!readLong(in, tick) || tick < 1) {
            bad("expected a tick number from 1");
            continue;
        }
        if (!(in >> verb)) {
            bad("expected an event after the tick");
            continue;
        }
        ReplayEvent e;
        e.tick = tick;
        e.line = lineNumber;
        long a = 0, b = 0;
        if (verb == "move" || verb == "click") {
            if (!readLong(in, a) || !readLong(in, b)) {
                bad("expected X and Y");
                continue;
            }
            e.x = static_cast<int>(a);
            e.y = static_cast<int>(b);
            if (verb == "move") {
                e.kind = ReplayKind::Move;
                events.push_back(e);
            } else {
                // A click is a press at TICK and a release at TICK+1.
                e.kind = ReplayKind::Move;
                // The move comes first so the pointer is at X, Y when the press, which has button
                // 0 (left), is applied.
                events.push_back(e);
                e.kind = ReplayKind::Down;
                events.push_back(e);
                e.kind = ReplayKind::Up;
                e.tick = tick + 1;
                events.push_back(e);
            }
        } else if (verb == "down" || verb == "up") {
            if (!readButton(in, e.button)) {
                bad("expected left, right or middle");
                continue;
            }
            e.kind = verb == "down" ? ReplayKind::Down : ReplayKind::Up;
            events.push_back(e);
        } else if (verb == "key") {
            std::string name;
            // The key name is the rest of the line after leading spaces, so names that contain
            // spaces work.
            std::getline(in >> std::ws, name);
            e.keyIndex = keyIndexOfKeyName(name);
            if (e.keyIndex == 0) {
                report(LogError, "Input", "%s:%d: unknown key '%s'", fileName.c_str(), lineNumber,
                       name.c_str());
                continue;
            }
            // A key is pressed at TICK and released at TICK+1.
            e.kind = ReplayKind::Key;
            events.push_back(e);
            e.kind = ReplayKind::KeyUp;
            e.tick = tick + 1;
            events.push_back(e);
        } else if (verb == "text") {
            std::string chars;
            std::getline(in, chars);
            // Only the single separating space is removed, so "3 text  hi" gives the text " hi".
            if (!chars.empty() && chars[0] == ' ') chars.erase(0, 1);
            e.kind = ReplayKind::Text;
            e.text = chars;
            events.push_back(e);
        } else if (verb == "wheel") {
            if (!readLong(in, a)) {
                bad("expected a number of wheel steps");
                continue;
            }
            e.kind = ReplayKind::Wheel;
            e.amount = static_cast<int>(a);
            events.push_back(e);
        } else if (verb == "focus") {
            if (!readLong(in, a) || (a != 0 && a != 1)) {
                bad("expected focus 0 or 1");
                continue;
            }
            e.kind = ReplayKind::Focus;
            e.amount = static_cast<int>(a);
            events.push_back(e);
        } else {
            report(LogError, "Input", "%s:%d: unknown event '%s'", fileName.c_str(), lineNumber,
                   verb.c_str());
        }
    }
    // A click's release at TICK+1 therefore lands after every event at TICK, even one written
    // later in the file.
    std::stable_sort(events.begin(), events.end(),
                     [](const ReplayEvent& l, const ReplayEvent& r) { return l.tick < r.tick; });
    return events;
}

}  // namespace mengine
