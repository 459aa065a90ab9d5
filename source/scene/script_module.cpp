#include "scene/script_module.h"

#include <memory>
#include <vector>

#include "core/asset_manager.h"
#include "core/build_settings.h"
#include "core/config.h"
#include "core/engine.h"
#include "core/engine_module.h"
#include "core/font.h"
#include "core/game.h"
#include "core/localization.h"
#include "platform/log.h"
#include "scene/animation.h"
#include "scene/atlas_lists.h"
#include "scene/element_model.h"
#include "scene/hit_test.h"
#include "scene/scene_camera.h"
#include "scene/scene_description.h"
#include "scene/scene_draw.h"
#include "scene/scene_loading.h"
#include "scene/scene_prepare.h"
#include "scene/scene_registry.h"
#include "scene/scene_update.h"
#include "scene/task_update.h"
#include "scene/text_commands.h"
#include "scene/font_text.h"
#include "script/collector.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/localization_link.h"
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

        SceneRegistry& registry = scripts.registry;
        // The loading bar's full length: eight units a scene.
        engine.loadTotal = 8 * static_cast<int>(registry.size());
        registry.updateHooks.pointer = [&engine](float& x, float& y) {
            x = static_cast<float>(engine.pointerX);
            y = static_cast<float>(engine.pointerY);
        };
        buildCharacterTable(characters);
        if (AssetManager* assets = game.assetManager())
            readAtlasLists(registry, *assets, game.build.atlasTexturesExt);
        if (game.buildConfig) {
            localization.load(localizationPath(game.languageSuffix), localizationSettings(*game.buildConfig));
            linkLocalization(scripts.rt, &localization, localizationReplaceChar(*game.buildConfig));
        }
        scripts.rt.host.roots.push_back([this](Collector&) { localization.markAtoms(atoms()); });
        setUpDrawer(game);
        registry.drawer = &drawer;
        prepareSystemScenes(registry);
        engine.loadingSceneHasContinue = registry.loading && findSceneElement(*registry.loading, "loading_continue");
    }

    bool loadingStep(MEngine& engine, int phase) override {
        SceneRegistry& registry = scripts.registry;
        auto countOne = [&engine] {
            ++engine.loadedCount;
            return engine.loadingPaceReached();
        };
        size_t cursor = static_cast<size_t>(engine.itemCursor);
        bool done = true;
        switch (phase) {
            case 1:
                loadFonts(fonts, engine.game().assetManager(), engine.game().build.fontsTexturesExt);
                break;
            case 2:
                done = prepareScenesStep(registry, cursor, countOne);
                if (done) dropSceneDescriptions();
                break;
            case 3:
                done = readyScenesStep(registry, cursor, countOne);
                break;
            case kPhaseCompileScripts:
                done = compileSceneScriptsStep(scripts, cursor, countOne);
                break;
            case kPhaseLinkScripts:
                linkSceneScripts(scripts);
                break;
            case 7:
                // The first scene's pictures are marked now and loaded with
                // the other assets in the next phase.
                playScene = startScene(registry);
                if (playScene) activateScene(registry, *playScene, false);
                break;
            case 10:
                // What the scenes look like before play changes them.
                snapshotLoadedState(registry);
                break;
            default:
                break;
        }
        engine.itemCursor = static_cast<int>(cursor);
        return done;
    }

    void tick(MEngine& engine) override {
        ScriptRuntime& rt = scripts.rt;
        SceneRegistry& registry = scripts.registry;
        if (engine.phase == kPhaseOneTickPerFrame) {
            // Play has begun: the loading screen is done with.
            engine.phase = kPhaseRunning;
            if (registry.loading) deactivateScene(registry, *registry.loading);
        }
        ++rt.ticks;
        animationLayer(registry).waitList.clear();
        ScriptObject* active[] = {rt.global()};
        runScriptTick(rt, active, 1);
        if (playScene) {
            playScene->updateRequested = true;
            updateScene(registry, *playScene, true);
        }
        collectorTick(rt);
    }

    void draw(MEngine& engine) override {
        SceneRegistry& registry = scripts.registry;
        if (!drawer.renderer) return;
        if (engine.phase >= 1 && engine.phase <= 98) {
            Scene* loading = registry.loading;
            if (!loading || !loading->ready) return;
            const double progress =
                engine.loadTotal > 0 ? static_cast<double>(engine.loadedCount) / engine.loadTotal : 0.0;
            placeLoadingScreen(registry, *loading, engine.phase, progress, engine.game().build.clickAfterLoading);
            loading->updateRequested = true;
            updateScene(registry, *loading, true);
            setSceneAlphaAndBlackness(registry, *loading, 1, 0);
            drawScene(drawer, registry, *loading);
            return;
        }
        if ((engine.phase == kPhaseRunning || engine.phase == kPhaseOneTickPerFrame) && playScene) {
            setSceneAlphaAndBlackness(registry, *playScene, 1, 0);
            drawScene(drawer, registry, *playScene);
        }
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

    // Element texts through the fonts; glyphs go to the renderer.
    void setUpDrawer(Game& game) {
        drawer.renderer = &game.renderer;
        drawer.settings.fontScaling = game.build.fontScaling;
        drawer.settings.globalFontScaling = static_cast<float>(game.build.globalFontScaling);
        drawer.settings.mergeTextKeyAndText = game.build.mergeTextKeyAndText;
        drawer.localization = &localization;
        useFontsForText(drawer, fonts);
    }

    SceneScripts scripts;
    LocalizationTable localization;
    FontTable fonts;
    CharacterTable characters;
    SceneDrawer drawer;
    Scene* playScene = nullptr;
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
    if (build) {
        BuildSettings settings = readBuildSettings(*build);
        registry.screenWidth = static_cast<float>(settings.screenWidth);
        registry.screenHeight = static_cast<float>(settings.screenHeight);
        registry.hotspotSizeIncrement = build->getInt("hotspot_size_increment", 0);
    }
    if (game) registry.languageSuffix = game->languageSuffix;
    // Last: the element model replaces command entries and host hooks.
    installElementModel(registry, rt);
    scripts.taskUpdate = &installTaskUpdate(registry, rt);
    installAnimations(registry, rt);
    installHitCommands(rt);
    installTextCommands(rt);
}

bool compileSceneScriptsStep(SceneScripts& scripts, size_t& cursor, const std::function<bool()>& countOne) {
    ScriptRuntime& rt = scripts.rt;
    SceneRegistry& registry = scripts.registry;
    if (!scripts.loadingSceneDone) {
        scripts.loadingSceneDone = true;
        if (Scene* loading = registry.loading) {
            compileScene(rt, loading->script, false);
            attachCameraFunctions(rt, *loading->script);
            link(rt, loading->script);
            runInitPass(rt, loading->script);
        }
    }
    while (cursor < registry.size()) {
        Scene& scene = registry.at(cursor++);
        if (&scene == registry.loading) continue;
        compileScene(rt, scene.script, true);
        attachCameraFunctions(rt, *scene.script);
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
