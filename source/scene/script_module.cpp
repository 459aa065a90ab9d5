/*
 * Sets up the script runtime and the scene registry for a run, then compiles and links the scene
 * scripts. engineLinkOf copies game and engine values into an EngineLink, along with pointers
 * through which scripts see later changes. buildSceneScripts installs that link, builds the
 * registry, wires the host hooks and commands, and runs the install steps in a fixed order.
 * compileSceneScriptsStep is called repeatedly with the same cursor until it returns true. The
 * loading scene is fully readied on the first call, and linkSceneScripts then links and
 * initialises every other scene.
 */
#include "scene/script_module.h"

#include <memory>
#include <vector>

#include "core/assets/asset_manager.h"
#include "core/assets/build_settings.h"
#include "core/assets/config.h"
#include "core/assets/options.h"
#include "core/run/engine.h"
#include "core/run/engine_module.h"
#include "core/text/font.h"
#include "core/run/game.h"
#include "core/text/localization.h"
#include "platform/log.h"
#include "scene/animation.h"
#include "scene/atlas_lists.h"
#include "scene/element_model.h"
#include "scene/hit_test.h"
#include "scene/particles.h"
#include "scene/scene_camera.h"
#include "scene/scene_description.h"
#include "scene/scene_draw.h"
#include "scene/scene_loading.h"
#include "scene/scene_prepare.h"
#include "scene/scene_registry.h"
#include "scene/scene_update.h"
#include "scene/task_update.h"
#include "scene/text_commands.h"
#include "scene/image_commands.h"
#include "scene/font_text.h"
#include "script/collector.h"
#include "script/declarations.h"
#include "script/game_properties.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/script_api.h"
#include "script/localization_link.h"
#include "script/sources.h"
#include "core/sound/mixer.h"

namespace mengine {

EngineLink engineLinkOf(MEngine* engine, Game* game) {
    // Fields the missing game or engine would fill keep the EngineLink defaults.
    EngineLink link;
    if (game) {
        link.hasGame = true;
        // Orientation falls back to 1 when the build config lacks BuildDefaultOrientation.
        if (game->buildConfig) link.orientation = game->buildConfig->getInt("BuildDefaultOrientation", 1);
        link.forPortals = game->build.forPortals;
        link.clickAfterLoading = game->build.clickAfterLoading;
        // Whether audio is open is sampled once, when the link is made.
        link.audioAvailable = audioOpen();
        link.buildVersion = game->buildVersion;
        link.language = game->language;
        link.developerName = game->build.developerName;
        link.titleName = game->build.titleName;
        link.gameName = game->build.gameName;
        link.soundsExtension = game->build.soundsExt;
        link.userFolder = game->userFolder;
        link.gameFolder = game->options().gameFolder;
        link.title = game->title;
        // These are pointers into the game, so the game must outlive the runtime using this link.
        link.screenWidth = &game->screenWidth;
        link.screenHeight = &game->screenHeight;
        link.rootOffsetX = &game->viewportOffsetX;
        link.rootOffsetY = &game->viewportOffsetY;
        // The assertion keeps both parameter arrays the same length, so the loop fills every slot
        // of the link.
        static_assert(kEngineParameterCount == kParameterCount);
        for (int i = 0; i < kParameterCount; ++i) link.parameters[i] = &game->parameters[i];
        link.baseGameVersion = &game->baseGameVersion;
        link.gameVersion = &game->gameVersion;
        link.fullscreenOption = &game->fullscreenOption;
        link.aspectRatioOption = &game->aspectRatioOption;
        link.hardwareCursorOption = &game->hardwareCursorOption;
        link.musicVolumeOption = &game->musicVolumeOption;
        link.ambientVolumeOption = &game->ambientVolumeOption;
        link.soundVolumeOption = &game->soundVolumeOption;
        link.voiceVolumeOption = &game->voiceVolumeOption;
        link.forcedFullscreen = &game->forcedFullscreen;
        link.fullScreenChanged = &game->fullScreenChanged;
        link.forcedAspectRatio = game->build.forceAspectRatio;
        link.reapplyDisplayMode = [game] { game->reapplyDisplayMode(); };
        // The option lambdas capture the game pointer and do nothing while optionsPath is empty.
        link.loadOptions = [game] {
            if (!game->optionsPath.empty())
                loadOptionsFile(game->optionsPath, game->optionSlots(), game->build.forceAspectRatio);
        };
        link.saveOptions = [game] {
            if (!game->optionsPath.empty()) saveOptionsFile(game->optionsPath, game->optionSlots());
        };
    }
    if (engine) {
        // Engine tick, time and speed are linked by pointer and stay live.
        link.tick = &engine->tickValue;
        link.time = &engine->timeValue;
        link.epochTime = &engine->epochTime;
        link.initializing = &engine->initializing;
        link.engineSpeed = &engine->engineSpeedVariable;
    }
    return link;
}

void buildSceneScripts(SceneScripts& scripts, MConfigurationAsset* build, MEngine* engine, Game* game) {
    ScriptRuntime& rt = scripts.rt;
    SceneRegistry& registry = scripts.registry;
    rt.buildConfig = build;
    // What the engine hands down, the per-user folder among it.
    rt.engine = engineLinkOf(engine, game);
    // The game-wide values of earlier runs, saved again on every change.
    if (game) attachGamePropertiesFile(rt);
    // A restart may name the loading scene the new run shows.
    if (game && !game->restartTargetScene.empty()) {
        // The loading scene is replaced only when a restart target exists and a restart loading
        // scene is named; the log reports whichever name is in force.
        if (!game->restartLoadingScene.empty()) registry.loadingSceneName = game->restartLoadingScene;
        report(LogInfo, "Engine", "restart: loading scene %s, then %s", registry.loadingSceneName.c_str(),
               game->restartTargetScene.c_str());
    }
    // The registry is built before the host hooks below, which look scenes up in it.
    registry.build(&rt, build);
    // The hook captures the registry by reference, so it stays valid only while the scripts object
    // owning both lives.
    rt.host.findScene = [&registry](Atom* name) -> ScriptObject* {
        Scene* s = registry.find(name);
        return s ? s->script : nullptr;
    };
    // The object is fetched only after the kind check confirms a scene value; anything else yields
    // nullptr.
    rt.host.sceneScriptObject = [](const Value& v) -> ScriptObject* {
        return v.kind() == KindScene ? valueObject<Scene>(v)->script : nullptr;
    };
    rt.host.objectName = [](const Value& v) -> Atom* {
        return v.kind() == KindScene ? valueObject<Scene>(v)->name : nullptr;
    };
    bindCommands(rt);
    // Engine variables exist before any script is compiled or run.
    installEngineVariables(rt, rt.engine);
    // Without a build config, screen size and hotspot increment keep the registry's defaults; the
    // increment falls back to 0.
    if (build) {
        BuildSettings settings = readBuildSettings(*build);
        registry.screenWidth = static_cast<float>(settings.screenWidth);
        registry.screenHeight = static_cast<float>(settings.screenHeight);
        registry.hotspotSizeIncrement = build->getInt("hotspot_size_increment", 0);
    }
    if (game) registry.languageSuffix = game->languageSuffix;
    // Last: the element model replaces command entries and host hooks.
    installElementModel(registry, rt);
    // The reference returned by installTaskUpdate is kept so the task update can be reached later
    // through scripts.
    scripts.taskUpdate = &installTaskUpdate(registry, rt);
    installAnimations(registry, rt);
    installHitCommands(registry, rt);
    installTextCommands(registry, rt);
    installImageCommands(registry, rt);
    installParticles(registry, rt);
}

bool compileSceneScriptsStep(SceneScripts& scripts, size_t& cursor, const std::function<bool()>& countOne) {
    ScriptRuntime& rt = scripts.rt;
    SceneRegistry& registry = scripts.registry;
    // The first call only readies the loading scene: it compiles it with false, links it and runs
    // its init, so it can run before any other scene is compiled.
    if (!scripts.loadingSceneDone) {
        scripts.loadingSceneDone = true;
        if (Scene* loading = registry.loading) {
            compileScene(rt, loading->script, false);
            attachCameraFunctions(registry, rt, *loading->script);
            link(rt, loading->script);
            runInitPass(rt, loading->script);
        }
    }
    while (cursor < registry.size()) {
        // The cursor moves before the work, so a yield never compiles the same scene twice.
        Scene& scene = registry.at(cursor++);
        if (&scene == registry.loading) continue;
        compileScene(rt, scene.script, true);
        attachCameraFunctions(registry, rt, *scene.script);
        // countOne returning true yields. With three other scenes and a yield after each, the
        // calls return false, false, then true once the cursor reaches the end.
        if (countOne && countOne()) return cursor >= registry.size();
    }
    // Also reached when the only scenes left were the skipped loading scene.
    return true;
}

void linkSceneScripts(SceneScripts& scripts) {
    SceneRegistry& registry = scripts.registry;
    for (size_t i = 0; i < registry.size(); ++i) {
        Scene& scene = registry.at(i);
        // The loading scene was already linked and initialised in the first compile step.
        if (&scene == registry.loading) continue;
        link(scripts.rt, scene.script);
        runInitPass(scripts.rt, scene.script);
    }
}

}  // namespace mengine
