// The phases of one engine run, held in MEngine::phase. The numbers are
// fixed: logs, tests and game data see them, and the splash phases are
// counted (phase kPhaseSplashFirst + k shows splash slot k).
//
// | phase   | what happens                                              | who acts            |
// |---------|-----------------------------------------------------------|---------------------|
// | 100-109 | splash slot (phase - 100) fades in, holds, fades out; a   | run (engine)        |
// |         | click skips the hold; empty slots pass at once; after 109 |                     |
// |         | loading starts at 1                                       |                     |
// | 1       | splash pictures released; fonts loaded                   | run; game           |
// | 2       | scene element trees built, paced; descriptions dropped,   | game (scene work)   |
// |         | inventories created                                       |                     |
// | 3       | scenes made ready (images, variables, anchors), paced     | game (scene work)   |
// | 4       | device, guide and parameter set-up (nothing to do yet)    | -                   |
// | 5       | scene scripts compiled, paced                             | game (script work)  |
// | 6       | scene scripts linked; service functions found             | game (script work)  |
// | 7       | first and interface scenes activated, their assets        | game; assets        |
// |         | marked; loading mode left                                 |                     |
// | 8       | marked assets loaded, paced                               | assets              |
// | 9       | profile list read (nothing to do yet)                     | -                   |
// | 10      | start scene entered, scripts started, engine started,     | game; run           |
// |         | queued log messages delivered; next 11 or 99              |                     |
// | 11      | loading screen waits for a left click, then 99            | run                 |
// | 99      | play, one tick per frame, until the game flow sets 0      | run; game ends it   |
// | 0       | play, as many ticks as the elapsed time owes              | run; game           |
//
// Phases 1 to 98 run a loading step per frame (only while the window has
// focus) and draw the loading screen; 99 and 0 run ticks and draw the
// scenes. Phase 99 still counts as loading for focus handling (regaining
// focus resumes without a click) and for the pointer, which stays hidden.
#pragma once

namespace mengine {

enum LoadingPhase : int {
    kPhaseRunning = 0,
    kPhaseFonts = 1,
    kPhaseBuildScenes = 2,
    kPhaseReadyScenes = 3,
    kPhaseGameSetUp = 4,
    kPhaseCompileScripts = 5,
    kPhaseLinkScripts = 6,
    kPhaseFinishScenes = 7,
    kPhaseLoadAssets = 8,
    kPhaseProfiles = 9,
    kPhaseStartPlay = 10,
    kPhaseWaitForClick = 11,
    kPhaseOneTickPerFrame = 99,
    kPhaseSplashFirst = 100,
    kPhaseSplashLast = 109,
};

// The engine runs a loading step this frame (1..98; 99 already plays).
constexpr bool isLoadingStepPhase(int phase) { return phase >= kPhaseFonts && phase < kPhaseOneTickPerFrame; }
// Loading in the wider sense: the loading steps and the one-tick-per-frame
// phase that follows them (1..99).
constexpr bool isLoadingPhase(int phase) { return phase >= kPhaseFonts && phase <= kPhaseOneTickPerFrame; }
constexpr bool isSplashPhase(int phase) { return phase >= kPhaseSplashFirst && phase <= kPhaseSplashLast; }
// The phases that run ticks of play and draw the scenes.
constexpr bool isPlayPhase(int phase) { return phase == kPhaseRunning || phase == kPhaseOneTickPerFrame; }

}  // namespace mengine
