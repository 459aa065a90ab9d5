/*
 * Parses the engine's argv into a CommandLine, starting from its defaults on every call. An option
 * beginning with "--" may take its value inline after '=' or from the next argument. Counts go
 * through parseCount, and screenshot specs go through parseScreenshot, with each request appended
 * in the order given. The first unknown option or bad value stops parsing with false and a message
 * in error, leaving out partly filled. commandLineUsage gives the matching help text.
 */
#include "platform/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace mengine {
namespace {

// Accepts a whole decimal string from 0 to INT_MAX, so "12" gives 12. "12x", "-3", "" and an
// overflowing value are refused, and out is then left unchanged.
bool parseCount(const char* text, long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtol sets errno only on failure, so it is cleared first; otherwise a stale value would
    // refuse good input.
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || value < 0 || value > INT_MAX) return false;
    out = value;
    return true;
}

// The number is everything before the first colon and the file is everything after it. For
// example, "+30:shot.png" gives countsFrames true, number 30 and file "shot.png". "30:", "30" and
// "+:x" are refused.
bool parseScreenshot(const char* text, ScreenshotRequest& out) {
    const char* colon = strchr(text, ':');
    if (!colon || colon[1] == 0) return false;
    std::string number(text, colon);
    out.countsFrames = !number.empty() && number[0] == '+';
    if (out.countsFrames) number.erase(0, 1);
    long value = 0;
    if (!parseCount(number.c_str(), value)) return false;
    out.number = static_cast<int>(value);
    out.file = colon + 1;
    return true;
}

}  // namespace

const char* commandLineUsage() {
    return "usage: mengine [options]\n"
           "  --game DIR             the game folder (default: the executable's folder when it\n"
           "                         holds data/ or data.pak, else the current folder)\n"
           "  --user-dir DIR         the per-user folder (options, saves, log.txt)\n"
           "  --headless             no window or sound device; fixed 10 ms step per frame\n"
           "  --skip-splash          go straight to loading\n"
           "  --quit-after N         quit after N ticks of play\n"
           "  --input FILE           replay input events (\"TICK EVENT ARGS\" lines)\n"
           "  --screenshot T:FILE    write the frame after tick T of play as PNG\n"
           "  --screenshot +F:FILE   write frame F since start as PNG (repeatable)\n"
           "  --check                load and check the game without playing\n"
           "  --help                 this text\n";
}

bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error) {
    // The reset ensures that nothing from an earlier call or from the caller survives the parse.
    out = CommandLine{};
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string inlineValue;
        bool hasInline = false;
        // Only long options are split at '=', so "-h=1" stays whole and is reported as unknown. A
        // flag given an inline value, such as "--headless=1", ignores the value.
        if (option.rfind("--", 0) == 0) {
            size_t eq = option.find('=');
            if (eq != std::string::npos) {
                inlineValue = option.substr(eq + 1);
                option.resize(eq);
                hasInline = true;
            }
        }
        // Without an inline value this consumes the next argv entry and advances the loop index i
        // past it. With an inline value it leaves v null, and text() returns the inline string.
        auto value = [&](const char*& v) -> bool {
            if (hasInline) {
                v = nullptr;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + option + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        auto text = [&]() -> std::string { return hasInline ? inlineValue : std::string(v ? v : ""); };
        if (option == "--game") {
            if (!value(v)) return false;
            out.gameFolder = text();
        } else if (option == "--user-dir") {
            if (!value(v)) return false;
            out.userFolder = text();
        } else if (option == "--headless") {
            out.headless = true;
        } else if (option == "--skip-splash") {
            out.skipSplash = true;
        } else if (option == "--check") {
            out.check = true;
        } else if (option == "--help" || option == "-h") {
            out.help = true;
        } else if (option == "--quit-after") {
            if (!value(v)) return false;
            std::string t = text();
            // parseCount writes straight into quitAfterTicks, so on failure the field keeps its
            // default of -1.
            if (!parseCount(t.c_str(), out.quitAfterTicks)) {
                error = "--quit-after needs a number of ticks, not '" + t + "'";
                return false;
            }
        } else if (option == "--input") {
            if (!value(v)) return false;
            out.inputFile = text();
        } else if (option == "--screenshot") {
            if (!value(v)) return false;
            std::string t = text();
            ScreenshotRequest request;
            if (!parseScreenshot(t.c_str(), request)) {
                error = "--screenshot needs TICK:FILE or +FRAME:FILE, not '" + t + "'";
                return false;
            }
            out.screenshots.push_back(request);
        } else {
            error = "unknown option '" + option + "'";
            return false;
        }
        // An empty path, as with "--game=", is refused only after it has been stored, so out holds
        // it even though the call returns false.
        if ((option == "--game" || option == "--user-dir" || option == "--input") && text().empty()) {
            error = "option " + option + " needs a value";
            return false;
        }
    }
    return true;
}

}  // namespace mengine
