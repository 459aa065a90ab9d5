// The seams through which higher layers plug into an engine run. Each layer
// registers a factory once at start-up; every new MEngine makes one module
// per factory, in registration order, and calls them at its fixed points.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/run/loading_phase.h"

namespace mengine {

class MEngine;
struct SystemMessage;

class EngineModule {
public:
    virtual ~EngineModule() = default;
    virtual const char* name() const = 0;

    // Engine creation, after the configuration is reloaded.
    virtual void initialise(MEngine& engine) {}
    // The module's share of a loading phase (kPhaseFonts..kPhaseStartPlay;
    // the engine waits for the click alone; loading_phase.h says who does
    // what). Returns true when its work in this phase is done; false to be
    // called again next frame (paced work counts its items in
    // MEngine::loadedCount and stops when MEngine::loadingPaceReached() says
    // so).
    virtual bool loadingStep(MEngine& engine, LoadingPhase phase) { return true; }
    // One logic tick of 10 ms, after the clocks are published.
    virtual void tick(MEngine& engine) {}
    // After every splash step and every tick.
    virtual void afterStep(MEngine& engine) {}
    // Drawing of the frame (splash, loading screen, scenes).
    virtual void draw(MEngine& engine) {}
    // The step from running to paused and back.
    virtual void pause(MEngine& engine) {}
    virtual void resume(MEngine& engine) {}
    // System messages other than focus, pause and resume. True consumes.
    virtual bool onMessage(MEngine& engine, SystemMessage& message) { return false; }
    // Delivers one log entry to the scripts; false when there is no handler.
    virtual bool deliverLogEntry(MEngine& engine, int level, const char* category,
                                 const char* message) { return false; }
};

using EngineModuleFactory = std::function<std::unique_ptr<EngineModule>(MEngine&)>;

void registerEngineModule(EngineModuleFactory factory);
const std::vector<EngineModuleFactory>& engineModuleFactories();
void clearEngineModules();  // tests

}  // namespace mengine
