/*
 * Owns what outlives an engine run: the SDL subsystems, window, renderer, input, audio, the build
 * configuration and the per-user folder. run() starts the platform once and then repeats runFrame
 * until quitRequested; each frame lazily makes the asset manager and MEngine, drains SDL events,
 * applies replayed input, computes input edges, dispatches system messages, steps the engine and
 * presents. A restart destroys the engine and its asset manager so the next frame builds fresh
 * ones, while a plain exit ends the loop. In headless mode a virtual clock that advances
 * kTickMilliseconds per present replaces wall time, and focus changes only through the replay
 * file.
 */
#include "core/run/game.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "core/files/resource.h"
#include "core/display/screenshot.h"
#include "core/sound/mixer.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "platform/system.h"
#include "platform/user_folder.h"

namespace mengine {
namespace {

constexpr const char* kGameConfigPath = "data/game.cfg";
constexpr const char* kGameConfigOverridePath = "data_override/game.cfg";
constexpr const char* kAtlasConfigPath = "data/atlases.cfg";
constexpr const char* kSplashFolder = "data/_interface/splash/";

// Keeps at least one character, so "/" stays "/" while "saves//" becomes "saves".
std::string trimTrailingSlashes(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

}  // namespace

// Overwritten by the constructor with the validated build size.
float gameScreenWidth = 640.0f;
float gameScreenHeight = 480.0f;


// Drops every slash and backslash, then the leading dots: "../My/Game" becomes "..MyGame" and then
// "MyGame"; a name of only dots or slashes gives an empty string, which setUpUserFolder replaces
// with a default.
std::string sanitizeFolderName(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != '/' && c != '\\') out += c;
    size_t first = out.find_first_not_of('.');
    return first == std::string::npos ? std::string() : out.substr(first);
}

// Title "Saga" and game "Two" give "Saga - Two"; either one alone is used as it is, and "Game" is
// used when both are empty.
std::string userFolderApplicationName(const BuildSettings& build) {
    if (!build.titleName.empty() && !build.gameName.empty()) return build.titleName + " - " + build.gameName;
    if (!build.titleName.empty()) return build.titleName;
    if (!build.gameName.empty()) return build.gameName;
    return "Game";
}

// Same choice as the folder name but joined with ": ", so "Saga" and "Two" give "Saga: Two".
std::string defaultTitle(const BuildSettings& build) {
    if (!build.titleName.empty())
        return build.gameName.empty() ? build.titleName : build.titleName + ": " + build.gameName;
    if (!build.gameName.empty()) return build.gameName;
    return "Game";
}

Game::Game(const GameOptions& options) : options_(options) {
    if (options_.headless) {
        // Dummy drivers unless the environment names others.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        report(LogFatal, "SDL", "could not initialize subsystems! SDL_Error: %s", SDL_GetError());
        // Returns with sdlStarted_ still false, so the destructor skips SDL_Quit; the
        // configuration below is not read on this path.
        return;
    }
    sdlStarted_ = true;
    // A machine without a sound device or joystick can still play.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        report(LogWarning, "SDL", "no sound: could not initialize audio! SDL_Error: %s", SDL_GetError());
    openAudio();
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        report(LogInfo, "SDL", "no joystick support: %s", SDL_GetError());

    buildConfig = std::make_unique<MConfigurationAsset>(kGameConfigPath);
    atlasConfig = std::make_unique<MConfigurationAsset>(kAtlasConfigPath);
    // The build settings are read only after the override file has been applied to the base
    // configuration.
    loadConfiguration();
    build = readBuildSettings(*buildConfig);
    // Written as a negation so that a NaN size, for which every comparison is false, is rejected
    // too, as is 0 or 20000.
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

    // One flag per requested screenshot, indexed like options_.screenshots; takeScreenshots and
    // reportMissedScreenshots rely on the two having the same length.
    screenshotWritten_.assign(options_.screenshots.size(), false);
    if (!options_.inputFile.empty()) {
        std::string text;
        if (readFileSystemFile(options_.inputFile, text))
            replay_ = parseInputReplay(text, options_.inputFile);
        else
            report(LogError, "Input", "cannot read input file '%s'", options_.inputFile.c_str());
    }
}

Game::~Game() {
    // endRun goes first so the engine and assets are gone, and the options are saved, while audio,
    // input and the renderer still exist.
    endRun();
    closeAudio();
    inputDestroy(input);
    // The texture loader drops its renderer before that renderer is destroyed.
    setTextureRenderer(nullptr);
    rendererDestroy(renderer);
    displayDestroyWindow(display);
    if (sdlStarted_) SDL_Quit();
}

void Game::loadConfiguration() {
    buildConfig->load();
    buildConfig->applyOverride(kGameConfigOverridePath);
    atlasConfig->load();
}

bool Game::setUpUserFolder() {
    // Names are sanitised so that neither can add a path level to the folder SDL builds from them.
    std::string application = sanitizeFolderName(userFolderApplicationName(build));
    std::string organisation = sanitizeFolderName(build.developerName);
    if (application.empty()) application = "Game";
    if (organisation.empty()) organisation = "Quillfen";

    // Precedence: the folder given in the options, then the system's per-user path, then a "user"
    // folder inside the game folder.
    if (!options_.userFolder.empty()) {
        userFolder = options_.userFolder;
    } else if (char* pref = SDL_GetPrefPath(organisation.c_str(), application.c_str())) {
        userFolder = pref;
        // SDL_GetPrefPath returns memory the caller must release with SDL_free.
        SDL_free(pref);
    } else {
        // No preference path: fall back to a folder beside the game.
        report(LogWarning, "Engine", "no per-user folder from the system (%s); using the game folder",
               SDL_GetError());
        userFolder = resources().gameFolder() + "/user";
    }
    userFolder = trimTrailingSlashes(userFolder);
    // A failure is only reported; set-up goes on and the function still returns true, as it does
    // on every path.
    if (!createFolders(userFolder)) {
        report(LogError, "Engine", "cannot create the per-user folder '%s'", userFolder.c_str());
    }
    // Its own path is resolved once; below it no link is ever followed.
    userFolder = adoptUserFolder(userFolder);
    optionsPath = userFolder + "/options.cfg";
    const std::string logPath = userFolder + "/log.txt";
    removePlantedLink(logPath);
    if (!logOpenFile(logPath)) {
        // Reported lines still reach stderr; the player learns why nothing
        // will be kept.
        report(LogError, "Engine", "cannot write to the per-user folder '%s' (%s): no log.txt, options or saves",
               userFolder.c_str(), std::strerror(errno));
    }

    buildVersion = build.version;
    // Revisions 12 and 3 give "12x3"; when either is below 1, revisionText keeps its previous
    // value.
    if (build.gameRevision >= 1 && build.engineRevision >= 1)
        revisionText = std::to_string(build.gameRevision) + "x" + std::to_string(build.engineRevision);
    baseGameVersion = Value::makeNumber(build.baseGameVersion);
    gameVersion = baseGameVersion;
    return true;
}

void Game::readSplashConfiguration() {
    // Clears every slot first, so a slot without a configured picture stays empty and is not
    // shown.
    for (auto& s : splashImages) s.clear();
    // Slot 0 is filled only for portal builds; the loop below starts at 1, so the configuration
    // never changes it.
    if (build.forPortals) splashImages[0] = "data/portal_logo.png";
    splashImages[1] = std::string(kSplashFolder) + "_zor.png";
    splashImages[2] = std::string(kSplashFolder) + "_developer.png";

    MConfigurationAsset splash(std::string(kSplashFolder) + "splash.cfg");
    splash.load();
    // Defaults 4 and 1 apply when splash.cfg lacks the key.
    splashTime = splash.getFloat("splash_time", 4.0);
    splashFadeTime = splash.getFloat("splash_fade_time", 1.0);
    char key[16];
    for (int i = 1; i < kSplashSlots; ++i) {
        // %.2d pads to two digits, so slot 3 reads "splash_03"; 16 bytes hold the longest key with
        // its terminator.
        snprintf(key, sizeof key, "splash_%.2d", i);
        Atom* value = splash.getText(key, nullptr);
        // A missing or empty entry keeps the default picture for slots 1 and 2 and leaves slots 3
        // to 9 empty.
        if (value && value->length > 0) splashImages[i] = std::string(kSplashFolder) + value->text;
    }
}

void Game::chooseLanguage() {
    // At most 15 characters are read; an empty result means no language file and no suffix.
    language = readSingleKey("data/language.txt", "Language", 15);
    languageSuffix.clear();
    if (language.empty()) return;
    // A supported language "fr" gives the suffix "_fr", which chooseTitle then uses to read
    // "data/game_title_fr.txt", so this must run before chooseTitle.
    if (isSupportedLanguage(build, language)) {
        languageSuffix = "_" + language;
        return;
    }
    report(LogWarning, "Engine", "language '%s' is not supported by this game", language.c_str());
    // Cleared so that chooseTitle falls back to the title file without a suffix.
    language.clear();
}

void Game::chooseTitle() {
    title = readSingleKey("data/game_title" + languageSuffix + ".txt", "Title", 255);
    if (title.empty()) title = defaultTitle(build);
}

bool Game::fullscreenOptionOn() const {
    // A value of 1 counts as on, while 0.4 or any value that is not a number counts as off.
    return fullscreenOption.isNumber() && fullscreenOption.number > 0.5;
}

bool Game::startPlatform() {
    // Idempotent: platformStarted_ is set only once the window and renderer both exist.
    if (platformStarted_) return true;
    // The player's options come before the window, which they shape.
    loadOptionsFile(optionsPath, optionSlots(), build.forceAspectRatio);
    inputCreate(input);
    // Rounded and kept at least 1 pixel wide and high.
    display.screenWidth = std::max(1, roundToInt(gameScreenWidth));
    display.screenHeight = std::max(1, roundToInt(gameScreenHeight));
    // A non-numeric aspect option means mode 0.
    display.aspectMode = aspectRatioOption.isNumber() ? roundToInt(aspectRatioOption.number) : 0;
    if (options_.headless) {
        // The window is exactly the game screen, so screenshots are too.
        display.windowWidth = display.screenWidth;
        display.windowHeight = display.screenHeight;
        display.fullscreen = false;
    } else {
        int desktopWidth = 0, desktopHeight = 0;
        bool desktopKnown = displayDesktopSize(desktopWidth, desktopHeight);
        WindowFit fit = fitWindowToDesktop(display.screenWidth, display.screenHeight, desktopWidth, desktopHeight,
                                           desktopKnown);
        display.windowWidth = fit.width;
        display.windowHeight = fit.height;
        // A game screen larger than the desktop forces fullscreen, and both flags record that the
        // player did not choose it.
        if (!fit.fits && !fullscreenOptionOn()) {
            fullscreenOption = Value::makeNumber(1);
            fullscreenForcedAtStartUp = true;
            forcedFullscreen = Value::makeNumber(1);
        }
        display.fullscreen = fullscreenOptionOn();
    }
    // A failure here leaves platformStarted_ false, so run() ends with exit code 1.
    if (!displayCreateWindow(display, title)) return false;
    if (!rendererCreate(renderer, display.window, options_.headless)) return false;
    display.output = renderer.sdl;
    setTextureRenderer(renderer.sdl);
    displayComputeViewport(display);
    publishViewport();
    // Zero because the window was already created in the chosen mode, so reapplyDisplayMode has
    // nothing to switch yet.
    fullScreenChanged = Value::makeNumber(0);  // the window was made in that mode
    rendererBeginFrame(renderer);
    SDL_RenderPresent(renderer.sdl);
    platformStarted_ = true;
    if (options_.headless) {
        const char* audio = audioOpen() ? SDL_GetCurrentAudioDriver() : nullptr;
        if (audio) report(LogInfo, "Engine", "running headless: no window is shown; sound goes to the %s audio driver", audio);
        else report(LogInfo, "Engine", "running headless: no window is shown and no sound is played");
    }
    // Reset last so that the first frame step does not count start-up time as elapsed play.
    resetPresentTimer();
    return true;
}

void Game::publishViewport() {
    // Republished together with the hidden margins and the renderer viewport, so scripts and
    // drawing agree on one mapping.
    screenWidth = Value::makeNumber(gameScreenWidth);
    screenHeight = Value::makeNumber(gameScreenHeight);
    viewportOffsetX = Value::makeNumber(hiddenMarginX(display.viewport));
    viewportOffsetY = Value::makeNumber(hiddenMarginY(display.viewport));
    rendererSetViewport(renderer, display.viewport, gameScreenWidth, gameScreenHeight);
}

void Game::applyFullscreen(bool on) {
    // When the switch fails nothing else changes, including the pointer.
    if (!displaySetFullscreen(display, on)) return;
    // The pointer stays where the mouse is, in the new mapping.
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    // Remaps the current mouse position through the new mapping so the pointer does not jump to
    // stale game coordinates.
    inputSetPointer(input, static_cast<float>(x), static_cast<float>(y), displayPointerMapping(display));
}

void Game::reapplyDisplayMode() {
    // A headless window is the game screen and never changes mode.
    if (options_.headless || !display.window) return;
    const int aspectMode = aspectRatioOption.isNumber() ? roundToInt(aspectRatioOption.number) : 0;
    // Tracks whether a changed aspect mode still needs a fresh viewport; each branch below that
    // republishes clears it, so the viewport is computed at most once here.
    bool viewportStale = aspectMode != display.aspectMode;
    display.aspectMode = aspectMode;

    if (display.fullscreen) {
        // Compared with the output as last measured, not with the viewport:
        // the two differ in every letterboxed mode.
        int width = 0, height = 0;
        if (displayMeasureOutput(display, width, height) &&
            (width != display.viewport.outputWidth || height != display.viewport.outputHeight)) {
            // Leaving and re-entering fullscreen makes the window take the new output size, e.g.
            // after the desktop resolution changed.
            applyFullscreen(false);
            applyFullscreen(true);
            publishViewport();
            viewportStale = false;
        }
    }
    // A window that no longer fits the desktop is switched to fullscreen through the same request
    // flag the options use.
    if (!display.fullscreen && !displayWindowFitsDesktop(display)) {
        fullscreenOption = Value::makeNumber(1);
        fullScreenChanged = Value::makeNumber(1);
    }
    if (fullScreenChanged.isNumber() && fullScreenChanged.number != 0) {
        fullScreenChanged = Value::makeNumber(0);
        applyFullscreen(fullscreenOptionOn());
        // The handler runs after the mode is applied and before the viewport is republished.
        if (forcedFullscreenHandler) forcedFullscreenHandler();
        publishViewport();
        viewportStale = false;
    }
    if (viewportStale) {
        displayComputeViewport(display);
        publishViewport();
    }
}

int Game::run() {
    if (!startPlatform()) {
        exitCode = 1;
        return exitCode;
    }
    while (!quitRequested) runFrame();
    endRun();
    return exitCode;
}

void Game::resetPresentTimer() {
    presentTimerStart_ = options_.headless ? virtualClock_ : systemServices().milliseconds();
}

uint64_t Game::millisecondsSincePresentReset() const {
    uint64_t now = options_.headless ? virtualClock_ : systemServices().milliseconds();
    // Clamped to 0 when the clock reads earlier than the reset point.
    return now >= presentTimerStart_ ? now - presentTimerStart_ : 0;
}

bool Game::windowHasInputFocus() const {
    if (options_.headless) return simulatedFocus_;
    return displayHasInputFocus(display);
}

void Game::drainEvents() {
    SDL_Event event;
    // Mapping and started state are taken once, so every event of this frame uses the same values.
    const PointerMapping mapping = displayPointerMapping(display);
    const bool started = engine_ && engine_->started;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            quitRequested = true;
        } else if (event.type == SDL_WINDOWEVENT) {
            if (options_.headless) continue;  // a headless window always has focus
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                systemServices().postMessage(SystemMessage{MessageFocusGained, {}});
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                systemServices().postMessage(SystemMessage{MessageFocusLost, {}});
        } else {
            inputHandleEvent(input, event, mapping, started);
        }
    }
}

void Game::applyReplayedInput() {
    // Replayed input is applied only during play, never during splash or loading.
    if (!engine_ || !engine_->started) return;
    if (!isPlayPhase(engine_->phase)) return;
    // Events of tick T arrive before tick T's logic runs.
    const int64_t nextTick = playTicks + 1;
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
                // A replayed key press also posts its character, so text input sees it the way it
                // sees a real key.
                inputSetKey(input, e.keyIndex, true);
                inputPostKeyCharacter(e.keyIndex);
                break;
            case ReplayKind::KeyUp:
                inputSetKey(input, e.keyIndex, false);
                break;
            case ReplayKind::Text:
                inputPostText(e.text.c_str(), true);
                break;
            case ReplayKind::Wheel:
                inputPostWheel(e.amount, true);
                break;
            case ReplayKind::Focus:
                // The simulated focus is what windowHasInputFocus returns in headless mode, and
                // the posted message takes the same path as a real focus event.
                simulatedFocus_ = e.amount != 0;
                systemServices().postMessage(
                    SystemMessage{simulatedFocus_ ? MessageFocusGained : MessageFocusLost, {}});
                break;
        }
    }
}

void Game::runFrame() {
    // Both are made lazily, so a frame after a restart rebuilds them before anything else runs.
    if (!assets_) {
        assets_ = std::make_unique<AssetManager>();
        setCurrentAssetManager(assets_.get());
    }
    if (!engine_) {
        engine_ = std::make_unique<MEngine>(*this);
        engine_->initialise();
        firstEngineStarted = true;
    }
    drainEvents();
    applyReplayedInput();
    // Edges are computed after replayed input, so a replayed press counts in this same frame.
    engine_->updateInputEdges(input);

    // Messages, including the focus changes posted while draining events, are handled before the
    // focus resume check and the frame step.
    systemServices().dispatchMessages();
    engine_->tryFocusResume();
    engine_->frameStep(millisecondsSincePresentReset());
    engine_->handlePendingFocusChange();
    // The flags are read before present, so the ending engine still draws its last frame.
    bool endEngine = engine_->exitRequested;
    bool restart = engine_->restartRequested;

    present();
    checkQuitAfter();

    if (endEngine) {
        if (restart) {
            report(LogInfo, "Engine", "restarting the engine");
            // The engine is destroyed before the asset manager it was created with.
            engine_.reset();
            setCurrentAssetManager(nullptr);
            assets_.reset();
        } else {
            quitRequested = true;
        }
    }
}

bool Game::loadWithoutPlaying() {
    // Enough frames for every paced loading step of a large game; a game
    // that still has not loaded is reported.
    constexpr int kMaxFrames = 1000000;
    assets_ = std::make_unique<AssetManager>();
    setCurrentAssetManager(assets_.get());
    engine_ = std::make_unique<MEngine>(*this);
    engine_->initialise();
    bool loaded = false;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        // The last loading phase only starts play, which a check never does.
        if (engine_->phase == kPhaseStartPlay || engine_->started) {
            loaded = true;
            break;
        }
        // An exit request stops the loop, and the result is then false.
        if (engine_->exitRequested) break;
        systemServices().dispatchMessages();
        engine_->frameStep(kTickMilliseconds);
    }
    if (loaded) report(LogInfo, "Engine", "--check: the game is loaded and not played");
    else report(LogError, "Engine", "--check: the game did not finish loading");
    engine_.reset();
    setCurrentAssetManager(nullptr);
    assets_.reset();
    return loaded;
}

void Game::present() {
    // The timer is reset before drawing, so the delay below measures draw and present time, and
    // the next frame step sees the whole frame's time.
    resetPresentTimer();
    display.frameStart = SDL_GetTicks();
    rendererBeginFrame(renderer);
    if (engine_) engine_->draw();
    rendererFlush(renderer);
    // Screenshots are taken before present because the back buffer's contents are undefined after
    // it.
    takeScreenshots();  // before present: the back buffer is undefined after it
    if (renderer.sdl) SDL_RenderPresent(renderer.sdl);
    ++processFrames;
    if (options_.headless) {
        // Together with the reset above, the next millisecondsSincePresentReset returns exactly
        // 10, one logic tick per headless frame.
        virtualClock_ += kTickMilliseconds;  // fixed step, no sleeping
        return;
    }
    uint64_t elapsed = millisecondsSincePresentReset();
    // Paces frames to about 16 ms: 5 ms of work sleeps 11 ms, while 16 ms or more does not sleep.
    if (elapsed <= 15) SDL_Delay(static_cast<Uint32>(16 - elapsed));
}

void Game::takeScreenshots() {
    // processFrames is incremented only after present, so this is the number of the frame being
    // drawn now.
    const int64_t frame = processFrames + 1;
    const bool playStarted = engine_ && engine_->started;
    for (size_t i = 0; i < options_.screenshots.size(); ++i) {
        if (screenshotWritten_[i]) continue;
        const ScreenshotRequest& request = options_.screenshots[i];
        if (!screenshotIsDue(request, frame, playStarted, playTicks)) continue;
        // Marked before writing, so a failing request is not retried every frame.
        screenshotWritten_[i] = true;  // one try each; a failure is reported
        writeScreenshot(renderer.sdl, request.file);
    }
}

void Game::reportMissedScreenshots() {
    // Reports only once, even when endRun runs more than once.
    if (missedScreenshotsReported_) return;
    missedScreenshotsReported_ = true;
    for (size_t i = 0; i < options_.screenshots.size(); ++i) {
        if (screenshotWritten_[i]) continue;
        const ScreenshotRequest& request = options_.screenshots[i];
        report(LogWarning, "Renderer", "screenshot %s was not written: the run ended before %s %d",
               request.file.c_str(), request.countsFrames ? "frame" : "tick of play", request.number);
    }
}

void Game::checkQuitAfter() {
    // A negative limit turns the check off; with a limit of 0 the game quits after the first frame
    // in which play has started.
    if (options_.quitAfterTicks >= 0 && playTicks >= options_.quitAfterTicks && engine_ && engine_->started) {
        report(LogInfo, "Engine", "quitting after %lld ticks of play", static_cast<long long>(playTicks));
        quitRequested = true;
    }
}

// Safe to call again: the resets leave null pointers, and the missed-screenshot report is guarded.
void Game::endRun() {
    engine_.reset();
    setCurrentAssetManager(nullptr);
    assets_.reset();
    if (platformStarted_) {
        reportMissedScreenshots();
        // The options are saved only once the platform has started, because startPlatform is where
        // they were loaded.
        if (!optionsPath.empty()) saveOptionsFile(optionsPath, optionSlots());
    }
}

}  // namespace mengine
