/*
 * The game's engine module. It builds the scene scripts and the gameplay services in initialise,
 * walks the loading phases through loadingStep, and then, on each tick, copies the engine's input
 * into the services and runs the flow's tick. It draws the loading screen or the play scenes with
 * the fade, console, pointer and tooltip. Pause, resume, platform messages and log entries are
 * forwarded to the scripts. Quit and the script command restart both go through stop, which writes
 * pending saves once and asks the engine to exit or restart. Other code reaches the module's
 * scripts and flow through engineSceneScripts and engineGameFlow.
 */
#include "game/game_module.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <SDL.h>

#include "core/assets/asset_manager.h"
#include "core/assets/config.h"
#include "core/run/engine.h"
#include "core/run/engine_module.h"
#include "core/text/font.h"
#include "core/run/game.h"
#include "core/text/localization.h"
#include "core/base/numbers.h"
#include "core/display/renderer.h"
#include "core/display/input.h"
#include "core/sound/mixer.h"
#include "game/game_flow.h"
#include "game/game_services.h"
#include "game/platform_notifications.h"
#include "game/save_profile_state.h"
#include "game/strategy_guide.h"
#include "platform/log.h"
#include "scene/animation.h"
#include "scene/atlas_lists.h"
#include "scene/element_commands.h"
#include "scene/font_text.h"
#include "scene/scene_camera.h"
#include "scene/scene_description.h"
#include "scene/scene_draw.h"
#include "scene/scene_loading.h"
#include "scene/scene_prepare.h"
#include "scene/scene_update.h"
#include "scene/script_module.h"
#include "scene/task_update.h"
#include "script/collector.h"
#include "script/commands.h"
#include "script/localization_link.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/runtime.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// The name of a scene operand (a scene or a text), or empty.
std::string sceneNameOf(SceneRegistry& registry, const Value& v) {
    // A scene gives its name atom and a text gives itself, so restart accepts either. A scene
    // without a name, or any other kind of value, yields an empty string.
    if (v.kind() == KindScene) {
        Scene* s = valueObject<Scene>(v);
        return s && s->name ? std::string(s->name->view()) : std::string();
    }
    if (v.isText()) return std::string(v.atom->view());
    return {};
}

// Both an engine module and the command context that restart is bound to. flow is a reference into
// services, so it must stay declared after services.
class GameModule : public EngineModule, public CommandContext {
public:
    const char* name() const override { return "game"; }
    ~GameModule() override {
        // The forced-fullscreen handler set in initialise captures this, so it is cleared before
        // the module goes away.
        if (engine) engine->game().forcedFullscreenHandler = nullptr;
        stopAllSounds(services.sound);
    }

    void initialise(MEngine& engine) override {
        this->engine = &engine;
        Game& game = engine.game();
        // The particle layer fills the drawer's hooks while the scripts are built.
        scripts.registry.drawer = &drawer;
        buildSceneScripts(scripts, game.buildConfig.get(), &engine, &game);
        // The clocks are published at every tick; link-time init blocks run
        // before the first one and see them at zero.
        if (!engine.tickValue.isNumber()) engine.tickValue = Value::makeNumber(0);
        if (!engine.timeValue.isNumber()) engine.timeValue = Value::makeNumber(0);
        report(LogInfo, "Engine", "%d scenes registered", static_cast<int>(scripts.registry.size()));
        // A game of the interface scene alone plays nothing: a check fails.
        if (game.options().checkOnly && scripts.registry.size() <= 1)
            report(LogError, "Engine", "--check: no scene besides the interface scene is registered (data/scenes.cfg)");

        SceneRegistry& registry = scripts.registry;
        readStrategyGuide(registry, scripts.rt, game.languageSuffix);
        // The loading bar's full length: eight units a scene.
        engine.loadTotal = 8 * static_cast<int>(registry.size());
        // Reads the engine's pointer at each call rather than copying it once, so scene updates
        // see the current position.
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
        // A collector root, so the localization table's interned atoms are marked together with
        // the script roots.
        scripts.rt.host.roots.push_back([this](Collector&) { localization.markAtoms(atoms()); });
        setUpDrawer(game);
        registry.drawer = &drawer;
        prepareSystemScenes(registry);
        // True only when a loading scene exists and has an element named loading_continue.
        engine.loadingSceneHasContinue = registry.loading && findSceneElement(*registry.loading, "loading_continue");

        services.localization = &localization;
        installGameServices(services, scripts, game.buildConfig.get());
        // Headless runs wait for each due video frame, so they stay deterministic.
        installVideo(services.video, registry, game.buildConfig.get(), &localization, game.options().headless);
        // The player's volumes act on every sound.
        services.sound.optionVolumes[CategoryMusic] = &game.musicVolumeOption;
        services.sound.optionVolumes[CategoryAmbient] = &game.ambientVolumeOption;
        services.sound.optionVolumes[CategorySound] = &game.soundVolumeOption;
        services.sound.optionVolumes[CategoryVoice] = &game.voiceVolumeOption;
        services.downloads.manager = &engine.downloads;
        services.downloads.userFolder = game.userFolder;
        services.downloads.saveExtensions = {game.build.profilesListExt, game.build.savegameExt};
        // Acts only in the single-step loading phase; in any other phase the call does nothing.
        flow.hooks.engine.endLoadingPhase = [this] {
            if (this->engine->phase != kPhaseOneTickPerFrame) return;
            this->engine->phase = kPhaseRunning;
            if (scripts.registry.loading) deactivateScene(scripts.registry, *scripts.registry.loading);
        };
        flow.hooks.engine.resetFrameTimer = [&game] { game.resetPresentTimer(); };
        // Full screen forced on (a window too large for the desktop) is told
        // to the scripts.
        game.forcedFullscreenHandler = [this] { callRootFunction(scripts.rt, nm::on_forced_fullscreen_mode); };
        // Script quit and restart end in stop; restart tells which of the two was asked for.
        scripts.rt.host.quit = [this](ScriptRuntime&, bool restart) { stop(restart); };
        // Replaces the plain restart with one bound to this module, so it can record the target
        // scene before quitting.
        replaceCommand(scripts.rt, "restart", bindState<cmdRestart>(*this));
    }

    // Returns whether the phase is finished. Single-call phases finish at once. Stepped phases
    // keep their position in engine.itemCursor between calls. countOne adds one to loadedCount and
    // reports when the step should yield for this frame.
    bool loadingStep(MEngine& engine, LoadingPhase phase) override {
        SceneRegistry& registry = scripts.registry;
        auto countOne = [&engine] {
            ++engine.loadedCount;
            return engine.loadingPaceReached();
        };
        size_t cursor = static_cast<size_t>(engine.itemCursor);
        bool done = true;
        switch (phase) {
            case kPhaseFonts:
                loadFonts(fonts, engine.game().assetManager(), engine.game().build.fontsTexturesExt);
                break;
            case kPhaseBuildScenes:
                done = prepareScenesStep(registry, cursor, countOne);
                if (done) {
                    // Only once every scene is built are the descriptions dropped and the game
                    // items created.
                    dropSceneDescriptions();
                    createGameItems(services, scripts);
                }
                break;
            case kPhaseReadyScenes:
                done = readyScenesStep(registry, cursor, countOne);
                break;
            case kPhaseCompileScripts:
                done = compileSceneScriptsStep(scripts, cursor, countOne);
                break;
            case kPhaseLinkScripts:
                linkSceneScripts(scripts);
                findServiceFunctions(services);
                storePendingSubtitles(services.video, scripts.rt);
                break;
            case kPhaseFinishScenes:
                // The first scene's pictures are marked now and loaded with
                // the other assets in the next phase.
                if (Scene* first = firstScene(engine.game())) activateScene(registry, *first, false);
                // The interface scenes are up for the whole run.
                for (size_t i = 0; i < registry.size(); ++i) {
                    Scene& scene = registry.at(i);
                    // The loading scene is excluded here; endLoadingPhase deactivates it later.
                    if (scene.system && &scene != registry.loading) activateScene(registry, scene, false);
                }
                loadServiceImages(services, scripts, &fonts);
                break;
            case kPhaseProfiles:
                readProfileListAtStart(services.profiles);
                break;
            case kPhaseStartPlay:
                startGame(engine);
                break;
            default:
                break;
        }
        // Written back for every phase; single-call phases leave it unchanged.
        engine.itemCursor = static_cast<int>(cursor);
        return done;
    }

    void tick(MEngine& engine) override {
        // The key index is looked up once. The range check below keeps keyPressed from being read
        // out of bounds, and index 0 counts as no key.
        static const int escape = keyIndexOfScancode(SDL_SCANCODE_ESCAPE);
        ServicesInput& in = services.input;
        in.pointerX = static_cast<float>(engine.pointerX);
        in.pointerY = static_cast<float>(engine.pointerY);
        in.buttonPressed = engine.buttonPressed;
        in.buttonReleased = engine.buttonReleased;
        in.buttonHeld = engine.buttonHeld;
        in.escapePressed = escape > 0 && escape < kKeyCount && engine.keyPressed[escape];
        // The input is copied before runGameTick, so this tick's pointer, buttons and escape are
        // what the flow's steps read.
        in.engineSpeed = engine.engineSpeed();
        deliverDownloads(services.downloads, engine.frameCounter);
        runGameTick(flow, engine.pauseCount > 0, stopping, static_cast<float>(engine.pointerX),
                    static_cast<float>(engine.pointerY));
        // The collector runs only after startGame has marked the game started.
        if (engine.started) collectorTick(scripts.rt);
    }

    void draw(MEngine& engine) override {
        SceneRegistry& registry = scripts.registry;
        // Without a renderer nothing is drawn, not even the pointer.
        if (!drawer.renderer) return;
        Renderer& renderer = *drawer.renderer;
        if (stopping) {
            // Quitting draws nothing; a restart shows black until the new
            // run's loading screen.
            if (restarting)
                rendererFillRect(renderer, 0, 0, registry.screenWidth, registry.screenHeight, SDL_Color{0, 0, 0, 255});
            return;
        }
        if (isLoadingStepPhase(engine.phase)) drawLoadingScreen(engine);
        else if (isPlayPhase(engine.phase)) drawPlay(engine);
        // The pointer and tooltip are drawn in every phase that is not stopping, including phases
        // with neither loading nor play.
        drawPointerAndTooltip(engine);
    }

    // Two passes over the flow's list. The first sets every scene's alpha and blackness and
    // remembers the last scene that covers the screen. The second draws only from that entry on.
    // Example: if entries 1 and 3 of five are opaque covering scenes, drawing starts at entry 3. A
    // null entry stands for the inventory bars.
    void drawPlay(MEngine& engine) {
        SceneRegistry& registry = scripts.registry;
        Renderer& renderer = *drawer.renderer;
        flowDrawList(flow, drawList);
        size_t first = 0;
        for (size_t i = 0; i < drawList.size(); ++i) {
            FlowDrawEntry& entry = drawList[i];
            if (!entry.scene) continue;
            setSceneAlphaAndBlackness(registry, *entry.scene, entry.sceneAlpha, entry.blacknessAlpha);
            // A scene that covers the screen hides everything before it.
            if (entry.scene->firstToDraw >= 0 && entry.sceneAlpha >= 1) first = i;
        }
        for (size_t i = first; i < drawList.size(); ++i) {
            if (drawList[i].scene) drawScene(drawer, registry, *drawList[i].scene);
            else if (services.inventory.registry && sceneUsesInventory(&scripts.rt, flow.playScene))
                drawInventory(services.inventory, 1, inventorySink(renderer));
        }
        // The fade colour goes over the scenes but under the console and pointers. Example:
        // fadeLevel 0 and progress 0.25 give grey 0 and alpha roundToInt(0.75 × 255) = 191.
        if (engine.phase == kPhaseRunning && flow.progress < 1) {
            const auto grey = static_cast<Uint8>(roundToInt(std::clamp(flow.fadeLevel, 0.0f, 1.0f) * 255.0f));
            const auto alpha = static_cast<Uint8>(roundToInt(std::clamp(1.0f - flow.progress, 0.0f, 1.0f) * 255.0f));
            rendererFillRect(renderer, 0, 0, registry.screenWidth, registry.screenHeight,
                             SDL_Color{grey, grey, grey, alpha});
        }
        // The console appears only once the game has started; the pointers scene is drawn last of
        // all.
        if (engine.started) drawPlain(registry.console);
        drawPlain(registry.pointers);
    }

    // The bars through the renderer; picked-item captions in the tooltip's look.
    InventoryDrawSink inventorySink(Renderer& renderer) {
        InventoryDrawSink sink = rendererInventorySink(renderer);
        sink.caption = [this, &renderer](const InventoryItem& item, const std::string& text, float x, float y,
                                         float alpha) {
            // A caption is skipped when there is no tooltip font.
            if (MFont* font = tooltipFont(services.pointer, fonts))
                drawTooltipBox(services.pointer, renderer, *font, text, x, y, alpha, item.tooltipTimer);
        };
        return sink;
    }

    void drawPointerAndTooltip(MEngine& engine) {
        Game& game = engine.game();
        PointerFrame frame;
        frame.phase = engine.phase;
        frame.paused = engine.pauseCount > 0;
        frame.splashFading = engine.splashFading();
        frame.waiting = flow.waiting;
        frame.play = flow.playScene;
        // The hardware cursor is on only when the option is a number above 0.5.
        frame.hardwareCursor = game.hardwareCursorOption.isNumber() && game.hardwareCursorOption.number > 0.5;
        updatePointerChoice(services.pointer, frame);
        drawPointer(services.pointer, *drawer.renderer, frame);
        drawTooltip(services.pointer, *drawer.renderer, fonts, frame);
    }

    // The first pause drops what is carried; both steps forget the press.
    void pause(MEngine&) override {
        // untake may still be empty before installGameServices fills it.
        if (flow.hooks.services.untake) flow.hooks.services.untake(0);
        services.pointer.input.pressTask = nullptr;
        callRootFunction(scripts.rt, nm::on_pause);
        pauseAllSound();
        pauseVideos(services.video);
    }

    void resume(MEngine&) override {
        services.pointer.input.pressTask = nullptr;
        callRootFunction(scripts.rt, nm::on_resume);
        resumeAllSound();
        resumeVideos(services.video);
    }

    bool onMessage(MEngine&, SystemMessage& message) override {
        // Returns whether the platform notification was handled.
        return handlePlatformNotification(scripts.rt, services.notifications, &characters, message);
    }

    // The pause screen shows while play or a splash is paused.
    void afterStep(MEngine& engine) override {
        Scene* pointers = scripts.registry.pointers;
        if (!pointers) return;
        // A splash counts as any phase from kPhaseSplashFirst on.
        const bool show = engine.pauseCount > 0 && (engine.phase == kPhaseRunning || engine.phase >= kPhaseSplashFirst);
        for (const char* name : {"paused", "paused_text"}) {
            Element* e = findSceneElement(*pointers, name);
            // Only elements whose visibility differs are touched. Each change is flagged and
            // marked dirty so it is redrawn.
            if (!e || e->visible() == show) continue;
            if (show) e->flags |= kElementVisible | kElementActive;
            else e->flags &= ~(kElementVisible | kElementActive);
            e->flags |= kElementChanged;
            e->dirty = true;
        }
    }

    // Passes a log entry to the global script's on_console_message, with null texts as empty.
    // Returns false when there is no global object or no handler.
    bool deliverLogEntry(MEngine& engine, int level, const char* category, const char* message) override {
        ScriptRuntime& rt = scripts.rt;
        ScriptObject* g = rt.global();
        if (!g) return false;
        FunctionRecord* handler = findHandler(rt, g, nm::on_console_message);
        if (!handler) return false;
        return callScript(rt, ScriptCallContext{.scriptObject = g}, handler,
                          {Value::makeNumber(level), Value::makeText(atoms().intern(category ? category : "")),
                           Value::makeText(atoms().intern(message ? message : ""))});
    }

    SceneScripts scripts;
    GameServices services;
    GameFlow& flow = services.flow;

private:
    // The scene play starts in: the restart target when it names a scene,
    // else "startup".
    Scene* firstScene(Game& game) {
        Scene* target = nullptr;
        // Also used in kPhaseFinishScenes, which runs before startGame clears restartTargetScene.
        if (!game.restartTargetScene.empty()) target = scripts.registry.find(std::string_view(game.restartTargetScene));
        return target ? target : startScene(scripts.registry);
    }

    // The last loading step: the first goto, the scenes' init signals, what
    // the scenes and tasks look like before play changes them.
    void startGame(MEngine& engine) {
        SceneRegistry& registry = scripts.registry;
        Game& game = engine.game();
        Scene* target = nullptr;
        if (!game.restartTargetScene.empty()) {
            // An unknown restart target falls back to startup with a warning; the nullptr passed
            // on lets gotoScene pick the start scene.
            target = registry.find(std::string_view(game.restartTargetScene));
            if (!target)
                report(LogWarning, "Engine", "restart target %s is no scene; starting at startup",
                       game.restartTargetScene.c_str());
        }
        // Both restart fields are cleared, so a later plain start does not reuse them.
        game.restartTargetScene.clear();
        game.restartLoadingScene.clear();
        gotoScene(flow, target, nullptr, 0);
        for (size_t i = 0; i < registry.size(); ++i)
            if (Scene& scene = registry.at(i); scene.script) emitSceneSignal(registry, scene, nm::init);
        markGameStarted(scripts);
    }

    void stop(bool restart) {
        // What the player asked to keep is written before the run ends.
        if (!stopping) {
            pendingSaveAtStop(services.flow);
            drainSaveWriter(services.profiles);
        }
        stopping = true;
        restarting = restart;
        // Without an engine only the module's own flags change.
        if (!engine) return;
        // Nothing a download brings reaches a run that is ending.
        engine->downloads.cancelAll();
        engine->exitRequested = true;
        engine->restartRequested = restart;
    }

    // With an argument and an engine, it records the target scene's name and that scene's
    // Loading_scene name; the latter is left empty when the target is unknown or has no script. It
    // then stops every script and quits with restart set. Without an argument, earlier restart
    // fields stay as they were.
    static uint32_t cmdRestart(GameModule& module, ScriptRuntime& rt, Value* args, int count) {
        SceneRegistry& registry = module.scripts.registry;
        Game* game = module.engine ? &module.engine->game() : nullptr;
        if (game && count >= 1) {
            std::string target = sceneNameOf(registry, args[0]);
            std::string loading;
            if (Scene* scene = registry.find(std::string_view(target)); scene && scene->script) {
                const Variable* v = rt.findVariable(scene->script, PrefixVariable, nm::Loading_scene);
                if (v && v->slot) loading = sceneNameOf(registry, *v->slot);
            }
            game->restartTargetScene = target;
            game->restartLoadingScene = loading;
        }
        stopAllScripts(rt);
        if (rt.host.quit) rt.host.quit(rt, true);
        return 0;
    }

    void drawLoadingScreen(MEngine& engine) {
        SceneRegistry& registry = scripts.registry;
        Scene* loading = registry.loading;
        if (!loading || !loading->ready) return;
        const double progress =
            engine.loadTotal > 0 ? static_cast<double>(engine.loadedCount) / engine.loadTotal : 0.0;
        placeLoadingScreen(registry, *loading, engine.phase, progress, engine.game().build.clickAfterLoading);
        // The loading scene is updated on every frame it is drawn, whatever it asked for.
        loading->updateRequested = true;
        updateScene(registry, *loading, true);
        setSceneAlphaAndBlackness(registry, *loading, 1, 0);
        drawScene(drawer, registry, *loading);
    }

    void drawPlain(Scene* scene) {
        // Null or unready scenes are skipped; others are drawn fully visible with no blackness.
        if (!scene || !scene->ready) return;
        setSceneAlphaAndBlackness(scripts.registry, *scene, 1, 0);
        drawScene(drawer, scripts.registry, *scene);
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

    MEngine* engine = nullptr;
    LocalizationTable localization;
    FontTable fonts;
    CharacterTable characters;
    SceneDrawer drawer;
    // stopping is set by the first stop and stays set; from then on draw shows only black or
    // nothing.
    bool stopping = false;
    bool restarting = false;
    // Reused every frame so drawing does not allocate a new list.
    std::vector<FlowDrawEntry> drawList;
};

}  // namespace

void registerGameModule() {
    // Registers the factory only once; later calls do nothing. Each engine gets its own new module
    // from the factory.
    static bool registered = false;
    if (registered) return;
    registered = true;
    registerEngineModule([](MEngine&) { return std::make_unique<GameModule>(); });
}

SceneScripts* engineSceneScripts(MEngine& engine) {
    auto* m = engine.module<GameModule>();
    // nullptr when the engine has no game module.
    return m ? &m->scripts : nullptr;
}

GameFlow* engineGameFlow(MEngine& engine) {
    auto* m = engine.module<GameModule>();
    return m ? &m->flow : nullptr;
}

}  // namespace mengine
