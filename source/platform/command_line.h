// Options of the engine's command line. A shipped game is started with none.
#pragma once

#include <string>
#include <vector>

namespace mengine {

struct ScreenshotRequest {
    bool countsFrames = false;  // "+F:FILE": frames since the process started
    int number = 0;             // tick of play, or frame
    std::string file;
};

struct CommandLine {
    std::string gameFolder;
    std::string userFolder;
    bool headless = false;
    bool skipSplash = false;
    long quitAfterTicks = -1;  // -1: never
    std::string inputFile;
    std::vector<ScreenshotRequest> screenshots;
    bool check = false;
    bool help = false;
};

// False with a message on an unknown option or a bad value.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

const char* commandLineUsage();

}  // namespace mengine
