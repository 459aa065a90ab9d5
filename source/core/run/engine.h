// One run of the game: splash screens, loading phases and the ticks of play.
// A restart destroys it and makes a new one; Game stays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/run/engine_module.h"
#include "core/run/loading_phase.h"
#include "core/display/input.h"
#include "core/net/downloads.h"
#include "core/base/value.h"
#include "platform/system.h"

namespace mengine {

class Game;
class MImageAsset;

constexpr int kSplashSlots = 10;
constexpr int kTickMilliseconds = 10;
constexpr int kMaxTicksPerFrame = 10;
constexpr int kLoadingPaceItems = 10;

class MEngine : public MEventListener {
public:
    explicit MEngine(Game& game);
    ~MEngine() override;
    MEngine(const MEngine&) = delete;
    MEngine& operator=(const MEngine&) = delete;

    // Patches, configuration reload, parameter clean-up, modules, splash
    // slots; the engine is then in phase kPhaseFonts or kPhaseSplashFirst.
    void initialise();

    // One frame of work: splash step, loading step or ticks, from the
    // milliseconds since the present timer was last reset.
    void frameStep(uint64_t elapsedMilliseconds);
    // Called by the run loop after the frame step.
    void handlePendingFocusChange();
    // Resumes a focus pause when the conditions hold (run loop step 5).
    void tryFocusResume();
    void draw();

    void pause();
    void resume();
    void clearInputFlags();
    // Takes the frame's key and button states and computes the edges.
    void updateInputEdges(Input& input);

    bool onSystemMessage(SystemMessage& message) override;

    // Loading pacing for modules: true once this step has handled more than
    // kLoadingPaceItems items.
    bool loadingPaceReached() const { return loadedCount - loadedAtStepStart > kLoadingPaceItems; }
    // Modules of a given type (nullptr when none).
    template <class T>
    T* module() const {
        for (const auto& m : modules_)
            if (auto* p = dynamic_cast<T*>(m.get())) return p;
        return nullptr;
    }
    Game& game() { return game_; }

    // True while a splash picture fades in or out.
    bool splashFading() const;

    // The time scale of the logic tick: the number in `engine_speed`, 1 when
    // the variable is not bound, 0 when it holds something else; never
    // negative, NaN or infinite.
    double engineSpeed() const;

    int phase = kPhaseFonts;  // a LoadingPhase number; splash slot k is kPhaseSplashFirst + k
    int splashClock = 0;
    int pauseCount = 0;
    bool hasFocus = true;
    bool hadFocus = true;
    bool focusChanged = false;
    bool focusPaused = false;
    bool started = false;
    bool exitRequested = false;
    bool restartRequested = false;
    double timeAccumulator = 0;
    int ticksThisFrame = 0;
    int64_t frameCounter = 0;
    uint8_t keyPressed[kKeyCount] = {};
    uint8_t keyReleased[kKeyCount] = {};
    uint8_t keyHeld[kKeyCount] = {};
    uint8_t buttonPressed[kButtonCount] = {};
    uint8_t buttonReleased[kButtonCount] = {};
    uint8_t buttonHeld[kButtonCount] = {};
    int pointerX = 0;
    int pointerY = 0;
    int loadedCount = 0;
    int loadTotal = 0;
    int loadedAtStepStart = 0;
    int itemCursor = 0;          // item cursor of a paced loading phase
    bool splashShown[kSplashSlots] = {};  // slot has a picture to show
    // The splash pictures, acquired at engine creation and released in
    // loading phase kPhaseFonts.
    MImageAsset* splashTextures[kSplashSlots] = {};
    int gameVersion = 0;

    // Clocks published to the scripts at every tick.
    Value epochTime;
    Value tickValue;
    Value timeValue;
    // 1 until loading has finished (`Initializing`).
    Value initializing = Value::makeNumber(1);
    int64_t tickCount = 0;        // ticks since this engine started
    int hotspotSizeIncrement = 0;
    // The bound `engine_speed` variable, set by the script layer.
    const Value* engineSpeedVariable = nullptr;
    // Whether the loading scene has a `loading_continue` element (kPhaseStartPlay).
    bool loadingSceneHasContinue = false;
    // The run's downloads: cancelled when it quits or restarts, ended (with
    // a bounded wait) before the modules that would take their results go.
    DownloadManager downloads;

private:
    void runTick();
    void splashStep();
    void drawSplash();
    int splashTotalTicks() const;
    int splashFadeTicks() const;
    void releaseSplashImages();
    void loadingStep();
    void enterPhase(int newPhase);
    void clearEdges();
    void mountPatches();
    void deliverLogMessages();

    Game& game_;
    std::vector<std::unique_ptr<EngineModule>> modules_;
    size_t loadingModuleCursor_ = 0;
};

}  // namespace mengine
