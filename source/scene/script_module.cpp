#include "scene/script_module.h"

#include <memory>
#include <vector>

#include "core/config.h"
#include "core/engine.h"
#include "core/engine_module.h"
#include "core/game.h"
#include "platform/log.h"
#include "scene/scene_registry.h"
#include "script/collector.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/sources.h"

namespace mengine {

namespace {

class ScriptModule : public EngineModule {
public:
    const char* name() const override { return "scripts"; }

    void initialise(MEngine& engine) override {
        Game& game = engine.game();
        buildSceneScripts(scripts, game.buildConfig.get(), &engine, &game);
        // The clocks are published at every tick; link-time init blocks run
        // before the first one and see them at zero.
        if (!engine.tickValue.isNumber()) engine.tickValue = Value::makeNumber(0);
        if (!engine.timeValue.isNumber()) engine.timeValue = Value::makeNumber(0);
        report(LogInfo, "Engine", "%d scenes registered", static_cast<int>(scripts.registry.size()));
    }

    bool loadingStep(MEngine& engine, int phase) override {
        if (phase == kPhaseCompileScripts) {
            size_t cursor = static_cast<size_t>(engine.itemCursor);
            bool done = compileSceneScriptsStep(scripts, cursor, [&engine] {
                ++engine.loadedCount;
                return engine.loadingPaceReached();
            });
            engine.itemCursor = static_cast<int>(cursor);
            return done;
        }
        if (phase == kPhaseLinkScripts) linkSceneScripts(scripts);
        return true;
    }

    void tick(MEngine& engine) override {
        ScriptRuntime& rt = scripts.rt;
        ++rt.ticks;
        ScriptObject* active[] = {rt.global()};
        runScriptTick(rt, active, 1);
        collectorTick(rt);
    }

    bool deliverLogEntry(MEngine& engine, int level, const char* category, const char* message) override {
        ScriptRuntime& rt = scripts.rt;
        ScriptObject* g = rt.global();
        if (!g) return false;
        FunctionRecord* handler = findHandler(rt, g, nm::on_console_message);
        if (!handler) return false;
        ContextGuard guard(rt);
        enterScriptObject(rt, g);
        Value* args = reserveStack(rt, 3);
        if (!args) return false;
        args[0] = Value::makeNumber(level);
        args[1] = Value::makeText(atoms().intern(category ? category : ""));
        args[2] = Value::makeText(atoms().intern(message ? message : ""));
        callFunction(rt, handler, nullptr, args, 3);
        return true;
    }

    SceneScripts scripts;
};

}  // namespace

void buildSceneScripts(SceneScripts& scripts, MConfigurationAsset* build, MEngine* engine, Game* game) {
    ScriptRuntime& rt = scripts.rt;
    SceneRegistry& registry = scripts.registry;
    rt.buildConfig = build;
    if (game) rt.userFolder = game->userFolder;
    registry.build(&rt, build);
    rt.host.owner = &registry;
    rt.host.findScene = [&registry](Atom* name) -> ScriptObject* {
        Scene* s = registry.find(name);
        return s ? s->script : nullptr;
    };
    rt.host.sceneScriptObject = [](const Value& v) -> ScriptObject* {
        return v.kind() == KindScene ? valueObject<Scene>(v)->script : nullptr;
    };
    rt.host.objectName = [](const Value& v) -> Atom* {
        return v.kind() == KindScene ? valueObject<Scene>(v)->name : nullptr;
    };
    bindCommands(rt);
    // Engine variables exist before any script is compiled or run.
    installEngineVariables(rt, engine, game);
}

bool compileSceneScriptsStep(SceneScripts& scripts, size_t& cursor, const std::function<bool()>& countOne) {
    ScriptRuntime& rt = scripts.rt;
    SceneRegistry& registry = scripts.registry;
    if (!scripts.loadingSceneDone) {
        scripts.loadingSceneDone = true;
        if (Scene* loading = registry.loading) {
            compileScene(rt, loading->script, false);
            link(rt, loading->script);
            runInitPass(rt, loading->script);
        }
    }
    while (cursor < registry.size()) {
        Scene& scene = registry.at(cursor++);
        if (&scene == registry.loading) continue;
        compileScene(rt, scene.script, true);
        if (countOne && countOne()) return cursor >= registry.size();
    }
    return true;
}

void linkSceneScripts(SceneScripts& scripts) {
    SceneRegistry& registry = scripts.registry;
    for (size_t i = 0; i < registry.size(); ++i) {
        Scene& scene = registry.at(i);
        if (&scene == registry.loading) continue;
        link(scripts.rt, scene.script);
        runInitPass(scripts.rt, scene.script);
    }
}

void registerScriptModule() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    registerEngineModule([](MEngine&) { return std::make_unique<ScriptModule>(); });
}

SceneScripts* engineSceneScripts(MEngine& engine) {
    auto* m = engine.module<ScriptModule>();
    return m ? &m->scripts : nullptr;
}

}  // namespace mengine
