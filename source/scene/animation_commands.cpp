// The script commands of the animation layer and its installation.
#include <cmath>

#include "core/base/numbers.h"
#include "platform/log.h"
#include "scene/animation.h"
#include "scene/element_commands.h"
#include "scene/fades.h"
#include "scene/overlays.h"
#include "script/commands.h"
#include "script/registry.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

constexpr double kDefaultFadeSeconds = 0.2;

SceneRegistry* registryOf(ScriptRuntime& rt) { return static_cast<SceneRegistry*>(rt.host.owner); }

// The issuing task identifies the waiter in wait entries.
const void* taskTag(const ScriptRuntime& rt) {
    const Value& task = currentTask(rt);
    return task.isEmpty() ? nullptr : valueObject<void>(task);
}

void touch(Element& e) {
    e.flags |= kElementChanged;
    e.dirty = true;
}

// Script seconds of the scripted section: clock ticks counted down from 0.
float sectionTicks(const Value* args, int count, int i) {
    return static_cast<float>(-std::fabs(argNumber(args, count, i, 0.0)) * 100.0);
}

uint32_t animate(ScriptRuntime& rt, Value* args, int count, bool noWait) {
    SceneRegistry* r = registryOf(rt);
    if (!r) return 0;
    const float from = sectionTicks(args, count, 1), to = sectionTicks(args, count, 2);
    const float speed = static_cast<float>(argNumber(args, count, 3, 1.0));
    const void* tag = taskTag(rt);
    forEachElement(args[0], [&](Element& e) {
        startAnimation(*r, e, from, to, speed, noWait, tag, false);
        touch(e);
    });
    return 0;
}

uint32_t cmdAnimate(ScriptRuntime& rt, Value* args, int count) { return animate(rt, args, count, false); }
uint32_t cmdAnimateFx(ScriptRuntime& rt, Value* args, int count) { return animate(rt, args, count, true); }

int32_t transitionTicks(const Value* args, int count) {
    return secondsToTicks(argNumber(args, count, 1, kDefaultFadeSeconds));
}

uint32_t fade(ScriptRuntime& rt, Value* args, int count, bool show, bool noWait) {
    SceneRegistry* r = registryOf(rt);
    if (!r) return 0;
    const int32_t ticks = transitionTicks(args, count);
    const void* tag = taskTag(rt);
    forEachElement(args[0], [&](Element& e) {
        fadeElement(*r, e, show, ticks, noWait, tag);
        touch(e);
    });
    return 0;
}

uint32_t blend(ScriptRuntime& rt, Value* args, int count, bool up, bool noWait) {
    SceneRegistry* r = registryOf(rt);
    if (!r) return 0;
    const int32_t ticks = transitionTicks(args, count);
    const void* tag = taskTag(rt);
    forEachElement(args[0], [&](Element& e) {
        blendElement(*r, e, up, ticks, noWait, tag);
        touch(e);
    });
    return 0;
}

uint32_t cmdFadein(ScriptRuntime& rt, Value* args, int count) { return fade(rt, args, count, true, false); }
uint32_t cmdFadeinFx(ScriptRuntime& rt, Value* args, int count) { return fade(rt, args, count, true, true); }
uint32_t cmdFadeout(ScriptRuntime& rt, Value* args, int count) { return fade(rt, args, count, false, false); }
uint32_t cmdFadeoutFx(ScriptRuntime& rt, Value* args, int count) { return fade(rt, args, count, false, true); }
uint32_t cmdBlendin(ScriptRuntime& rt, Value* args, int count) { return blend(rt, args, count, true, false); }
uint32_t cmdBlendinFx(ScriptRuntime& rt, Value* args, int count) { return blend(rt, args, count, true, true); }
uint32_t cmdBlendout(ScriptRuntime& rt, Value* args, int count) { return blend(rt, args, count, false, false); }
uint32_t cmdBlendoutFx(ScriptRuntime& rt, Value* args, int count) { return blend(rt, args, count, false, true); }

Scene* sceneOf(SceneRegistry& registry, const Value& v) {
    if (v.kind() == KindScene) return valueObject<Scene>(v);
    if (v.isText()) return registry.find(v.atom);
    return nullptr;
}

uint32_t cmdOpen(ScriptRuntime& rt, Value* args, int) {
    SceneRegistry* r = registryOf(rt);
    if (!r) return 0;
    Scene* scene = sceneOf(*r, args[0]);
    if (!scene) return 0;
    const auto& pick = animationLayer(*r).overlays.slotForOpen;
    if (OverlaySlot* slot = pick ? pick(*scene) : nullptr) openOverlay(*r, *slot, scene);
    return 0;
}

uint32_t cmdClose(ScriptRuntime& rt, Value* args, int count) {
    SceneRegistry* r = registryOf(rt);
    if (!r) return 0;
    const auto& pick = animationLayer(*r).overlays.slotForClose;
    if (OverlaySlot* slot = pick ? pick() : nullptr) closeOverlay(*r, *slot, secondsToTicks(argNumber(args, count, 0, 0.0)));
    return 0;
}

Scene* sceneOfScript(const ScriptObject& so) {
    return so.scene.kind() == KindScene ? valueObject<Scene>(so.scene) : nullptr;
}

}  // namespace

void installAnimations(SceneRegistry& registry, ScriptRuntime& rt) {
    animationLayer(registry);
    SceneUpdateHooks& hooks = registry.updateHooks;
    hooks.timeEvents = [](SceneRegistry& r, Scene& s) { fireTimeEvents(r, s); };
    hooks.animationStep = [](SceneRegistry& r, Scene& s, bool advancing) { animationStep(r, s, advancing); };
    hooks.blendStep = [](SceneRegistry& r, Scene& s) { blendStep(r, s); };
    hooks.fadeStep = [](SceneRegistry& r, Scene& s) { fadeStep(r, s); };
    // Animations and blends add theirs in their own steps.
    hooks.addWaitEntries = [](SceneRegistry& r, Scene& s, Element& e, bool advancing) {
        if (advancing && e.fade && !e.fade->noWait)
            animationLayer(r).waitList.add(&s, "FADING", s.name, e.name, e.fade->tag);
    };
    hooks.startIdleAnimation = [](SceneRegistry& r, Element& e) { startAnimation(r, e, 0, 0, 1, true, nullptr, false); };
    hooks.restartAnimation = [](SceneRegistry& r, Element& e) {
        startAnimation(r, e, e.time, e.time, animationSpeed(e), true, nullptr, true);
    };
    hooks.animationSpeed = [](const Element& e) { return animationSpeed(e); };
    hooks.setAnimationSpeed = [](SceneRegistry& r, Element& e, float speed) { setAnimationSpeed(r, e, speed); };
    hooks.endFade = [](SceneRegistry& r, Element& e) { endFade(r, e); };
    auto removed = hooks.elementRemoved;
    hooks.elementRemoved = [removed](SceneRegistry& r, Element& e) {
        if (removed) removed(r, e);
        releaseAnimation(r, e);
        releaseFades(r, e);
        if (e.scene) {
            std::vector<Element*>& list = e.scene->animationList;
            list.erase(std::remove(list.begin(), list.end(), &e), list.end());
        }
        e.flags &= ~kElementAnimating;
    };

    SceneRegistry* r = &registry;
    rt.host.timeEvents = [r](ScriptRuntime&, ScriptObject& so) {
        if (Scene* s = sceneOfScript(so)) fireTimeEvents(*r, *s);
    };
    if (!rt.host.addWaitEntry) {
        rt.host.addWaitEntry = [r](ScriptObject& so, const char* what, const Instruction* tag) {
            Scene* s = sceneOfScript(so);
            animationLayer(*r).waitList.add(s, what, s ? s->name : so.name, nullptr, tag);
        };
    }

    replaceCommand(rt, "animate", cmdAnimate);
    replaceCommand(rt, "animate_fx", cmdAnimateFx);
    replaceCommand(rt, "fadein", cmdFadein);
    replaceCommand(rt, "fadein_fx", cmdFadeinFx);
    replaceCommand(rt, "fadeout", cmdFadeout);
    replaceCommand(rt, "fadeout_fx", cmdFadeoutFx);
    replaceCommand(rt, "blendin", cmdBlendin);
    replaceCommand(rt, "blendin_fx", cmdBlendinFx);
    replaceCommand(rt, "blendout", cmdBlendout);
    replaceCommand(rt, "blendout_fx", cmdBlendoutFx);
    replaceCommand(rt, "open", cmdOpen);
    replaceCommand(rt, "close", cmdClose);
}

}  // namespace mengine
