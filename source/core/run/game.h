// The process-wide game object: build settings, per-user paths, the window,
// and the run loop that owns one MEngine at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/asset_manager.h"
#include "core/assets/build_settings.h"
#include "core/assets/config.h"
#include "core/display/display.h"
#include "core/run/engine.h"
#include "core/display/input.h"
#include "core/assets/options.h"
#include "core/display/input_replay.h"
#include "core/display/renderer.h"
#include "core/base/value.h"
#include "platform/command_line.h"

namespace mengine {

constexpr int kParameterCount = 10;

// How a run is started: the options of the command line.
struct GameOptions {
    std::string gameFolder;   // file-system folder holding data/ or data.pak
    std::string userFolder;   // replaces the per-user folder when set
    bool headless = false;
    bool skipSplash = false;
    bool checkOnly = false;   // --check: load, report, do not play
    long quitAfterTicks = -1;
    std::string inputFile;
    std::vector<ScreenshotRequest> screenshots;
};

class Game {
public:
    explicit Game(const GameOptions& options);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Start-up after construction, in order.
    bool setUpUserFolder();
    void readSplashConfiguration();
    void chooseLanguage();
    void chooseTitle();

    // Runs until quit; returns the process exit code.
    int run();
    // Pieces of run(), for tests.
    bool startPlatform();
    void runFrame();
    void endRun();
    // Loads the game as a start does, without a window and without playing:
    // the engine runs its loading phases on a fixed clock and stops where
    // play would begin. Returns false when loading did not finish.
    bool loadWithoutPlaying();

    // Reloads game.cfg with its override and atlases.cfg.
    void loadConfiguration();
    // After a focus gain or a change of a display option: brings the window
    // back to the mode the options ask for and publishes the viewport.
    void reapplyDisplayMode();
    // Game screen size and hidden margins as the scripts see them.
    void publishViewport();
    bool fullscreenOptionOn() const;
    void resetPresentTimer();
    uint64_t millisecondsSincePresentReset() const;
    bool windowHasInputFocus() const;

    MEngine* engine() { return engine_.get(); }
    AssetManager* assetManager() { return assets_.get(); }
    const GameOptions& options() const { return options_; }

    // Build settings and configuration.
    std::unique_ptr<MConfigurationAsset> buildConfig;
    std::unique_ptr<MConfigurationAsset> atlasConfig;
    BuildSettings build;

    std::string userFolder;   // no trailing '/'
    std::string optionsPath;
    std::string title;
    std::string buildVersion;
    std::string revisionText;
    std::string language;
    std::string languageSuffix;
    std::string platformName = "win";
    bool quitRequested = false;
    int exitCode = 0;

    // The display options (the options file fills them; these are its
    // defaults). fullScreenChanged marks a full-screen value still to apply.
    Value fullscreenOption = Value::makeNumber(1);
    Value aspectRatioOption = Value::makeNumber(0);
    Value hardwareCursorOption = Value::makeNumber(0);
    Value musicVolumeOption = Value::makeNumber(static_cast<double>(0.7f));
    Value ambientVolumeOption = Value::makeNumber(static_cast<double>(0.7f));
    Value soundVolumeOption = Value::makeNumber(static_cast<double>(0.7f));
    Value voiceVolumeOption = Value::makeNumber(static_cast<double>(0.7f));
    // The seven options as the options file sees them.
    OptionSlots optionSlots() {
        return OptionSlots{&fullscreenOption,    &aspectRatioOption,   &hardwareCursorOption, &musicVolumeOption,
                           &ambientVolumeOption, &soundVolumeOption,   &voiceVolumeOption};
    }
    Value fullScreenChanged = Value::makeNumber(0);
    // The window did not fit the desktop at start-up and full screen was
    // switched on; loading tells the scripts once.
    bool fullscreenForcedAtStartUp = false;
    // The same for the scripts (`Forced_fullscreen_mode`): stays 1.
    Value forcedFullscreen = Value::makeNumber(0);
    // Tells the scripts (on_forced_fullscreen_mode); set by the game layer
    // while an engine run holds them.
    std::function<void()> forcedFullscreenHandler;

    Value screenWidth;
    Value screenHeight;
    Value viewportOffsetX;
    Value viewportOffsetY;
    Value baseGameVersion;
    Value gameVersion;
    Value parameters[kParameterCount];

    double splashTime = 4.0;
    double splashFadeTime = 1.0;
    std::string splashImages[kSplashSlots];

    uint8_t keyPrevious[kKeyCount] = {};
    uint8_t keyCurrent[kKeyCount] = {};
    uint8_t buttonPrevious[kButtonCount] = {};
    uint8_t buttonCurrent[kButtonCount] = {};
    bool skipSplashOnce = true;

    Display display;
    Renderer renderer;
    Input input;
    bool firstEngineStarted = false;
    int64_t processFrames = 0;   // frames presented since the process started
    // Ticks of play, counted from the first tick after loading ends, across
    // restarts. A frame in which a pause holds the ticks back counts as one,
    // so replayed input and --quit-after go on while the game is paused.
    int64_t playTicks = 0;
    // Set by `restart`, read by the next engine: the scene it starts at and
    // the loading scene it shows meanwhile (empty: the usual ones).
    std::string restartTargetScene;
    std::string restartLoadingScene;
    // Patch archives mounted in this process (each only once).
    std::vector<std::string> mountedPatches;

private:
    void drainEvents();
    void applyReplayedInput();
    void present();
    void takeScreenshots();
    void reportMissedScreenshots();
    void checkQuitAfter();
    void applyFullscreen(bool on);

    GameOptions options_;
    std::unique_ptr<AssetManager> assets_;
    std::unique_ptr<MEngine> engine_;
    bool platformStarted_ = false;
    bool sdlStarted_ = false;
    uint64_t presentTimerStart_ = 0;
    uint64_t virtualClock_ = 0;  // headless: advances 10 ms per frame
    bool simulatedFocus_ = true; // headless: focus given by replayed input
    std::vector<bool> screenshotWritten_;  // per request of the options
    bool missedScreenshotsReported_ = false;
    std::vector<ReplayEvent> replay_;
    size_t replayCursor_ = 0;
};

// The application and organisation names of the per-user folder, with '/',
// '\' and leading dots removed.
std::string userFolderApplicationName(const BuildSettings& build);
std::string sanitizeFolderName(const std::string& name);
// The title when no title file gives one.
std::string defaultTitle(const BuildSettings& build);

}  // namespace mengine

namespace mengine {
// The game screen size in game units, read wherever game units and window
// pixels are converted.
extern float gameScreenWidth;
extern float gameScreenHeight;
}  // namespace mengine
