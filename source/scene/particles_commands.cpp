// The particle layer in a scene run: emitters of particle elements made at
// readiness and run by the scene update, free emitters, removal, drawing
// hooks and the script commands.
#include <algorithm>
#include <cmath>

#include "core/assets/asset_manager.h"
#include "core/base/numbers.h"
#include "core/particles/particle_system.h"
#include "platform/log.h"
#include "platform/user_folder.h"
#include "scene/element_commands.h"
#include "scene/particles.h"
#include "scene/scene_draw.h"
#include "scene/scene_prepare.h"
#include "script/commands.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/script_object.h"

namespace mengine {

namespace {

// Used only in log text; "?" stands for a missing scene or name.
const char* nameOf(const Scene* scene) { return scene && scene->name ? scene->name->text : "?"; }

MParticleSystemAsset* systemOf(const Element* e) {
    if (!e || !e->definition) return nullptr;
    // dynamic_cast gives nullptr for any other asset kind, so callers treat nullptr as no particle
    // system.
    return dynamic_cast<MParticleSystemAsset*>(e->definition->particleSystem);
}

void touch(Element& e) {
    // The changed flag and dirty mark make the scene take up the element's new flags.
    e.flags |= kElementChanged;
    e.dirty = true;
}

// Readiness: the element's particle system and its emitter.
void attachEmitter(SceneRegistry& registry, Scene& scene, Element& e) {
    ElementDefinition* d = e.definition;
    // Only particle elements without an emitter qualify, so a repeated readiness pass makes no
    // second one. The system is loaded once per definition and shared by every element of it.
    if (!d || !(d->kindBits & kKindParticles) || e.emitter) return;
    const std::string path = particleFilePath(e);
    if (!d->particleSystem) {
        AssetManager* assets = currentAssetManager();
        if (!assets) return;
        d->particleSystem = getParticleSystem(*assets, path);
    }
    MParticleSystemAsset* system = systemOf(&e);
    // A missing file was reported by the scene's readiness: no emitter.
    if (!system || !system->isLoaded()) return;
    // Outside the registry's particles scene, an area-shaped sheet must match a normal polygon. A
    // mismatch is reported, but the emitter is still made.
    if (&scene != registry.particles) {
        const bool area = system->sheet.shape == ParticleShapeArea;
        if (area != d->hasNormalPolygon())
            report(LogError, "Particles", "invalid particles shape on $%s:%s (%s)", nameOf(&scene), e.name->text,
                   path.c_str());
    }
    // The element's own emitter loops and is owned by it.
    e.emitter = createEmitter(registry, e, true);
    if (e.emitter) e.emitter->owner = &e;
}

// Update step 12 for a particle element.
void stepEmitter(SceneRegistry& registry, Element& e, bool advancing) {
    // The first step starts the emitter, prewarming only when the element is visible, active and
    // has emission above 0.5. The level is emission*2 rounded; for example, 1 gives 2 and 0.4
    // gives 1, while an inactive element gets 0. Once the emitter is no longer alive, it returns
    // to the pool and later steps return at once.
    ParticleEmitter* em = e.emitter;
    if (!em) return;
    const float emission = e.values[ValueEmission];
    if (!em->started) {
        startEmitter(registry, *em);
        if (e.visible() && e.active() && emission > 0.5f) prewarmEmitter(registry, *em);
    }
    if (advancing) advanceEmitter(registry, *em, e.active() ? roundToInt(emission * 2) : 0);
    if (!em->alive) releaseEmitter(registry, e.emitter);
}

// A dynamic element going: its emitter goes with it, free emitters that it
// owns are let go, and none keeps it as its description.
void forgetElement(SceneRegistry& registry, Element& e) {
    // releaseEmitter nulls the vector slots in place, and the erase afterwards compacts them, so
    // the loop never removes entries while iterating. Clearing description keeps surviving
    // emitters from pointing at the going element.
    releaseEmitter(registry, e.emitter);
    ParticleLayer& layer = particleLayer(registry);
    for (ParticleEmitter*& em : layer.freeEmitters) {
        if (!em) continue;
        if (em->description == &e) em->description = nullptr;
        if (em->owner == &e) releaseEmitter(registry, em);
    }
    std::erase(layer.freeEmitters, nullptr);
}

// ---- commands ---------------------------------------------------------------

// emit particle-element [at] [x] [y] [scene or owner] [r] [g] [b]
uint32_t cmdEmit(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) {
    // x and y are offsets from `at`'s absolute position, or absolute without it. The scene is
    // taken from the explicit argument, else the owner, else `at`, else the running script object,
    // and may stay null. A refused emit is silent here.
    Element* description = given > 0 ? elementOf(args[0]) : nullptr;
    if (!description) return 0;
    Element* at = given > 1 ? elementOf(args[1]) : nullptr;
    float x = static_cast<float>(argNumber(args, given, 2, 0.0));
    float y = static_cast<float>(argNumber(args, given, 3, 0.0));
    if (at) {
        x += at->absX;
        y += at->absY;
    }
    Scene* scene = nullptr;
    Element* owner = nullptr;
    if (given > 4) {
        if (args[4].kind() == KindScene) scene = valueObject<Scene>(args[4]);
        else owner = elementOf(args[4]);
    }
    if (!scene && owner) scene = owner->scene;
    if (!scene && at) scene = at->scene;
    if (!scene) {
        if (ScriptObject* so = currentScriptObject(rt); so && so->scene.kind() == KindScene)
            scene = valueObject<Scene>(so->scene);
    }
    float colour[3];
    for (int i = 0; i < 3; ++i) colour[i] = static_cast<float>(argNumber(args, given, 5 + i, 1.0));
    emitFree(registry, *description, scene, owner, x, y, colour);
    return 0;
}

// start / stop / reset: elements, groups and arrays of elements, or a task's
// sub-function of the same name.
template <class F>
void forElementsOrTask(ScriptRuntime& rt, const Value& target, Atom* taskFunction, F f) {
    // A task target calls the task's sub-function of that name in its owner's context instead of
    // touching elements.
    if (Task* task = objectOfKind<Task>(target, KindTask)) {
        callTaskFunction(rt, ScriptCallContext{.scriptObject = task->owner, .task = target}, *task, taskFunction);
        return;
    }
    forEachElement(target, f);
}

// Only the active flag changes; stepEmitter then advances active elements at their emission level
// instead of 0.
uint32_t cmdStart(SceneRegistry&, ScriptRuntime& rt, Value* args, int given) {
    if (given < 1) return 0;
    forElementsOrTask(rt, args[0], nm::start, [](Element& e) {
        e.flags |= kElementActive;
        touch(e);
    });
    return 0;
}

uint32_t cmdStop(SceneRegistry&, ScriptRuntime& rt, Value* args, int given) {
    if (given < 1) return 0;
    forElementsOrTask(rt, args[0], nm::stop, [](Element& e) {
        e.flags &= ~kElementActive;
        touch(e);
    });
    return 0;
}

// Like stop, this clears the active flag. It also drops live particles and restarts video through
// the hook when one is set.
uint32_t cmdReset(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) {
    if (given < 1) return 0;
    const auto& restartVideo = registry.updateHooks.media.restartVideo;
    forElementsOrTask(rt, args[0], nm::reset, [&restartVideo](Element& e) {
        e.flags &= ~kElementActive;
        touch(e);
        // The emitter keeps its clock and counters.
        if (e.emitter) e.emitter->particles.clear();
        if (restartVideo) restartVideo(e);
    });
    return 0;
}

// A non-text value, or text without an atom, gives an empty view.
std::string_view textOf(const Value& v) { return v.isText() && v.atom ? v.atom->view() : std::string_view(); }

// Options change the shared sheet, so every element using this system sees them. A value that is
// not a number becomes 0, while non-finite numbers are refused.
uint32_t cmdSetPsOption(SceneRegistry&, ScriptRuntime&, Value* args, int given) {
    MParticleSystemAsset* system = given > 0 ? systemOf(elementOf(args[0])) : nullptr;
    if (!system || given < 3) return 0;
    const std::string_view name = textOf(args[1]);
    const double value = args[2].isNumber() ? args[2].number : 0.0;
    if (!std::isfinite(value)) {
        report(LogWarning, "Particles", "%s: %.*s refused a value that is not a number", system->path().c_str(),
               static_cast<int>(name.size()), name.data());
        return 0;
    }
    if (!setParticleOption(system->sheet, name, value))
        report(LogWarning, "Particles", "%s: unknown particle option %.*s", system->path().c_str(),
               static_cast<int>(name.size()), name.data());
    return 0;
}

uint32_t cmdGetPsOption(SceneRegistry&, ScriptRuntime&, Value* args, int given) {
    // The result goes to args[0], the element is args[1] and the name is args[2]. An unknown
    // option returns 0 and leaves args[0] untouched.
    MParticleSystemAsset* system = given > 1 ? systemOf(elementOf(args[1])) : nullptr;
    if (!system || given < 3) return 0;
    double value = 0;
    if (!getParticleOption(system->sheet, textOf(args[2]), value)) return 0;
    args[0] = Value::makeNumber(value);
    return 1;
}

// The file goes to the same path inside the per-user folder: the game's own
// data may be a read-only archive.
uint32_t cmdSavePs(SceneRegistry&, ScriptRuntime& rt, Value* args, int given) {
    MParticleSystemAsset* system = given > 0 ? systemOf(elementOf(args[0])) : nullptr;
    if (!system) return 0;
    // The write happens only when a per-user folder exists and checkStaysInside accepts the joined
    // path.
    if (rt.engine.userFolder.empty()) {
        report(LogError, "Particles", "save_ps: no per-user folder to write %s", system->path().c_str());
        return 0;
    }
    const std::string path = rt.engine.userFolder + "/" + system->path();
    if (!checkStaysInside(rt.engine.userFolder, path, "save_ps")) return 0;
    saveParticleFile(system->sheet, path);
    return 0;
}

}  // namespace

ParticleLayer& particleLayer(SceneRegistry& registry) {
    // The layer is created on first use and then shared through the registry.
    if (!registry.particleLayer) registry.particleLayer = std::make_shared<ParticleLayer>();
    return *registry.particleLayer;
}

ParticleEmitter* createEmitter(SceneRegistry& registry, Element& description, bool looping) {
    MParticleSystemAsset* system = systemOf(&description);
    // With no system, the pool is not touched.
    if (!system) return nullptr;
    ParticleEmitter* em = particleLayer(registry).emitters.take();
    em->system = system;
    em->description = &description;
    em->looping = looping;
    return em;
}

// The caller's pointer is set to nullptr so it cannot dangle; a null pointer is ignored.
void releaseEmitter(SceneRegistry& registry, ParticleEmitter*& emitter) {
    if (!emitter) return;
    particleLayer(registry).emitters.give(emitter);
    emitter = nullptr;
}

ParticleEmitter* emitFree(SceneRegistry& registry, Element& description, Scene* scene, Element* owner, float x,
                          float y, const float colour[3]) {
    ParticleLayer& layer = particleLayer(registry);
    // The 512 cap warns once per run through warnedFreeEmitters.
    if (layer.freeEmitters.size() >= kMaxFreeEmitters) {
        if (!layer.warnedFreeEmitters)
            report(LogWarning, "Particles", "free emitters held at %d: emit refused", static_cast<int>(kMaxFreeEmitters));
        layer.warnedFreeEmitters = true;
        return nullptr;
    }
    // Free emitters do not loop and start at once, unlike element emitters, which start on their
    // first step. Non-finite coordinates become 0, and non-finite colours become 1.
    ParticleEmitter* em = createEmitter(registry, description, false);
    if (!em) return nullptr;
    em->scene = scene;
    em->owner = owner;
    em->x = std::isfinite(x) ? x : 0;
    em->y = std::isfinite(y) ? y : 0;
    for (int i = 0; i < 3; ++i) em->colour[i] = std::isfinite(colour[i]) ? colour[i] : 1;
    startEmitter(registry, *em);
    layer.freeEmitters.push_back(em);
    return em;
}

void advanceFreeEmitters(SceneRegistry& registry) {
    ParticleLayer& layer = particleLayer(registry);
    // Every free emitter advances at the fixed level 2. Dead ones are nulled in place and erased
    // after the loop.
    for (ParticleEmitter*& em : layer.freeEmitters) {
        advanceEmitter(registry, *em, 2);
        if (!em->alive) releaseEmitter(registry, em);
    }
    std::erase(layer.freeEmitters, nullptr);
}

void installParticles(SceneRegistry& registry, ScriptRuntime& rt) {
    particleLayer(registry);
    // Each hook wraps the previous one. Attach and the element step run particles first; removal
    // runs the earlier hook first, then forgetElement. The free-particle draw hook keeps a raw
    // registry pointer, so the registry must outlive the drawer's hooks.
    SceneUpdateHooks& hooks = registry.updateHooks;
    auto attachBefore = hooks.media.attach;
    hooks.media.attach = [attachBefore](SceneRegistry& r, Scene& s, Element& e) {
        attachEmitter(r, s, e);
        if (attachBefore) attachBefore(r, s, e);
    };
    auto stepBefore = hooks.media.elementStep;
    hooks.media.elementStep = [stepBefore](SceneRegistry& r, Scene& s, Element& e, bool advancing) {
        stepEmitter(r, e, advancing);
        if (stepBefore) stepBefore(r, s, e, advancing);
    };
    auto removed = hooks.elementRemoved;
    hooks.elementRemoved = [removed](SceneRegistry& r, Element& e) {
        if (removed) removed(r, e);
        forgetElement(r, e);
    };
    if (registry.drawer) {
        SceneRegistry* reg = &registry;
        registry.drawer->media.drawEmitter = [](Renderer& renderer, Element& e, float sceneAlpha) {
            if (e.emitter) drawEmitter(renderer, *e.emitter, sceneAlpha);
        };
        registry.drawer->media.drawFreeParticles = [reg](Renderer& renderer, Scene& scene) {
            drawFreeEmitters(*reg, renderer, scene);
        };
    }
    replaceCommand(rt, "emit", bindState<cmdEmit>(registry));
    replaceCommand(rt, "start", bindState<cmdStart>(registry));
    replaceCommand(rt, "stop", bindState<cmdStop>(registry));
    replaceCommand(rt, "reset", bindState<cmdReset>(registry));
    replaceCommand(rt, "set_ps_option", bindState<cmdSetPsOption>(registry));
    replaceCommand(rt, "get_ps_option", bindState<cmdGetPsOption>(registry));
    replaceCommand(rt, "save_ps", bindState<cmdSavePs>(registry));
}

}  // namespace mengine
