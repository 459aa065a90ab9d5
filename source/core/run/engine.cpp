/*
 * Drives one run of a game frame by frame. initialise mounts patches, builds the engine modules
 * from the registered factories and loads the splash pictures; frameStep then moves through splash
 * phases, loading phases and play. Elapsed time goes into an accumulator whose whole ticks are
 * run, and each tick, loading step, draw and unclaimed message is passed to the modules in list
 * order; a module can hold a loading phase until it is done. Focus loss and the pause and resume
 * messages share one pause count. Input edges latched by updateInputEdges stay until a tick,
 * splash step or loading step clears them.
 */
#include "core/run/engine.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "core/run/game.h"
#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {

// Registered for system messages for the engine's whole life; the destructor removes the same
// pointer.
MEngine::MEngine(Game& game) : game_(game) { systemServices().addListener(this); }

MEngine::~MEngine() {
    systemServices().removeListener(this);
    releaseSplashImages();  // a restart during the splash screens
    downloads.shutdown();  // their results are dropped, no module sees them
    modules_.clear();  // modules go before the engine state they use
}

// Scans data_0001.pak to data_9999.pak in the user folder in ascending order, so gameVersion ends
// at the highest patch number mounted now or earlier, never below the base. Example: base 3 with
// files 0002 and 0005, neither mounted, deletes 0002, mounts 0005 and gives version 5.
void MEngine::mountPatches() {
    // Which patches are old is the game's own configuration's word, never a
    // value a script wrote into BaseGameVersion.
    const int base = game_.build.baseGameVersion;
    gameVersion = base;
    char name[32];
    for (int i = 1; i <= 9999; ++i) {
        // %.4d pads to four digits, so 7 gives /data_0007.pak.
        snprintf(name, sizeof name, "/data_%.4d.pak", i);
        std::string path = game_.userFolder + name;
        struct stat st {};
        // lstat: a link planted in the per-user folder is neither mounted nor followed.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        auto& mounted = game_.mountedPatches;
        const bool alreadyMounted = std::find(mounted.begin(), mounted.end(), path) != mounted.end();
        // A patch at or below the base is deleted only when this process has not mounted it; one
        // already mounted is kept and counted below.
        if (i <= base && !alreadyMounted) {
            if (::unlink(path.c_str()) == 0)
                report(LogInfo, "Resource", "deleted old patch '%s'", path.c_str());
            else
                report(LogWarning, "Resource", "cannot delete old patch '%s'", path.c_str());
            continue;
        }
        if (alreadyMounted) {
            gameVersion = i;  // mounted by an earlier engine of this process
            continue;
        }
        // A patch that fails to open stays on disk and does not raise the version.
        if (resources().mount(path, true, dataPakPassword()) == ResourceOk) {
            mounted.push_back(path);
            gameVersion = i;
            report(LogInfo, "Resource", "mounted patch '%s'", path.c_str());
        } else {
            report(LogWarning, "Resource", "patch '%s' cannot be opened and is skipped", path.c_str());
        }
    }
}

// mountPatches runs first, so the version it finds is ready when it is published at the end.
void MEngine::initialise() {
    mountPatches();
    game_.loadConfiguration();
    downloads.setLimits(readDownloadLimits(game_.buildConfig.get()));

    // Only numbers survive a restart in the parameters.
    for (Value& p : game_.parameters)
        if (p.kind() != ValueEmpty && p.kind() != ValueNumber) p = Value();

    frameCounter = 1;
    clearInputFlags();
    // Zero when there is no build configuration.
    hotspotSizeIncrement = game_.buildConfig ? game_.buildConfig->getInt("hotspot_size_increment", 0) : 0;

    // Cleared first so that a repeated initialise keeps no older modules. A factory returning null
    // adds nothing, and every module is built before any module's initialise runs.
    modules_.clear();
    for (const auto& factory : engineModuleFactories())
        if (auto m = factory(*this)) modules_.push_back(std::move(m));
    for (auto& m : modules_) m->initialise(*this);

    AssetManager* assets = game_.assetManager();
    for (int k = 0; k < kSplashSlots; ++k) {
        const std::string& path = game_.splashImages[k];
        splashShown[k] = false;
        if (path.empty()) continue;
        // A slot is skipped when its picture is neither a known image asset nor an existing
        // resource.
        if (!(assets && assets->find(AssetImage, path)) && !resources().exists(path)) continue;
        if (!assets) {
            splashShown[k] = true;  // shown black: nothing to load it with
            continue;
        }
        splashTextures[k] = assets->getImage(path, true, true);
        // The slot counts as shown only when its texture was loaded.
        splashShown[k] = splashTextures[k] != nullptr;
    }

    game_.resetPresentTimer();
    // When skipSplashOnce is set it is cleared and the splash phases are entered; otherwise
    // loading starts directly at kPhaseFonts.
    if (game_.skipSplashOnce) {
        game_.skipSplashOnce = false;
        phase = kPhaseSplashFirst;
    } else {
        phase = kPhaseFonts;
    }
    loadedCount = 0;
    splashClock = 0;
    itemCursor = 0;
    loadingModuleCursor_ = 0;
    // Stays on until kPhaseFinishScenes calls finishLoadingMode.
    if (assets) assets->loadingMode = true;

    game_.gameVersion = Value::makeNumber(gameVersion);
    report(LogInfo, "Engine", "game version %d (base %d)", gameVersion, game_.build.baseGameVersion);
}

double MEngine::engineSpeed() const {
    // With no speed variable time runs at real speed; a variable holding anything but a number
    // stops time.
    if (!engineSpeedVariable) return 1.0;
    if (!engineSpeedVariable->isNumber()) return 0.0;
    double speed = engineSpeedVariable->number;
    // A negative, NaN or infinite speed would build a tick debt or overflow
    // the conversions.
    if (!std::isfinite(speed) || speed < 0) return 0.0;
    return std::min(speed, 1000.0);
}

void MEngine::frameStep(uint64_t elapsedMilliseconds) {
    double elapsed = pauseCount != 0 ? 0.0 : static_cast<double>(elapsedMilliseconds);
    double old = timeAccumulator;
    timeAccumulator = old + elapsed * engineSpeed();
    // Ticks owed are the whole ticks the accumulator crosses, so fractions carry over. If old is
    // worth 2.5 ticks and the new total 4.7, floor gives 4 − 2 = 2 ticks and the 0.7 waits. Ticks
    // beyond kMaxTicksPerFrame are never run later, because the accumulator has already moved past
    // them.
    double owed = std::floor(timeAccumulator / kTickMilliseconds) - std::floor(old / kTickMilliseconds);
    ticksThisFrame = static_cast<int>(std::clamp(owed, 0.0, static_cast<double>(kMaxTicksPerFrame)));

    // Splash phases are numbered from kPhaseSplashFirst upward, above every loading and play
    // phase.
    if (phase >= kPhaseSplashFirst) {
        if (pauseCount == 0) splashClock += ticksThisFrame;
        ++frameCounter;
        splashStep();
        for (auto& m : modules_) m->afterStep(*this);
        return;
    }
    if (isLoadingStepPhase(phase)) {
        // Loading advances only while the window has focus, and then one step per frame whatever
        // the elapsed time.
        if (hasFocus) {
            ++frameCounter;
            loadingStep();
        }
        return;
    }
    // kPhaseRunning or kPhaseOneTickPerFrame: ticks of play.
    int ticksRun = 0;
    // Paused while hadFocus is still true: focus was lost and handlePendingFocusChange has not yet
    // caught hadFocus up.
    if (pauseCount > 0 && !hasFocus && hadFocus) {
        // The frame in which a focus loss paused the engine runs one more tick.
        runTick();
        ticksRun = 1;
    } else if (pauseCount == 0) {
        if (phase == kPhaseOneTickPerFrame) {
            runTick();
            ticksRun = 1;
            // In this mode no extra ticks are reported for the frame.
            ticksThisFrame = 0;
        } else {
            for (int i = 0; i < ticksThisFrame; ++i) runTick();
            ticksRun = ticksThisFrame;
        }
    }
    // Once play has started, playTicks grows by the ticks run, or by one for each paused frame
    // that ran none.
    if (started) game_.playTicks += ticksRun > 0 ? ticksRun : (pauseCount > 0 ? 1 : 0);
}

void MEngine::runTick() {
    using namespace std::chrono;
    // epochTime is whole seconds plus the millisecond remainder as a fraction: 5 s and 250 ms give
    // 5.25.
    auto now = system_clock::now().time_since_epoch();
    double seconds = static_cast<double>(duration_cast<std::chrono::seconds>(now).count());
    double millis = static_cast<double>(duration_cast<milliseconds>(now).count() % 1000);
    epochTime = Value::makeNumber(seconds + millis * 0.001);
    // A tick run while paused, such as the one on focus loss, still reaches the modules but
    // advances neither tickCount nor the time values.
    if (pauseCount == 0) {
        ++tickCount;
        tickValue = Value::makeNumber(static_cast<double>(tickCount));
        // Each tick counts as 0.01 in timeValue.
        timeValue = Value::makeNumber(static_cast<double>(tickCount) * 0.01);
    }
    for (auto& m : modules_) m->tick(*this);
    ++frameCounter;
    for (auto& m : modules_) m->afterStep(*this);
    // Edges are consumed here, so a second tick in the same frame sees no presses.
    clearEdges();
}

void MEngine::splashStep() {
    // Focus pause while a splash shows.
    if (!focusPaused && !game_.windowHasInputFocus()) {
        focusPaused = true;
        pause();
    } else if (focusPaused && buttonPressed[ButtonLeft]) {
        buttonPressed[ButtonLeft] = 0;
        focusPaused = false;
        resume();
    }

    // Empty slots are passed at once.
    while (isSplashPhase(phase) && !splashShown[phase - kPhaseSplashFirst]) {
        ++phase;
        splashClock = 0;
    }
    // After the last slot, loading starts at kPhaseFonts.
    if (phase > kPhaseSplashLast) {
        enterPhase(kPhaseFonts);
        clearEdges();
        return;
    }

    const int total = splashTotalTicks();
    const int fade = splashFadeTicks();
    // Only a click during the hold skips. With total 100 and fade 20, a click at clock 30 sets the
    // clock to 80, which starts the fade-out.
    if (pauseCount == 0 && buttonPressed[ButtonLeft] && splashClock >= fade && splashClock < total - fade) {
        splashClock = total - fade;  // a click skips the hold
    }
    // The next slot's emptiness is checked at the start of the next step.
    if (splashClock >= total) {
        splashClock = 0;
        ++phase;
        if (phase > kPhaseSplashLast) enterPhase(kPhaseFonts);
    }
    clearEdges();
}

bool MEngine::splashFading() const {
    if (!isSplashPhase(phase)) return false;
    const int fade = splashFadeTicks();
    // True during the fade-in and fade-out ticks of the current slot.
    return splashClock < fade || splashClock >= splashTotalTicks() - fade;
}

int MEngine::splashTotalTicks() const {
    // A total below one tick would never be seen; it still shows one tick.
    return std::max(1, secondsToTicks(game_.splashTime));
}

int MEngine::splashFadeTicks() const {
    // Clamped to the total: with a total of 10 and a fade worth 20 the fade is 10 ticks, so
    // fade-in and fade-out each cover the whole slot.
    return std::clamp(secondsToTicks(game_.splashFadeTime), 0, splashTotalTicks());
}

void MEngine::releaseSplashImages() {
    AssetManager* assets = game_.assetManager();
    // Each pointer is cleared even without an asset manager, so later calls from the destructor or
    // from kPhaseFonts release nothing twice.
    for (MImageAsset*& texture : splashTextures) {
        if (texture && assets) assets->release(texture);
        texture = nullptr;
    }
}

void MEngine::drawSplash() {
    const int slot = phase - kPhaseSplashFirst;
    if (slot < 0 || slot >= kSplashSlots) return;
    Renderer& renderer = game_.renderer;
    const float w = gameScreenWidth;
    const float h = gameScreenHeight;

    // The picture stretched over the whole game screen (an atlas region
    // through its page).
    if (const MImageAsset* image = splashTextures[slot]) {
        // An atlas region is drawn through its page's texture with texture coordinates for the
        // region: x 64 and width 128 on a 256-wide page give u from 0.25 to 0.75.
        const MImageAsset* page = image->atlasPage ? image->atlasPage : image;
        SDL_Texture* texture = page->image.texture;
        if (texture) {
            float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
            if (image->atlasPage && page->image.width > 0 && page->image.height > 0) {
                const float pw = static_cast<float>(page->image.width);
                const float ph = static_cast<float>(page->image.height);
                u0 = static_cast<float>(image->regionX) / pw;
                v0 = static_cast<float>(image->regionY) / ph;
                u1 = static_cast<float>(image->regionX + image->regionWidth) / pw;
                v1 = static_cast<float>(image->regionY + image->regionHeight) / ph;
            }
            const float positions[8] = {0, 0, w, 0, w, h, 0, h};
            const float texCoords[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
            rendererDrawQuad(renderer, texture, positions, texCoords, SDL_Color{255, 255, 255, 255}, BlendAlpha);
        }
    }

    // Black layers fade the picture in and out.
    const int total = splashTotalTicks();
    const int fade = splashFadeTicks();
    // With no fade no black layer is drawn and the picture cuts in and out.
    if (fade <= 0) return;
    auto blackLayer = [&](double opacity) {
        opacity = std::clamp(opacity, 0.0, 1.0);
        if (opacity <= 0) return;
        const auto alpha = static_cast<Uint8>(roundToInt(opacity * 255.0));
        rendererFillRect(renderer, 0, 0, w, h, SDL_Color{0, 0, 0, alpha});
    };
    // The fade-in layer goes from opaque at clock 0 to clear at fade; fade 20 and clock 5 give
    // opacity 0.75, alpha 191.
    if (splashClock < fade) blackLayer(1.0 - static_cast<double>(splashClock) / fade);
    // The fade-out layer goes from clear at total − fade towards opaque; total 100, fade 20 and
    // clock 90 give 0.5.
    if (splashClock >= total - fade) blackLayer(static_cast<double>(splashClock - (total - fade)) / fade);
}

void MEngine::enterPhase(int newPhase) {
    phase = newPhase;
    // Both cursors restart so the new phase begins with its first module and item.
    itemCursor = 0;
    loadingModuleCursor_ = 0;
}

void MEngine::loadingStep() {
    loadedAtStepStart = loadedCount;
    // Splash textures are released while kPhaseFonts steps; later calls find null pointers.
    if (phase == kPhaseFonts) releaseSplashImages();
    if (phase == kPhaseWaitForClick) {
        // The click is consumed, then play starts in one-tick-per-frame mode.
        if (buttonPressed[ButtonLeft]) {
            buttonPressed[ButtonLeft] = 0;
            enterPhase(kPhaseOneTickPerFrame);
        }
        clearEdges();
        return;
    }
    while (loadingModuleCursor_ < modules_.size()) {
        // A module returning false holds the phase; the cursor makes the next frame resume with
        // that module, so earlier modules are not called again for this phase.
        if (!modules_[loadingModuleCursor_]->loadingStep(*this, static_cast<LoadingPhase>(phase))) {
            clearEdges();
            return;
        }
        ++loadingModuleCursor_;
        itemCursor = 0;
    }
    // Unless a case below changes it, phases advance in numeric order.
    int next = phase + 1;
    AssetManager* assets = game_.assetManager();
    switch (phase) {
        case kPhaseFinishScenes:
            if (assets) assets->finishLoadingMode();
            break;
        case kPhaseLoadAssets:
            // The assets the scenes marked, at most 11 a frame.
            if (assets && !assets->loadPendingStep(loadedCount)) {
                clearEdges();
                return;
            }
            break;
        case kPhaseStartPlay:
            // Set before deliverLogMessages, which does nothing until started is true.
            started = true;
            initializing = Value::makeNumber(0);
            report(LogInfo, "Engine", "loading finished");
            if (game_.fullscreenForcedAtStartUp) {
                // Told once per process: the window did not fit the desktop.
                game_.fullscreenForcedAtStartUp = false;
                if (game_.forcedFullscreenHandler) game_.forcedFullscreenHandler();
            }
            deliverLogMessages();
            // A click is awaited only when the build asks for it and loadingSceneHasContinue is
            // set.
            next = game_.build.clickAfterLoading && loadingSceneHasContinue ? kPhaseWaitForClick
                                                                              : kPhaseOneTickPerFrame;
            break;
        default:
            break;
    }
    enterPhase(next);
    clearEdges();
}

void MEngine::deliverLogMessages() {
    if (!started) return;
    // The callback's result tells logDeliver whether a module took the entry; the first module
    // returning true ends the search.
    logDeliver([this](const LogEntry& entry) {
        for (auto& m : modules_)
            if (m->deliverLogEntry(*this, entry.level, entry.category.c_str(), entry.message.c_str()))
                return true;
        return false;
    });
}

void MEngine::draw() {
    // The loading screen stays black until the scene layer draws it.
    if (isSplashPhase(phase)) drawSplash();
    for (auto& m : modules_) m->draw(*this);
}

void MEngine::pause() {
    // Only the step from 0 to 1 acts; nested pauses only count.
    if (++pauseCount != 1) return;
    report(LogInfo, "Engine", "paused%s", focusPaused ? " (the window lost focus)" : "");
    for (auto& m : modules_) m->pause(*this);
    AssetManager* assets = game_.assetManager();
    // The background release here is undone by backgroundRestore in resume.
    if (assets && game_.build.enableBackgroundResourceReleaser) assets->backgroundRelease();
    clearInputFlags();
    game_.resetPresentTimer();
}

void MEngine::resume() {
    // A resume without a matching pause is ignored, so the count never goes negative.
    if (pauseCount == 0) return;
    if (--pauseCount != 0) return;
    // Cleared so that a later focus loss pauses again.
    focusPaused = false;
    report(LogInfo, "Engine", "resumed");
    for (auto& m : modules_) m->resume(*this);
    AssetManager* assets = game_.assetManager();
    if (assets && game_.build.enableBackgroundResourceReleaser) assets->backgroundRestore();
    clearInputFlags();
    game_.resetPresentTimer();
}

void MEngine::clearEdges() {
    // Only the one-step pressed and released flags; clearInputFlags also clears the held state.
    std::fill(std::begin(keyPressed), std::end(keyPressed), 0);
    std::fill(std::begin(keyReleased), std::end(keyReleased), 0);
    std::fill(std::begin(buttonPressed), std::end(buttonPressed), 0);
    std::fill(std::begin(buttonReleased), std::end(buttonReleased), 0);
}

void MEngine::clearInputFlags() {
    clearEdges();
    std::fill(std::begin(keyHeld), std::end(keyHeld), 0);
    std::fill(std::begin(buttonHeld), std::end(buttonHeld), 0);
}

void MEngine::updateInputEdges(Input& input) {
    auto edges = [](int count, const uint8_t* current, uint8_t* previous, uint8_t* downSeen,
                    uint8_t* upSeen, uint8_t* pressed, uint8_t* released, uint8_t* held) {
        for (int k = 0; k < count; ++k) {
            bool now = current[k] != 0;
            bool was = previous[k] != 0;
            // Latched presses stay until a tick, splash step or loading step
            // consumes them, so a press and release between two ticks are
            // both seen.
            if ((now && !was) || downSeen[k]) pressed[k] = 1;
            if ((!now && was) || upSeen[k]) released[k] = 1;
            held[k] = now ? 1 : 0;
            previous[k] = current[k];
            // The latches are reset once they have been turned into edges.
            downSeen[k] = upSeen[k] = 0;
        }
    };
    // The current state is copied into the game before edges are computed against the previous
    // state kept there.
    std::copy(std::begin(input.keys), std::end(input.keys), game_.keyCurrent);
    std::copy(std::begin(input.buttons), std::end(input.buttons), game_.buttonCurrent);
    edges(kKeyCount, game_.keyCurrent, game_.keyPrevious, input.keyDownSeen, input.keyUpSeen, keyPressed,
          keyReleased, keyHeld);
    edges(kButtonCount, game_.buttonCurrent, game_.buttonPrevious, input.buttonDownSeen, input.buttonUpSeen,
          buttonPressed, buttonReleased, buttonHeld);
    pointerX = input.pointerX;
    pointerY = input.pointerY;
}

void MEngine::tryFocusResume() {
    // Resumes only when a focus pause is pending and focus is back both by message and by the
    // window's own state.
    if (!focusPaused || !hasFocus || !hadFocus || !game_.windowHasInputFocus()) return;
    // During loading the return of focus alone resumes; in splash and play the first left click is
    // needed.
    if (isLoadingPhase(phase)) {
        resume();
        focusPaused = false;
    } else if (buttonPressed[ButtonLeft]) {
        buttonPressed[ButtonLeft] = 0;  // the first click only resumes
        resume();
        focusPaused = false;
    }
}

void MEngine::handlePendingFocusChange() {
    // Applies a change recorded by onSystemMessage once. hadFocus then catches up, which ends
    // frameStep's extra tick for a focus loss.
    if (!focusChanged) return;
    if (hasFocus != hadFocus) {
        if (hasFocus) {
            clearInputFlags();
            game_.resetPresentTimer();
            tryFocusResume();
        } else if (!focusPaused) {
            focusPaused = true;
            pause();
        }
    }
    hadFocus = hasFocus;
    focusChanged = false;
}

bool MEngine::onSystemMessage(SystemMessage& message) {
    switch (message.kind) {
        case MessageFocusLost:
            if (focusChanged) return false;  // offered again next frame
            // The pause happens at once on the message; only the bookkeeping of hadFocus waits for
            // handlePendingFocusChange.
            if (hasFocus) {
                focusChanged = true;
                hasFocus = false;
                if (!focusPaused) {
                    focusPaused = true;
                    pause();
                }
            }
            return true;
        case MessageFocusGained:
            if (focusChanged) return false;
            if (!hasFocus) {
                hasFocus = true;
                focusChanged = true;
                // On regain, the display mode is reapplied and input dropped; resuming is left to
                // tryFocusResume.
                game_.reapplyDisplayMode();
                clearInputFlags();
                game_.resetPresentTimer();
            }
            return true;
        case MessagePause:
            pause();
            return true;
        case MessageResume:
            resume();
            return true;
        default:
            break;
    }
    // Focus, pause and resume messages are handled above; other messages reach the modules only
    // after loading has finished, and the first module to take one ends the search.
    if (!started) return false;
    for (auto& m : modules_)
        if (m->onMessage(*this, message)) return true;
    return false;
}

}  // namespace mengine
