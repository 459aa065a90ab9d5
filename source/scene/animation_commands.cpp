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

uint32_t animate(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count, bool noWait) {
    const float from = sectionTicks(args, count, 1), to = sectionTicks(args, count, 2);
    const float speed = static_cast<float>(argNumber(args, count, 3, 1.0));
    const void* tag = taskTag(rt);
    forEachElement(args[0], [&](Element& e) {
        startAnimation(registry, e, from, to, speed, noWait, tag, false);
        touch(e);
    });
    return 0;
}

uint32_t cmdAnimate(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return animate(registry, rt, args, count, false); }
uint32_t cmdAnimateFx(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return animate(registry, rt, args, count, true); }

int32_t transitionTicks(const Value* args, int count) {
    return secondsToTicks(argNumber(args, count, 1, kDefaultFadeSeconds));
}

uint32_t fade(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count, bool show, bool noWait) {
    const int32_t ticks = transitionTicks(args, count);
    const void* tag = taskTag(rt);
    forEachElement(args[0], [&](Element& e) {
        fadeElement(registry, e, show, ticks, noWait, tag);
        touch(e);
    });
    return 0;
}

uint32_t blend(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count, bool up, bool noWait) {
    const int32_t ticks = transitionTicks(args, count);
    const void* tag = taskTag(rt);
    forEachElement(args[0], [&](Element& e) {
        blendElement(registry, e, up, ticks, noWait, tag);
        touch(e);
    });
    return 0;
}

uint32_t cmdFadein(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return fade(registry, rt, args, count, true, false); }
uint32_t cmdFadeinFx(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return fade(registry, rt, args, count, true, true); }
uint32_t cmdFadeout(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return fade(registry, rt, args, count, false, false); }
uint32_t cmdFadeoutFx(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return fade(registry, rt, args, count, false, true); }
uint32_t cmdBlendin(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return blend(registry, rt, args, count, true, false); }
uint32_t cmdBlendinFx(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return blend(registry, rt, args, count, true, true); }
uint32_t cmdBlendout(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return blend(registry, rt, args, count, false, false); }
uint32_t cmdBlendoutFx(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) { return blend(registry, rt, args, count, false, true); }

Scene* sceneOf(SceneRegistry& registry, const Value& v) {
    if (v.kind() == KindScene) return valueObject<Scene>(v);
    if (v.isText()) return registry.find(v.atom);
    return nullptr;
}

uint32_t cmdOpen(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int) {
    Scene* scene = sceneOf(registry, args[0]);
    if (!scene) return 0;
    const auto& pick = animationLayer(registry).overlays.slotForOpen;
    if (OverlaySlot* slot = pick ? pick(*scene) : nullptr) openOverlay(registry, *slot, scene);
    return 0;
}

uint32_t cmdClose(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int count) {
    const auto& pick = animationLayer(registry).overlays.slotForClose;
    if (OverlaySlot* slot = pick ? pick() : nullptr) closeOverlay(registry, *slot, secondsToTicks(argNumber(args, count, 0, 0.0)));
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

    replaceCommand(rt, "animate", bindState<cmdAnimate>(registry));
    replaceCommand(rt, "animate_fx", bindState<cmdAnimateFx>(registry));
    replaceCommand(rt, "fadein", bindState<cmdFadein>(registry));
    replaceCommand(rt, "fadein_fx", bindState<cmdFadeinFx>(registry));
    replaceCommand(rt, "fadeout", bindState<cmdFadeout>(registry));
    replaceCommand(rt, "fadeout_fx", bindState<cmdFadeoutFx>(registry));
    replaceCommand(rt, "blendin", bindState<cmdBlendin>(registry));
    replaceCommand(rt, "blendin_fx", bindState<cmdBlendinFx>(registry));
    replaceCommand(rt, "blendout", bindState<cmdBlendout>(registry));
    replaceCommand(rt, "blendout_fx", bindState<cmdBlendoutFx>(registry));
    replaceCommand(rt, "open", bindState<cmdOpen>(registry));
    replaceCommand(rt, "close", bindState<cmdClose>(registry));
}

}  // namespace mengine
