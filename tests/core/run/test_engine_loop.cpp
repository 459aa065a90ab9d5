// The run loop: frame timing, splash and loading phases, pause and focus,
// restart, patches and input edges, driven frame by frame headless.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/assets/asset_manager.h"
#include "core/run/engine.h"
#include "core/run/engine_module.h"
#include "core/run/game.h"
#include "core/files/resource.h"
#include "scene/script_module.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/script_api.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Records what the engine asks of its modules.
struct Recorder {
    int ticks = 0;
    int pauses = 0;
    int resumes = 0;
    // Phases in the order they were first entered; consecutive calls for the same phase are
    // recorded once.
    std::vector<int> phasesSeen;
    int itemsPerPhase2 = 0;   // paced items in phase 2
    // Items counted across every phase-2 call to loadingStep.
    int handled = 0;
    std::vector<int> pressesSeenAtTick;  // left presses seen by ticks
    // Tick numbers (the value of ticks after the increment) at which a left-button release was
    // visible.
    std::vector<int> releasesSeenAtTick;
};

// Engine module that writes each loading step, tick, pause and resume into the Recorder owned by
// the test fixture.
class RecordingModule : public EngineModule {
public:
    explicit RecordingModule(Recorder& r) : r_(r) {}
    const char* name() const override { return "recorder"; }
    // Returns true once a phase is done. In phase 2 it advances the engine's item cursor toward
    // itemsPerPhase2 and returns false as soon as loadingPaceReached, so the phase is asked for
    // again on a later frame. With 25 items and the eleven-item pace, successive calls handle 11,
    // 11, then 3.
    bool loadingStep(MEngine& engine, LoadingPhase phase) override {
        if (r_.phasesSeen.empty() || r_.phasesSeen.back() != phase) r_.phasesSeen.push_back(phase);
        if (phase == 2) {
            while (engine.itemCursor < r_.itemsPerPhase2) {
                ++engine.itemCursor;
                ++engine.loadedCount;
                ++r_.handled;
                if (engine.loadingPaceReached()) return false;
            }
        }
        return true;
    }
    void tick(MEngine& engine) override {
        ++r_.ticks;
        // Stores the tick number at which the press edge was visible, so tests can check that the
        // edge is seen on exactly one tick.
        if (engine.buttonPressed[ButtonLeft]) r_.pressesSeenAtTick.push_back(r_.ticks);
        if (engine.buttonReleased[ButtonLeft]) r_.releasesSeenAtTick.push_back(r_.ticks);
    }
    void pause(MEngine&) override { ++r_.pauses; }
    void resume(MEngine&) override { ++r_.resumes; }

private:
    // Held by reference, so the Recorder must outlive every module; the fixture's rec member does.
    Recorder& r_;
};

class EngineLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A minimal build configuration; several tests overwrite it with their own keys before
        // calling makeGame.
        writeFile(gameDir / "data/game.cfg", "BuildScreenW=320\nBuildScreenH=240\nGameVersion=2\n");
        // Earlier mounts are dropped before the game folder is pointed at this test's fresh
        // temporary directory.
        resources().unmountAll();
        resources().setGameFolder(gameDir.path());
        // Clearing first leaves the recorder as the only registered module. The factory captures
        // this, so each engine built, including one after a restart, gets a new module writing
        // into rec.
        clearEngineModules();
        registerEngineModule([this](MEngine&) { return std::make_unique<RecordingModule>(rec); });
    }
    void TearDown() override {
        // The game is destroyed first, while the module registry and the mounts it was built with
        // are still in place.
        game.reset();
        clearEngineModules();
        resources().unmountAll();
    }
    void makeGame(bool skipSplash = true) {
        // The calls below follow the order in which a game is set up, and the platform is started
        // last.
        GameOptions options;
        options.gameFolder = gameDir.path();
        options.userFolder = userDir.path();
        options.headless = true;
        options.skipSplash = skipSplash;
        game = std::make_unique<Game>(options);
        game->setUpUserFolder();
        game->readSplashConfiguration();
        game->chooseLanguage();
        game->chooseTitle();
        ASSERT_TRUE(game->startPlatform());
    }
    // Runs frames until loading has finished.
    void runUntilPlaying(int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            game->runFrame();
            // started marks the end of loading; after limit frames without it, the test fails.
            if (game->engine()->started) return;
        }
        FAIL() << "loading did not finish";
    }

    TempDir gameDir;
    TempDir userDir;
    Recorder rec;
    std::unique_ptr<Game> game;
};

TEST_F(EngineLoopTest, FrameTimingTurnsElapsedTimeIntoTicks) {
    makeGame();
    runUntilPlaying();
    MEngine& e = *game->engine();
    // Loading ends in kPhaseOneTickPerFrame; forcing kPhaseRunning makes frameStep turn elapsed
    // milliseconds into ticks.
    e.phase = kPhaseRunning;
    Value speed = Value::makeNumber(1.0);
    // This points at a local Value, so the pointer is cleared again before the test returns.
    e.engineSpeedVariable = &speed;

    struct Case {
        double speed;
        std::vector<int> frames;   // elapsed ms per frame
        std::vector<int> expected;  // ticks per frame
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A tick is 10 ms of game time. At speed 0.5, 16 ms frames add 8 ms each: 8 (no tick), 16
    // (tick, 6 left), 14 (tick, 4), 12 (tick, 2), 10 (tick, 0). At speed 2, 32 ms gives 3 ticks
    // with 2 ms left, then 34 ms gives 3 more.
    const Case cases[] = {
        {1.0, {10, 10, 10}, {1, 1, 1}},
        {1.0, {250}, {10}},                 // a slow frame is capped, not piled up
        {1.0, {250, 16}, {10, 1}},          // and no debt follows it
        {0.5, {16, 16, 16, 16, 16}, {0, 1, 1, 1, 1}},  // 8 ms of game time a frame
        {2.0, {16, 16}, {3, 3}},
        {0.0, {100}, {0}},
        {-1.0, {100, 100}, {0, 0}},         // negative speeds build no debt
        {nan, {100}, {0}},
        {inf, {100}, {0}},
    };
    for (const Case& c : cases) {
        // Reset per case so that time left over from one case cannot shift the ticks of the next.
        e.timeAccumulator = 0;
        speed = Value::makeNumber(c.speed);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            int before = rec.ticks;
            // frameStep is called directly with the elapsed time, so each case controls the
            // milliseconds exactly instead of depending on headless frame timing.
            e.frameStep(static_cast<uint64_t>(c.frames[i]));
            EXPECT_EQ(rec.ticks - before, c.expected[i]) << "speed " << c.speed << " frame " << i;
        }
        // A negative accumulator would mean a debt was built.
        EXPECT_GE(e.timeAccumulator, 0) << "speed " << c.speed;
    }

    // Unbound speed is 1; a non-number value stops time.
    e.engineSpeedVariable = nullptr;
    EXPECT_EQ(e.engineSpeed(), 1.0);
    Value text = Value::makeText(atom("fast"));
    e.engineSpeedVariable = &text;
    // Any non-number value, such as this text, reads as speed 0 and so produces no ticks.
    EXPECT_EQ(e.engineSpeed(), 0.0);
    // Cleared so the engine holds no pointer to the local values after the test.
    e.engineSpeedVariable = nullptr;
}

TEST_F(EngineLoopTest, SplashSlotsShowForTheirTimeAndClicksSkipOnlyTheHold) {
    // One second of splash is 100 ticks and a 0.2 s fade is 20 ticks. So the fade-in runs until
    // tick 20, the hold until tick 80, and the fade-out until tick 100.
    writeFile(gameDir / "data/_interface/splash/splash.cfg", "splash_time=1\nsplash_fade_time=0.2\n");
    // Two splash files give slots 1 and 2, seen as phases 101 and 102; their bytes are a single
    // character, not a picture.
    writeFile(gameDir / "data/_interface/splash/_zor.png", "x");
    writeFile(gameDir / "data/_interface/splash/_developer.png", "x");
    makeGame(/*skipSplash=*/false);
    game->runFrame();
    MEngine& e = *game->engine();
    EXPECT_EQ(e.phase, 101);  // slot 0 is empty without the portal logo
    // 100 ticks of slot 1: one tick per headless frame.
    int frames = 1;
    // The 500-frame limit stops the loop if the slot never ends.
    while (e.phase == 101 && frames < 500) {
        game->runFrame();
        ++frames;
    }
    EXPECT_EQ(e.phase, 102);
    // One frame of slack allows for the frame on which the slot changes.
    EXPECT_NEAR(frames, 101, 1);

    // A click during the fade-in does not skip.
    game->runFrame();
    game->runFrame();
    // Two frames into slot 2 the clock is still inside the 20-tick fade-in.
    ASSERT_LT(e.splashClock, 20);
    // Down and up before the frame make a complete click.
    inputSetButton(game->input, ButtonLeft, true);
    inputSetButton(game->input, ButtonLeft, false);
    game->runFrame();
    EXPECT_LT(e.splashClock, 20);
    EXPECT_EQ(e.phase, 102);

    // A click during the hold jumps to the fade-out.
    while (e.splashClock < 40) game->runFrame();
    inputSetButton(game->input, ButtonLeft, true);
    inputSetButton(game->input, ButtonLeft, false);
    game->runFrame();
    // The skip jumps to the start of the fade-out: 100 ticks minus the 20-tick fade.
    EXPECT_EQ(e.splashClock, 80);
    // 25 frames is more than the 20 ticks of fade-out left.
    for (int i = 0; i < 25 && e.phase >= 100; ++i) game->runFrame();
    EXPECT_LT(e.phase, 100);  // the last splash wraps to loading
    // After the last splash wraps to loading, this frame gives the modules their first loading
    // step, which must be phase 1.
    game->runFrame();
    ASSERT_FALSE(rec.phasesSeen.empty());
    EXPECT_EQ(rec.phasesSeen.front(), 1);
}

TEST_F(EngineLoopTest, ZeroSplashTimeStillLeavesTheSplashPhases) {
    // 0.001 s is less than one 10 ms tick; the phases must still be left within ten frames rather
    // than hanging.
    writeFile(gameDir / "data/_interface/splash/splash.cfg", "splash_time=0.001\nsplash_fade_time=0\n");
    writeFile(gameDir / "data/_interface/splash/_zor.png", "x");
    makeGame(false);
    for (int i = 0; i < 10; ++i) game->runFrame();
    EXPECT_LT(game->engine()->phase, 100);
}

TEST_F(EngineLoopTest, LoadingIsPacedAtElevenItemsAFrame) {
    // 25 items at eleven a frame need three frames: 11, 11, 3.
    rec.itemsPerPhase2 = 25;
    makeGame();
    std::vector<int> handledPerFrame;
    game->runFrame();
    while (!game->engine()->started) {
        int before = rec.handled;
        game->runFrame();
        if (rec.handled != before) handledPerFrame.push_back(rec.handled - before);
        // processFrames bounds the loop in case loading never finishes.
        ASSERT_LT(game->processFrames, 100);
    }
    EXPECT_EQ(handledPerFrame, (std::vector<int>{11, 11, 3}));
    // Each loading phase from 1 to 10 is entered once, in order.
    EXPECT_EQ(rec.phasesSeen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(game->engine()->phase, kPhaseOneTickPerFrame);
    EXPECT_FALSE(game->assetManager()->loadingMode);
    EXPECT_TRUE(game->assetManager()->ready);
}

// The scripts' view of the engine and the game: bound variables follow the
// engine's state, set ones hold their start values.
TEST_F(EngineLoopTest, EngineVariablesFollowTheEngine) {
    // The nm:: names used below are registered before any variable is installed or read.
    registerScriptAtoms();
    makeGame();
    game->runFrame();
    ScriptRuntime rt;
    ScriptObject* global = rt.createScriptObject(atoms().intern("game"), true);
    // Binds the engine and game variables under the global object, so read can find them by name.
    installEngineVariables(rt, engineLinkOf(game->engine(), game.get()));
    auto read = [&](Atom* name) {
        Variable* v = rt.findVariable(global, PrefixVariable, name);
        // -1 marks a missing or non-number variable, so it cannot be mistaken for a real 0.
        return v && v->slot->isNumber() ? v->slot->number : -1.0;
    };
    EXPECT_EQ(read(nm::Initializing), 1);
    EXPECT_EQ(read(nm::Forced_fullscreen_mode), 0);
    for (Atom* name : {nm::Options_Menu_Button_Enabled, nm::Option_Full_Screen_Enabled,
                       nm::Option_External_Links_Enabled, nm::Option_Voice_Volume_Enabled})
        EXPECT_EQ(read(name), 1) << name->text;
    runUntilPlaying();
    EXPECT_EQ(read(nm::Initializing), 0);
    game->runFrame();
    EXPECT_GT(read(nm::Tick), 0);
    // Tick mirrors the engine's tickValue rather than holding a copy taken at install time.
    EXPECT_EQ(read(nm::Tick), static_cast<double>(game->engine()->tickValue.number));
}

TEST_F(EngineLoopTest, ClickAfterLoadingWaitsInPhaseEleven) {
    // Replaces the fixture's configuration, so only this key is set for this game.
    writeFile(gameDir / "data/game.cfg", "BuildClickAfterLoading=1\n");
    makeGame();
    game->runFrame();
    // Set after the first frame, so the loading scene offers a click to continue before play
    // starts.
    game->engine()->loadingSceneHasContinue = true;
    for (int i = 0; i < 20; ++i) game->runFrame();
    EXPECT_EQ(game->engine()->phase, kPhaseWaitForClick);
    // A press alone, with no release, is enough to leave the waiting phase.
    inputSetButton(game->input, ButtonLeft, true);
    game->runFrame();
    EXPECT_EQ(game->engine()->phase, kPhaseOneTickPerFrame);
}

TEST_F(EngineLoopTest, PressAndReleaseBetweenTicksAreBothSeenOnce) {
    makeGame();
    runUntilPlaying();
    MEngine& e = *game->engine();
    e.phase = kPhaseRunning;
    // Down and up inside one frame.
    inputSetButton(game->input, ButtonLeft, true);
    inputSetButton(game->input, ButtonLeft, false);
    game->runFrame();
    ASSERT_EQ(rec.pressesSeenAtTick.size(), 1u);
    EXPECT_EQ(rec.releasesSeenAtTick.size(), 1u);
    EXPECT_EQ(rec.pressesSeenAtTick[0], rec.ticks);
    // Seen once only.
    game->runFrame();
    EXPECT_EQ(rec.pressesSeenAtTick.size(), 1u);

    // A press in a frame without a tick waits for the next tick.
    Value slow = Value::makeNumber(0.25);
    // At speed 0.25 a 10 ms headless frame adds 2.5 ms of game time, so a tick comes only on the
    // fourth frame.
    e.engineSpeedVariable = &slow;
    e.timeAccumulator = 0;
    inputSetButton(game->input, ButtonLeft, true);
    game->runFrame();  // 2.5 ms of game time: no tick
    inputSetButton(game->input, ButtonLeft, false);
    // Game time reaches 10 ms within these frames, so one tick sees the earlier press and the
    // later release together.
    for (int i = 0; i < 4; ++i) game->runFrame();
    EXPECT_EQ(rec.pressesSeenAtTick.size(), 2u);
    EXPECT_EQ(rec.releasesSeenAtTick.size(), 2u);
    e.engineSpeedVariable = nullptr;
}

TEST_F(EngineLoopTest, FocusLossPausesAtOnceAndTheFirstClickOnlyResumes) {
    makeGame();
    runUntilPlaying();
    MEngine& e = *game->engine();
    e.phase = kPhaseRunning;
    game->runFrame();

    int ticksBefore = rec.ticks;
    // The message is only posted; it takes effect during the next runFrame.
    systemServices().postMessage(SystemMessage{MessageFocusLost, {}});
    game->runFrame();
    EXPECT_EQ(e.pauseCount, 1);
    EXPECT_TRUE(e.focusPaused);
    EXPECT_EQ(rec.pauses, 1);
    EXPECT_EQ(rec.ticks, ticksBefore + 1);  // the frame of the loss runs one tick
    for (int i = 0; i < 5; ++i) game->runFrame();
    // No ticks run while the game is paused for focus loss.
    EXPECT_EQ(rec.ticks, ticksBefore + 1);

    systemServices().postMessage(SystemMessage{MessageFocusGained, {}});
    // Several frames with focus back leave the pause in place.
    for (int i = 0; i < 3; ++i) game->runFrame();
    EXPECT_EQ(e.pauseCount, 1) << "regaining focus alone does not resume play";

    // This click ends the focus pause and is not passed on as input to the tick.
    inputSetButton(game->input, ButtonLeft, true);
    inputSetButton(game->input, ButtonLeft, false);
    game->runFrame();
    EXPECT_EQ(e.pauseCount, 0);
    EXPECT_FALSE(e.focusPaused);
    EXPECT_EQ(rec.resumes, 1);
    EXPECT_TRUE(rec.pressesSeenAtTick.empty()) << "the resuming click is consumed";
}

TEST_F(EngineLoopTest, FocusComesBackDuringLoadingWithoutAClick) {
    // At eleven items a frame, 40 items keep loading busy for several frames, so the focus loss
    // lands mid-loading.
    rec.itemsPerPhase2 = 40;
    makeGame();
    game->runFrame();
    MEngine& e = *game->engine();
    systemServices().postMessage(SystemMessage{MessageFocusLost, {}});
    game->runFrame();
    // The phase is noted so the frames without focus can be checked for progress.
    int phase = e.phase;
    EXPECT_EQ(e.pauseCount, 1);
    for (int i = 0; i < 3; ++i) game->runFrame();
    EXPECT_EQ(e.phase, phase) << "loading waits while the window lacks focus";
    systemServices().postMessage(SystemMessage{MessageFocusGained, {}});
    // Unlike the running phase, loading resumes as soon as focus comes back, without a click.
    for (int i = 0; i < 3; ++i) game->runFrame();
    EXPECT_EQ(e.pauseCount, 0);
    EXPECT_FALSE(e.focusPaused);
}

TEST_F(EngineLoopTest, PauseNestsAndOnlyTheOuterStepsAct) {
    makeGame();
    runUntilPlaying();
    MEngine& e = *game->engine();
    e.pause();
    e.pause();
    e.resume();
    // Only the outer pause reaches the module; the inner pause and resume pair does not.
    EXPECT_EQ(rec.pauses, 1);
    EXPECT_EQ(rec.resumes, 0);
    e.resume();
    e.resume();  // never below zero
    EXPECT_EQ(e.pauseCount, 0);
    EXPECT_EQ(rec.resumes, 1);
}

TEST_F(EngineLoopTest, RestartMakesANewEngineWithoutSplashAndKeepsNumberParameters) {
    writeFile(gameDir / "data/_interface/splash/_zor.png", "x");
    makeGame(false);
    game->runFrame();
    EXPECT_GE(game->engine()->phase, 100);
    // Parameter 0 holds a number and parameter 1 holds text, to show that only numbers survive a
    // restart.
    game->parameters[0] = Value::makeNumber(42);
    game->parameters[1] = Value::makeText(atom("gone after restart"));
    MEngine* first = game->engine();
    first->exitRequested = true;
    // With both flags set, the exit becomes a restart rather than a quit.
    first->restartRequested = true;
    game->runFrame();
    // The frame that handles the restart tears down the engine and asset manager; the next frame
    // builds new ones.
    EXPECT_EQ(game->engine(), nullptr);
    EXPECT_EQ(game->assetManager(), nullptr);
    game->runFrame();
    ASSERT_NE(game->engine(), nullptr);
    EXPECT_LT(game->engine()->phase, 100) << "splash screens show only once per process";
    EXPECT_TRUE(game->parameters[0].isNumber());
    EXPECT_EQ(game->parameters[0].number, 42);
    EXPECT_TRUE(game->parameters[1].isEmpty());
    // The new engine starts loading again, but skips the splash phases.
    EXPECT_TRUE(game->assetManager()->loadingMode);
    EXPECT_FALSE(game->quitRequested);

    // Exit alone, without a restart request, ends the game.
    game->engine()->exitRequested = true;
    game->runFrame();
    EXPECT_TRUE(game->quitRequested);
}

TEST_F(EngineLoopTest, PatchesAboveTheBaseVersionAreMountedOnceAndOlderOnesDeleted) {
    // Patches are archives made by zip; without it, skip.
    if (!testing_support::haveProgram("zip")) GTEST_SKIP() << "zip not installed";
    TempDir content;
    // Every patch archive holds this configuration, so a mounted patch changes the title name.
    writeFile(content / "data/game.cfg", "BuildTitleName=Patched\n");
    for (int i = 1; i <= 3; ++i) {
        char name[32];
        snprintf(name, sizeof name, "data_%04d.pak", i);
        auto r = testing_support::runCommand("cd " + testing_support::shellQuote(content.path()) +
                                             " && zip -q -r " + testing_support::shellQuote(userDir / name) +
                                             " data");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    // With a base version of 2 from the fixture's game.cfg, patches 1 and 2 are older and get
    // deleted, and 3 is mounted. 4 does not open as an archive, so the version stays 3.
    writeFile(userDir / "data_0004.pak", "not an archive");
    testing_support::LogCapture log;
    makeGame();
    game->runFrame();
    EXPECT_FALSE(testing_support::fileExists(userDir / "data_0001.pak"));
    EXPECT_FALSE(testing_support::fileExists(userDir / "data_0002.pak"));
    EXPECT_TRUE(testing_support::fileExists(userDir / "data_0003.pak"));
    EXPECT_EQ(log.count("deleted old patch"), 2);
    EXPECT_EQ(game->engine()->gameVersion, 3) << "a patch that does not open raises nothing";
    // Only patch 3 is mounted.
    EXPECT_EQ(resources().mountedCount(), 1u);
    EXPECT_EQ(game->buildConfig->getString("BuildTitleName", ""), "Patched");

    // A restart scans again but mounts nothing twice.
    game->engine()->exitRequested = true;
    game->engine()->restartRequested = true;
    game->runFrame();
    // The first frame tears the engine down and the second builds the new one, which scans the
    // patches again.
    game->runFrame();
    EXPECT_EQ(resources().mountedCount(), 1u);
    EXPECT_EQ(game->engine()->gameVersion, 3);
}

TEST_F(EngineLoopTest, AScriptsBaseVersionNeverDeletesPatches) {
    if (!testing_support::haveProgram("zip")) GTEST_SKIP() << "zip not installed";
    TempDir content;
    writeFile(content / "data/game.cfg", "BuildTitleName=Patched\n");
    // Both patches are above base 2, so both are mounted and the game version becomes the highest,
    // 5.
    for (const char* name : {"data_0003.pak", "data_0005.pak"}) {
        auto r = testing_support::runCommand("cd " + testing_support::shellQuote(content.path()) +
                                             " && zip -q -r " + testing_support::shellQuote(userDir / name) +
                                             " data");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    testing_support::LogCapture log;
    makeGame();
    game->runFrame();
    ASSERT_EQ(game->engine()->gameVersion, 5);
    ASSERT_EQ(resources().mountedCount(), 2u);
    // What `set #BaseGameVersion 9999` then `restart` do.
    game->baseGameVersion = Value::makeNumber(9999);
    // The script's base of 9999 would make both patches older, yet the log shows the scan still
    // uses base 2 from game.cfg and deletes nothing.
    game->engine()->exitRequested = true;
    game->engine()->restartRequested = true;
    game->runFrame();
    game->runFrame();
    EXPECT_TRUE(testing_support::fileExists(userDir / "data_0003.pak"));
    EXPECT_TRUE(testing_support::fileExists(userDir / "data_0005.pak"));
    EXPECT_EQ(log.count("deleted old patch"), 0) << log.all();
    EXPECT_EQ(game->engine()->gameVersion, 5);
    EXPECT_TRUE(log.contains("game version 5 (base 2)")) << log.all();
    EXPECT_EQ(game->baseGameVersion.number, 9999) << "the script's value stays readable";
}

TEST(GameNames, TitleAndFolderNamesFollowTheBuildKeys) {
    struct Case {
        const char* titleName;
        const char* gameName;
        const char* title;
        const char* folder;
    };
    // The title joins the two names with ": " and the folder with " - ". An empty name drops its
    // separator, and when both are empty the result is "Game".
    const Case cases[] = {
        {"A", "B", "A: B", "A - B"},
        {"Title", "Game", "Title: Game", "Title - Game"},
        {"", "", "Game", "Game"},
        {"A", "", "A", "A"},
        {"", "B", "B", "B"},
    };
    for (const Case& c : cases) {
        BuildSettings b;
        b.titleName = c.titleName;
        b.gameName = c.gameName;
        EXPECT_EQ(defaultTitle(b), c.title);
        EXPECT_EQ(userFolderApplicationName(b), c.folder);
    }
    // Path separators and leading dots are removed while an inner dot stays, so "../..\\evil/name"
    // leaves only "evilname".
    EXPECT_EQ(sanitizeFolderName("../..\\evil/name"), "evilname");
    EXPECT_EQ(sanitizeFolderName("...hidden"), "hidden");
    EXPECT_EQ(sanitizeFolderName("Quill.fen"), "Quill.fen");
}

TEST_F(EngineLoopTest, LanguageAndTitleComeFromTheirFiles) {
    writeFile(gameDir / "data/game.cfg", "BuildSupportedLanguages=en,de\nBuildTitleName=T\n");
    // The trailing CR is ignored, so "de" matches a supported language and its suffix selects
    // game_title_de.txt.
    writeFile(gameDir / "data/language.txt", "Language=de\r\n");
    writeFile(gameDir / "data/game_title_de.txt", "Title=Der Titel\n");
    makeGame();
    EXPECT_EQ(game->language, "de");
    EXPECT_EQ(game->languageSuffix, "_de");
    EXPECT_EQ(game->title, "Der Titel");
}

TEST_F(EngineLoopTest, UnsupportedLanguageFallsBackToTheDefaultFiles) {
    writeFile(gameDir / "data/game.cfg", "BuildSupportedLanguages=en,de\nBuildTitleName=T\nBuildGameName=G\n");
    // "DE" is not in "en,de" because the match is case-sensitive, so no language is chosen and the
    // title falls back to "T: G".
    writeFile(gameDir / "data/language.txt", "Language=DE\n");  // case matters
    makeGame();
    EXPECT_EQ(game->language, "");
    EXPECT_EQ(game->languageSuffix, "");
    EXPECT_EQ(game->title, "T: G");
}

}  // namespace

namespace {

// The background releaser drops what assets hold while paused.
TEST_F(EngineLoopTest, PauseDropsLoadedPicturesWhenTheReleaserIsOnAndResumeRestoresThem) {
    // Replaces the fixture's configuration with only the releaser switch turned on.
    writeFile(gameDir / "data/game.cfg", "BuildEnableBackgroundResourceReleaser=1\n");
    writeFile(gameDir / "data/x.cfg", "a=1\n");
    makeGame();
    runUntilPlaying();
    AssetManager* assets = game->assetManager();
    MConfigurationAsset* config = assets->getConfiguration("data/x.cfg", true, true);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->size(), 1u);
    game->engine()->pause();
    // Pausing empties the asset's contents, but the use count stays at 1, so the asset object
    // itself is still held.
    EXPECT_EQ(config->size(), 0u) << "dropped while paused";
    EXPECT_EQ(config->useCount, 1);
    game->engine()->resume();
    // Resuming reloads the dropped contents into the same asset object.
    EXPECT_EQ(config->size(), 1u) << "restored on resume";
}

}  // namespace
