/*
 * Runs one game process. The constructor starts SDL, loads the build and atlas configurations,
 * checks the screen size and loads an optional input replay; further setup calls fix the user
 * folder, splash images, language and title. run opens the display and calls runFrame until a quit
 * is requested; each frame drains SDL events, applies replayed input, steps and draws the engine,
 * then paces itself. The engine and asset manager are created lazily on a frame and dropped on
 * restart or at the end. In headless mode a virtual clock advanced by one tick per frame replaces
 * real time, and focus comes only from the replay.
 */
#include "core/game.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/numbers.h"
#include "core/resource.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/system.h"

namespace mengine {
namespace {

// Set by the constructor and cleared by the destructor only while it still points to that object;
// currentGame returns it.
Game* g_game = nullptr;

constexpr const char* kGameConfigPath = "data/game.cfg";
constexpr const char* kGameConfigOverridePath = "data_override/game.cfg";
constexpr const char* kAtlasConfigPath = "data/atlases.cfg";
constexpr const char* kSplashFolder = "data/_interface/splash/";

// Stops at one character so a lone "/" is kept.
std::string trimTrailingSlashes(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

}  // namespace

// Replaced from the build settings in the constructor; 640x480 until then.
float gameScreenWidth = 640.0f;
float gameScreenHeight = 480.0f;

Game* currentGame() { return g_game; }

// Drops every slash and backslash, then any leading dots: "../My/Game" gives "MyGame", and ".."
// gives an empty string that callers replace.
std::string sanitizeFolderName(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != '/' && c != '\\') out += c;
    size_t first = out.find_first_not_of('.');
    return first == std::string::npos ? std::string() : out.substr(first);
}

// Title and game name joined by " - ", else whichever one is set, else "Game".
std::string userFolderApplicationName(const BuildSettings& build) {
    if (!build.titleName.empty() && !build.gameName.empty()) return build.titleName + " - " + build.gameName;
    if (!build.titleName.empty()) return build.titleName;
    if (!build.gameName.empty()) return build.gameName;
    return "Game";
}

// Same choice as userFolderApplicationName but joined by ": "; chooseTitle falls back to it when
// no title file gives one.
std::string defaultTitle(const BuildSettings& build) {
    if (!build.titleName.empty())
        return build.gameName.empty() ? build.titleName : build.titleName + ": " + build.gameName;
    if (!build.gameName.empty()) return build.gameName;
    return "Game";
}

Game::Game(const GameOptions& options) : options_(options) {
    g_game = this;
    if (options_.headless) {
        // Dummy drivers unless the environment names others.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        report(LogFatal, "SDL", "could not initialize subsystems! SDL_Error: %s", SDL_GetError());
        // On failure sdlStarted_ stays false, so the destructor skips SDL_Quit, and none of the
        // setup below runs.
        return;
    }
    sdlStarted_ = true;
    // A machine without a sound device or joystick can still play.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        report(LogWarning, "SDL", "no sound: could not initialize audio! SDL_Error: %s", SDL_GetError());
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        report(LogInfo, "SDL", "no joystick support: %s", SDL_GetError());

    buildConfig = std::make_unique<MConfigurationAsset>(kGameConfigPath);
    atlasConfig = std::make_unique<MConfigurationAsset>(kAtlasConfigPath);
    // Must run before readBuildSettings, which reads the loaded and overridden configuration.
    loadConfiguration();
    build = readBuildSettings(*buildConfig);
    // Written as a negated range test so NaN sizes, which fail every comparison, are also
    // replaced.
    if (!(build.screenWidth >= 1 && build.screenHeight >= 1 && build.screenWidth <= 16384 &&
          build.screenHeight <= 16384)) {
        report(LogError, "Engine", "game screen size %gx%g is not usable; 640x480 is used", build.screenWidth,
               build.screenHeight);
        build.screenWidth = 640;
        build.screenHeight = 480;
    }
    gameScreenWidth = static_cast<float>(build.screenWidth);
    gameScreenHeight = static_cast<float>(build.screenHeight);
    screenWidth = Value::makeNumber(build.screenWidth);
    screenHeight = Value::makeNumber(build.screenHeight);
    viewportOffsetX = Value::makeNumber(0);
    viewportOffsetY = Value::makeNumber(0);
    skipSplashOnce = !options_.skipSplash;

    if (!options_.inputFile.empty()) {
        std::string text;
        // A readable file is parsed into replay_; an unreadable one is only logged and play goes
        // on without a replay.
        if (readFileSystemFile(options_.inputFile, text))
            replay_ = parseInputReplay(text, options_.inputFile);
        else
            report(LogError, "Input", "cannot read input file '%s'", options_.inputFile.c_str());
    }
}

Game::~Game() {
    // Engine and assets go first, then the display, and SDL shuts down last, and only if it was
    // started.
    endRun();
    displayDestroy(display);
    if (sdlStarted_) SDL_Quit();
    if (g_game == this) g_game = nullptr;
}

void Game::loadConfiguration() {
    buildConfig->load();
    // The override is applied after the base file, so its keys take over.
    buildConfig->applyOverride(kGameConfigOverridePath);
    atlasConfig->load();
}

bool Game::setUpUserFolder() {
    std::string application = sanitizeFolderName(userFolderApplicationName(build));
    std::string organisation = sanitizeFolderName(build.developerName);
    if (application.empty()) application = "Game";
    if (organisation.empty()) organisation = "Quillfen";

    // A folder given in the options wins over the system's per-user path.
    if (!options_.userFolder.empty()) {
        userFolder = options_.userFolder;
    } else if (char* pref = SDL_GetPrefPath(organisation.c_str(), application.c_str())) {
        userFolder = pref;
        SDL_free(pref);
    } else {
        // No preference path: fall back to a folder beside the game.
        report(LogWarning, "Engine", "no per-user folder from the system (%s); using the game folder",
               SDL_GetError());
        userFolder = resources().gameFolder() + "/user";
    }
    // Trailing separators are removed so the file names appended below get exactly one slash.
    userFolder = trimTrailingSlashes(userFolder);
    // Failure is only logged; the function still returns true.
    if (!createFolders(userFolder)) {
        report(LogError, "Engine", "cannot create the per-user folder '%s'", userFolder.c_str());
    }
    optionsPath = userFolder + "/options.cfg";
    logOpenFile(userFolder + "/log.txt");

    buildVersion = build.version;
    // Built only when both revisions are positive; otherwise revisionText keeps its earlier value.
    if (build.gameRevision >= 1 && build.engineRevision >= 1)
        revisionText = std::to_string(build.gameRevision) + "x" + std::to_string(build.engineRevision);
    baseGameVersion = Value::makeNumber(build.baseGameVersion);
    gameVersion = baseGameVersion;
    return true;
}

void Game::readSplashConfiguration() {
    for (auto& s : splashImages) s.clear();
    // Slot 0 is filled only for portal builds; slots 1 and 2 get defaults that the config can
    // replace.
    if (build.forPortals) splashImages[0] = "data/portal_logo.png";
    splashImages[1] = std::string(kSplashFolder) + "_zor.png";
    splashImages[2] = std::string(kSplashFolder) + "_developer.png";

    MConfigurationAsset splash(std::string(kSplashFolder) + "splash.cfg");
    splash.load();
    splashTime = splash.getFloat("splash_time", 4.0);
    splashFadeTime = splash.getFloat("splash_fade_time", 1.0);
    char key[16];
    for (int i = 1; i < kSplashSlots; ++i) {
        // Keys are two-digit, so slot 1 reads splash_01; an empty or missing value keeps the
        // default.
        snprintf(key, sizeof key, "splash_%.2d", i);
        Atom* value = splash.getText(key, nullptr);
        if (value && value->length > 0) splashImages[i] = std::string(kSplashFolder) + value->text;
    }
}

void Game::chooseLanguage() {
    language = readSingleKey("data/language.txt", "Language", 15);
    languageSuffix.clear();
    if (language.empty()) return;
    // An unsupported language is cleared after a warning, so no suffix is used.
    if (isSupportedLanguage(build, language)) {
        languageSuffix = "_" + language;
        return;
    }
    report(LogWarning, "Engine", "language '%s' is not supported by this game", language.c_str());
    language.clear();
}

void Game::chooseTitle() {
    // The title file follows the language suffix: language "fr" reads data/game_title_fr.txt.
    title = readSingleKey("data/game_title" + languageSuffix + ".txt", "Title", 255);
    if (title.empty()) title = defaultTitle(build);
}

bool Game::startPlatform() {
    // Repeated calls return at once after the display exists.
    if (platformStarted_) return true;
    display.screenWidth = roundToInt(build.screenWidth);
    display.screenHeight = roundToInt(build.screenHeight);
    display.windowWidth = display.screenWidth;
    display.windowHeight = display.screenHeight;
    // Headless runs ask the display for software rendering only.
    display.softwareOnly = options_.headless;
    if (!displayCreate(display, title)) return false;
    // One blank frame is drawn and shown as soon as the display exists.
    displayBeginFrame(display);
    displayPresent(display);
    platformStarted_ = true;
    if (options_.headless) report(LogInfo, "Engine", "running headless: no window is shown, no sound is played");
    bool wantsScreenshots = !options_.screenshots.empty();
    if (wantsScreenshots)
        report(LogWarning, "Engine", "--screenshot is accepted but this build cannot write screenshots yet");
    // Frame timing starts now, so the first frame's elapsed time leaves out display creation.
    resetPresentTimer();
    return true;
}

int Game::run() {
    // If the display cannot open, the run ends with exit code 1 before any frame.
    if (!startPlatform()) {
        exitCode = 1;
        return exitCode;
    }
    while (!quitRequested) runFrame();
    endRun();
    return exitCode;
}

void Game::resetPresentTimer() {
    // Headless time comes from the virtual clock, so frame timing does not depend on the machine's
    // speed.
    presentTimerStart_ = options_.headless ? virtualClock_ : systemServices().milliseconds();
}

uint64_t Game::millisecondsSincePresentReset() const {
    uint64_t now = options_.headless ? virtualClock_ : systemServices().milliseconds();
    // A clock below the start gives 0 instead of wrapping around.
    return now >= presentTimerStart_ ? now - presentTimerStart_ : 0;
}

bool Game::windowHasInputFocus() const {
    if (options_.headless) return simulatedFocus_;
    return displayHasInputFocus(display);
}

void Game::drainEvents() {
    SDL_Event event;
    PointerMapping mapping;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            quitRequested = true;
        } else if (event.type == SDL_WINDOWEVENT) {
            // Headless focus comes from replay events, so window focus events are ignored.
            if (options_.headless) continue;  // a headless window always has focus
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                systemServices().postMessage(SystemMessage{MessageFocusGained, {}});
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                systemServices().postMessage(SystemMessage{MessageFocusLost, {}});
        } else {
            // Everything other than quit and window events goes to input handling.
            inputHandleEvent(input, event, mapping);
        }
    }
}

void Game::applyReplayedInput() {
    // Events wait in replay_ until the engine has started and is in a phase that runs ticks.
    if (!engine_ || !engine_->started) return;
    if (engine_->phase != kPhaseRunning && engine_->phase != kPhaseOneTickPerFrame) return;
    // Events of tick T arrive before tick T's logic runs.
    const int64_t nextTick = playTicks + 1;
    // The cursor only moves forward, so replay_ must be sorted by tick; every event up to the next
    // tick is applied in one call.
    while (replayCursor_ < replay_.size() && replay_[replayCursor_].tick <= nextTick) {
        const ReplayEvent& e = replay_[replayCursor_++];
        switch (e.kind) {
            case ReplayKind::Move:
                input.pointerX = e.x;
                input.pointerY = e.y;
                break;
            case ReplayKind::Down:
                inputSetButton(input, e.button, true);
                break;
            case ReplayKind::Up:
                inputSetButton(input, e.button, false);
                break;
            case ReplayKind::Key:
                inputSetKey(input, e.keyIndex, true);
                break;
            case ReplayKind::KeyUp:
                inputSetKey(input, e.keyIndex, false);
                break;
            case ReplayKind::Text:
                input.typedText += e.text;
                break;
            case ReplayKind::Wheel:
                input.wheelSteps += e.amount;
                break;
            case ReplayKind::Focus:
                // Sets the simulated focus and posts the same message a real window focus change
                // would.
                simulatedFocus_ = e.amount != 0;
                systemServices().postMessage(
                    SystemMessage{simulatedFocus_ ? MessageFocusGained : MessageFocusLost, {}});
                break;
        }
    }
}

void Game::runFrame() {
    // Created lazily, and again after a restart has reset them.
    if (!assets_) assets_ = std::make_unique<AssetManager>();
    if (!engine_) {
        engine_ = std::make_unique<MEngine>(*this);
        engine_->initialise();
        firstEngineStarted = true;
    }
    drainEvents();
    applyReplayedInput();
    engine_->updateInputEdges(input);

    systemServices().dispatchMessages();
    engine_->tryFocusResume();
    // Passes the milliseconds since the last present, which present resets before drawing.
    engine_->frameStep(millisecondsSincePresentReset());
    engine_->handlePendingFocusChange();
    // The exit flags are read before present, so the frame that asked to exit is still drawn.
    bool endEngine = engine_->exitRequested;
    bool restart = engine_->restartRequested;

    present();
    checkQuitAfter();

    if (endEngine) {
        if (restart) {
            report(LogInfo, "Engine", "restarting the engine");
            // The engine is dropped before the assets; both are rebuilt on the next runFrame.
            engine_.reset();
            assets_.reset();
        } else {
            quitRequested = true;
        }
    }
}

void Game::present() {
    // Reset before drawing, so the elapsed time below covers drawing and presenting.
    resetPresentTimer();
    displayBeginFrame(display);
    if (engine_) engine_->draw();
    displayPresent(display);
    ++processFrames;
    if (options_.headless) {
        // Headless frames advance the virtual clock by one tick and never sleep.
        virtualClock_ += kTickMilliseconds;  // fixed step, no sleeping
        return;
    }
    uint64_t elapsed = millisecondsSincePresentReset();
    // Pads each frame to about 16 ms: 5 ms of work gives an 11 ms delay, and 16 ms or more gives
    // none.
    if (elapsed <= 15) SDL_Delay(static_cast<Uint32>(16 - elapsed));
}

void Game::checkQuitAfter() {
    // A negative quitAfterTicks turns this off; the limit only applies once the engine has
    // started.
    if (options_.quitAfterTicks >= 0 && playTicks >= options_.quitAfterTicks && engine_ && engine_->started) {
        report(LogInfo, "Engine", "quitting after %lld ticks of play", static_cast<long long>(playTicks));
        quitRequested = true;
    }
}

void Game::endRun() {
    // The engine is destroyed before the asset manager.
    engine_.reset();
    assets_.reset();
}

}  // namespace mengine
