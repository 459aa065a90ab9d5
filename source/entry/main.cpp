// Process entry: command line, archives, the game object, the run.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>


#include "core/run/game.h"
#include "core/files/resource.h"
#include "platform/command_line.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/system.h"
#include "game/game_module.h"

using namespace mengine;

namespace {

// stat follows links, so a link to a folder counts as a folder here.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// If realpath fails, for example for a path that does not exist yet, the path comes back
// unchanged; runEngine relies on that to spot a relative per-user folder.
std::string absolutePath(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer)) return buffer;
    return path;
}

// The executable's folder when it holds the game data, else the current one.
std::string chooseGameFolder(const CommandLine& line) {
    // A folder given on the command line wins over both checks below.
    if (!line.gameFolder.empty()) return absolutePath(line.gameFolder);
    const std::string& exeFolder = systemServices().programFolder();
    // The executable's folder is used when it holds either a data folder or a data.pak file.
    if (isFolder(exeFolder + "/data") || isFile(exeFolder + "/data.pak")) return exeFolder;
    char cwd[PATH_MAX];
    // If getcwd fails, the executable's folder is used anyway.
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : exeFolder;
}

void reportStartUp(const Game& game) {
    report(LogInfo, "Engine", "game folder: %s", resources().gameFolder().c_str());
    report(LogInfo, "Engine", "per-user folder: %s", game.userFolder.c_str());
    for (const std::string& archive : resources().mountedPaths())
        report(LogInfo, "Engine", "archive mounted: %s", archive.c_str());
    report(LogInfo, "Engine", "title: %s", game.title.c_str());
    report(LogInfo, "Engine", "language: %s", game.language.empty() ? "(default)" : game.language.c_str());
    report(LogInfo, "Engine", "game screen: %gx%g", game.build.screenWidth, game.build.screenHeight);
}

}  // namespace

namespace {

int runEngine(int argc, char** argv) {
    logSetMainThread();
    CommandLine line;
    std::string error;
    if (!parseCommandLine(argc, argv, line, error)) {
        fprintf(stderr, "mengine: %s\n%s", error.c_str(), commandLineUsage());
        // Exit code 2 marks a command-line or folder problem; 1 marks a failed check or running
        // out of memory.
        return 2;
    }
    if (line.help) {
        fputs(commandLineUsage(), stdout);
        return 0;
    }

    std::string gameFolder = chooseGameFolder(line);
    if (!isFolder(gameFolder)) {
        fprintf(stderr, "mengine: game folder '%s' does not exist\n", gameFolder.c_str());
        return 2;
    }
    resources().setGameFolder(gameFolder);
    // data.pak is mounted without a presence check, while build.pak is mounted only when it exists
    // as a file.
    resources().mount(gameFolder + "/data.pak", false, dataPakPassword());
    if (isFile(gameFolder + "/build.pak")) resources().mount(gameFolder + "/build.pak", false, buildPakPassword());

    GameOptions options;
    options.gameFolder = gameFolder;
    options.userFolder = line.userFolder.empty() ? std::string() : absolutePath(line.userFolder);
    // realpath left a relative per-user folder unchanged, so it is joined to the current folder
    // here. For example, "saves" run from /tmp/run becomes /tmp/run/saves.
    if (!line.userFolder.empty() && options.userFolder == line.userFolder && line.userFolder[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) options.userFolder = std::string(cwd) + "/" + line.userFolder;
    }
    // A check run is always headless.
    options.headless = line.headless || line.check;
    // A check loads without showing anything: no splash pictures.
    options.skipSplash = line.skipSplash || line.check;
    options.checkOnly = line.check;
    options.quitAfterTicks = line.quitAfterTicks;
    options.inputFile = line.inputFile;
    options.screenshots = line.screenshots;

    registerGameModule();
    int exitCode = 0;
    {
        Game game(options);
        game.setUpUserFolder();
        game.readSplashConfiguration();
        game.chooseLanguage();
        game.chooseTitle();
        reportStartUp(game);
        if (line.check) {
            game.loadWithoutPlaying();
            // A check exits with 1 when any fatal or error report has been logged so far in the
            // run.
            exitCode = (logCount(LogFatal) + logCount(LogError)) > 0 ? 1 : 0;
        } else {
            exitCode = game.run();
        }
    }
    resources().unmountAll();
    logCloseFile();
    return exitCode;
}

}  // namespace

// Readers that can go on without the memory (archive entries) report a failed
// allocation themselves; any other one ends the run with a report instead of
// an unexplained abort.
int main(int argc, char** argv) {
    // Only std::bad_alloc is caught; it is reported to the log, and the run then ends with exit
    // code 1.
    try {
        return runEngine(argc, argv);
    } catch (const std::bad_alloc&) {
        report(LogFatal, "Engine", "out of memory");
        return 1;
    }
}
