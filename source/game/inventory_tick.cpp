// The inventory's per-tick work: whether it is shown, where the items sit
// in their bars, how far the bars have scrolled, how present each item is,
// the plus flags with the hover particles, and the appear wobble.
#include <algorithm>
#include <cmath>

#include "game/inventory.h"
#include "game/inventory_internal.h"
#include "scene/overlays.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/tasks.h"

namespace mengine {

namespace {

// Single-precision pi, used by the cosine easing in wobbleScaleAt.
constexpr float kPi = 3.14159265358979f;

// lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int nearestInt(double v) { return static_cast<int>(std::lround(v)); }

// True only when forced_item is an item with no holder.
bool forcedItemWithoutHolder(const Inventory& inv) {
    InventoryItem* forced = itemOf(globalValue(inv, nm::forced_item));
    return forced && !forced->holder;
}

// The first check that matches decides. With no play scene, the inventory shows only while
// something is flying. A hidden-object scene always shows it. no_hud allows it only while flying,
// and no_inventory hides it. A forced item without a holder shows it, a forced task hides it, and
// flying shows it. A non-gameplay active scene or inventory_hidden above 0.5 hides it.
bool wantedShown(Inventory& inv, const InventoryContext& ctx) {
    const Scene* play = ctx.play;
    if (!play) return inv.flying;
    if (play->hiddenObject) return true;
    if (numberOr(play->noHud, 0) >= 0.5) return inv.flying;
    if (numberOr(play->noInventory, 0) >= 0.5) return false;
    if (forcedItemWithoutHolder(inv)) return true;
    if (globalValue(inv, nm::forced_task).kind() == KindTask) return false;
    if (inv.flying) return true;
    if (!ctx.active || !ctx.active->gameplay || numberOr(sceneValue(inv.rt, ctx.active, nm::inventory_hidden), 0) > 0.5)
        return false;
    InventoryItem* carried = itemOf(carriedValue(inv));
    if (globalNumber(inv, nm::force_inventory) > 0.5 || (carried && !carried->holder) || inv.pickingForceTimer > 0)
        return true;
    // force_inventory_timeout falls by 0.01 each tick, so a refreshed value of 1.0 keeps the
    // inventory shown for about 50 ticks after the pointer leaves.
    return globalNumber(inv, nm::force_inventory_timeout) > 0.5;
}

// The pointer near the bottom (or top) edge keeps the inventory out.
void pointerKeepsShown(Inventory& inv, const InventoryContext& ctx) {
    // Works only in scenes that use the inventory with no_hud off. A forced task blocks this
    // unless a forced item without a holder is also present.
    if (!ctx.play || !sceneUsesInventory(inv.rt, ctx.play) || numberOr(ctx.play->noHud, 0) >= 0.5) return;
    if (globalValue(inv, nm::forced_task).kind() == KindTask && !forcedItemWithoutHolder(inv)) return;
    const InventorySettings& s = inv.settings;
    // Falls back to 640x480 when there is no registry.
    const float w = inv.registry ? inv.registry->screenWidth : 640.0f;
    const float h = inv.registry ? inv.registry->screenHeight : 480.0f;
    // Excludes xRange pixels at each side: with w 640 and xRange 40, only x from 40 to 600 counts.
    if (ctx.pointerX < s.xRange || ctx.pointerX > w - s.xRange) return;
    // The entry range applies while hidden and the exit range otherwise, so the two ranges can
    // differ.
    const float range = inv.visibility == InventoryHidden ? s.yRangeIn : s.yRangeOut;
    // A non-negative range counts up from the bottom edge, and a negative one counts down from the
    // top: range -30 means pointerY <= 30.
    const bool near = range >= 0 ? ctx.pointerY >= h - range : ctx.pointerY <= -range;
    // Each tick near the edge resets the timeout to slideoutTimeout rather than adding to it.
    if (near) setGlobalNumber(inv, nm::force_inventory_timeout, s.slideoutTimeout);
}

// Only the first bar's element is checked; with no bars or no element, a slide counts as finished
// at once.
bool barAnimationFinished(const Inventory& inv) {
    const Element* e = inv.bars.empty() ? nullptr : inv.bars.front().element;
    return !e || !(e->flags & kElementAnimating);
}

// Calls setTaskState only on an actual change, and does nothing without a task or a runtime.
void setTaskEnabled(Inventory& inv, Task* task, bool enabled) {
    if (!task || !inv.rt) return;
    const int32_t state = enabled ? TaskEnabled : TaskDisabled;
    if (task->state != state) setTaskState(*inv.rt, task, state);
}

// Moves at most step and never overshoots: value 0.98, target 1, step 0.04 gives 1.
void moveTowards(float& value, float target, float step) {
    if (value < target) value = std::min(target, value + step);
    else if (value > target) value = std::max(target, value - step);
}

// An unset flag counts as on; a set flag must be at least 0.5.
bool customPlusShown(const Inventory& inv) {
    const Value v = globalValue(inv, nm::q_custom_plus_indication);
    return v.isEmpty() || numberOr(v, 0) >= 0.5;
}

// Runs a function with Show_hint set to start and gives Show_hint back.
double showHintAfter(Inventory& inv, const Value& function, const Value& task, double start) {
    // When task is a task object, the call runs with that task's owner, the task and its element
    // as context. The result is 0 if Show_hint cannot be resolved or holds no number.
    ScriptRuntime& rt = *inv.rt;
    VariableRef ref = rt.resolve(rt.global(), PrefixVariable, nm::Show_hint, true);
    if (!ref.variable) return 0;
    *ref.variable->slot = Value::makeNumber(start);
    ScriptCallContext context;
    if (Task* t = objectOfKind<Task>(task, KindTask))
        context = ScriptCallContext{.scriptObject = t->owner, .task = task, .element = t->element};
    callScript(rt, context, function);
    return numberOr(*ref.variable->slot, 0);
}

// Whether the item scene still has a task the player can do.
bool computePlus(Inventory& inv, InventoryItem& item) {
    ScriptRuntime* rt = inv.rt;
    Scene* scene = item.itemScene;
    if (!rt || !rt->global() || !scene || !scene->script) return false;
    // An on_hint handler on the item scene acts as a gate: unless it leaves Show_hint at 0.5 or
    // more, there is no plus. Without a handler, the task scan decides alone.
    if (FunctionRecord* f = findHandler(*rt, scene->script, nm::on_hint)) {
        ScriptRuntime& r = *rt;
        VariableRef ref = r.resolve(r.global(), PrefixVariable, nm::Show_hint, true);
        if (!ref.variable) return false;
        *ref.variable->slot = Value::makeNumber(0);
        callScript(r, ScriptCallContext{.scriptObject = scene->script}, f);
        if (numberOr(*ref.variable->slot, 0) < 0.5) return false;
    }
    // Walks the scene's tasks in table order and stops at the first that qualifies. A task must be
    // enabled and hintable, have a visible and active element, and not be tied to an item whose
    // count is 0. A task without its own on_hint still goes through showHintAfter with an empty
    // function and a start of 1.
    for (Variable* v : scene->script->tables[PrefixTask].order) {
        Task* task = v ? objectOfKind<Task>(*v->slot, KindTask) : nullptr;
        if (!task || task->state != TaskEnabled || !task->hintable) continue;
        Element* e = elementOf(task->element);
        if (!e || !e->visible() || !e->active()) continue;
        if (InventoryItem* object = itemOf(taskObject(*rt, *task)); object && object->count == 0) continue;
        const Value* onHint = task->variables.find(nm::on_hint);
        const Value taskValue = makeObjectValue(KindTask, task);
        if (showHintAfter(inv, onHint ? *onHint : Value(), taskValue, 1) >= 0.5) return true;
    }
    return false;
}

}  // namespace

// inventory_forced is rounded: a positive value forces the inventory on and a negative one forces
// it off. A value of 0.4 rounds to 0 and, like a non-number, falls back to "not a hidden-object
// scene".
bool sceneUsesInventory(ScriptRuntime* rt, const Scene* scene) {
    if (!scene) return false;
    const Value forced = sceneValue(rt, scene, nm::inventory_forced);
    const int n = forced.isNumber() ? nearestInt(forced.number) : 0;
    if (n > 0) return true;
    if (n < 0) return false;
    return !scene->hiddenObject;
}

// INVENTORY_ITEMS_VISIBLE overrides the setting when it is a nonzero number.
int visibleItemCount(const Inventory& inv) {
    const Value v = globalValue(inv, nm::INVENTORY_ITEMS_VISIBLE);
    if (v.isNumber() && v.number != 0) return nearestInt(v.number);
    return inv.settings.visibleItems;
}

// Reads the same global as visibleItemCount, so while it is set one scroll moves a full page: 5
// visible gives a step of 5.
int scrollStepOf(const Inventory& inv) {
    const Value v = globalValue(inv, nm::INVENTORY_ITEMS_VISIBLE);
    if (v.isNumber() && v.number != 0) return nearestInt(v.number);
    return inv.settings.scrollStep;
}

// The timers run down first, even on ticks that return early. The state machine then makes at most
// one move per tick. Undecided jumps straight to shown or hidden without sliding. Sliding states
// ignore wanted until the first bar's animation ends, so a reversal during a slide waits for it to
// finish. Any unknown state resets to undecided.
void updateInventoryVisibility(Inventory& inv, const InventoryContext& ctx) {
    if (inv.pickingForceTimer > 0) --inv.pickingForceTimer;
    const double timeout = globalNumber(inv, nm::force_inventory_timeout);
    if (timeout > 0) setGlobalNumber(inv, nm::force_inventory_timeout, std::max(0.0, timeout - 0.01));
    if (!ctx.active || !ctx.active->gameplay || ctx.layerSlotFullyOpen) return;
    // Runs before wantedShown so that a refreshed timeout already counts in this tick's decision.
    pointerKeepsShown(inv, ctx);
    const bool wanted = wantedShown(inv, ctx);
    switch (inv.visibility) {
        case InventoryUndecided:
            inv.visibility = wanted ? InventoryShown : InventoryHidden;
            callRootFunction(inv, wanted ? nm::on_inventory_show : nm::on_inventory_hide);
            break;
        case InventoryHidden:
            if (!wanted) break;
            inv.visibility = InventorySlidingIn;
            if (inv.settings.wobble)
                for (InventoryBar& bar : inv.bars) startBarWobble(inv, bar);
            callRootFunction(inv, nm::on_inventory_slidein);
            break;
        case InventorySlidingIn:
            if (barAnimationFinished(inv)) inv.visibility = InventoryShown;
            break;
        case InventoryShown:
            if (wanted) break;
            inv.visibility = InventorySlidingOut;
            callRootFunction(inv, nm::on_inventory_slideout);
            break;
        case InventorySlidingOut:
            if (barAnimationFinished(inv)) inv.visibility = InventoryHidden;
            break;
        default:
            inv.visibility = InventoryUndecided;
            break;
    }
}

// Undecided makes the next update pick shown or hidden without a slide. The timeout global is
// written only if it already has a value.
void resetInventoryVisibility(Inventory& inv) {
    inv.visibility = InventoryUndecided;
    inv.pickingForceTimer = 0;
    if (!globalValue(inv, nm::force_inventory_timeout).isEmpty()) setGlobalNumber(inv, nm::force_inventory_timeout, 0);
}

// Hover levels ease for every item, even in scenes without the inventory. The carried item never
// counts as hovered.
void layoutInventory(Inventory& inv, const InventoryContext& ctx) {
    const InventorySettings& s = inv.settings;
    const Value carried = carriedValue(inv);
    for (InventoryItem& item : inv.items) {
        const bool hovered = inv.hovered == &item && itemOf(carried) != &item;
        moveTowards(item.hoverLevel, hovered ? 1.0f : 0.0f, s.upscaleSpeed);
    }
    if (!sceneUsesInventory(inv.rt, ctx.play)) return;
    const int visible = visibleItemCount(inv);
    const float w = inv.registry ? inv.registry->screenWidth : 640.0f;
    const float h = inv.registry ? inv.registry->screenHeight : 480.0f;
    const bool arrowsOff = ctx.play && (numberOr(ctx.play->noHud, 0) >= 0.5 || numberOr(ctx.play->noInventory, 0) >= 0.5);
    for (InventoryBar& bar : inv.bars) {
        const float originX = bar.element ? bar.element->values[ValueX] : w / 2;
        const float originY = bar.element ? bar.element->values[ValueY] : h - s.itemSize / 2;
        // g centres the window on the origin: with 5 visible and slotWidth 80, g is -160, so d
        // from 0 to 4 lands from originX-160 to originX+160.
        const float g = visible >= 1 ? (1 - visible) * s.slotWidth / 2 : 0;
        for (InventoryItem* item : bar.items) {
            // At 0.04 per tick, a shift of one slot takes 25 ticks.
            moveTowards(item->animatedSlot, static_cast<float>(item->slot), 0.04f);
            const float d = item->animatedSlot - bar.scrollPosition;
            item->x = static_cast<float>(std::lround(d * s.slotWidth + g + originX));
            item->y = originY;
            item->width = item->height = s.itemSize;
            // Inside the window the value is 1, and it fades linearly over half a slot past either
            // edge: with 5 visible, d of -0.25 or 4.25 gives 0.5.
            if (d >= 0 && d <= visible - 1) item->visibilityInBar = 1;
            else if (d >= -0.5f && d < 0) item->visibilityInBar = (d + 0.5f) * 2;
            else if (d > visible - 1 && d <= visible - 0.5f) item->visibilityInBar = (visible - 0.5f - d) * 2;
            else item->visibilityInBar = 0;
            // The element's position is updated and marked dirty so the drawn picture follows the
            // item.
            if (item->element) {
                item->element->values[ValueX] = item->x;
                item->element->values[ValueY] = item->y;
                item->element->dirty = true;
            }
        }
        // Scrolling: a found object flying to an item brings it into view.
        float speed = bar.scrollSpeedOverride > 0 ? bar.scrollSpeedOverride : s.scrollSpeed;
        for (InventoryItem* item : bar.items) {
            // bringIntoView is used once. The target moves as little as needed: with scrollTarget
            // 0, visible 5 and slot 7, the target is 3. Speed is 3*0.025=0.075, so any such scroll
            // takes about 40 ticks. The override lasts until the position reaches the target.
            if (!item->bringIntoView) continue;
            item->bringIntoView = false;
            int target = bar.scrollTarget;
            if (item->slot < bar.scrollTarget) target = item->slot;
            else if (item->slot > bar.scrollTarget + visible - 1) target = item->slot - visible + 1;
            if (target == bar.scrollTarget) continue;
            bar.scrollSpeedOverride = speed = std::abs(target - bar.scrollTarget) * 0.025f;
            bar.scrollTarget = target;
        }
        moveTowards(bar.scrollPosition, static_cast<float>(bar.scrollTarget), speed);
        if (bar.scrollPosition == static_cast<float>(bar.scrollTarget)) bar.scrollSpeedOverride = 0;
        const int count = static_cast<int>(bar.items.size());
        // The left arrow is on once scrolled past the start, and the right arrow while items lie
        // beyond the window: with 8 items, 5 visible and target 3, 3+5<8 fails, so the right arrow
        // is off.
        setTaskEnabled(inv, bar.leftArrow, !arrowsOff && bar.scrollTarget > 0);
        setTaskEnabled(inv, bar.rightArrow, !arrowsOff && bar.scrollTarget + visible < count);
    }
}

// The carried item snaps to 0 while others ease by 0.02 per tick, taking 50 ticks for a full fade.
// The target is 1 while the play item slot shows this item's scene (idle, or closing on the tick
// the overlay changed), or while its scene is open and it has a replacement. Otherwise the target
// is 0 when used up, else 1 if shownCount is positive.
void updateInventoryPresence(Inventory& inv, const InventoryContext& ctx) {
    const InventoryItem* carried = itemOf(carriedValue(inv));
    for (InventoryItem& item : inv.items) {
        if (&item == carried) {
            item.presence = item.presenceTarget = 0;
            continue;
        }
        bool decided = false;
        if (item.itemScene) {
            const bool slotShows = ctx.play && ctx.play->gameplay && ctx.playItemSlotScene == item.itemScene &&
                                   (ctx.playItemSlotState == OverlayIdle ||
                                    (ctx.playItemSlotState == OverlayClosing && ctx.overlayChanged));
            if (slotShows || (numberOr(item.itemScene->isOpened, 0) > 0.5 && item.replacement)) {
                item.presenceTarget = 1;
                decided = true;
            }
        }
        if (!decided) item.presenceTarget = item.usedUp() ? 0.0f : item.shownCount() > 0 ? 1.0f : 0.0f;
        moveTowards(item.presence, item.presenceTarget, 0.02f);
    }
    // The picked-item captions run from 1 to their duration.
    for (InventoryItem& item : inv.items)
        if (item.tooltipTimer > 0 && ++item.tooltipTimer > item.tooltipDuration) item.tooltipTimer = 0;
}

// plus is recomputed each tick only for items with a positive count and an item scene; other items
// keep their last value.
void updateInventoryPlus(Inventory& inv, const InventoryContext& ctx) {
    const bool onHovered = isTrue(globalValue(inv, nm::hover_inventory_ps_on_hovered_item));
    const bool onPlus = isTrue(globalValue(inv, nm::hover_inventory_ps_on_active_plus_item));
    const bool customPlus = customPlusShown(inv);
    for (InventoryItem& item : inv.items) {
        if (item.count > 0 && item.itemScene) item.plus = computePlus(inv, item);
        // Particles stay on only while the inventory is shown and the active scene is not blocked.
        // They light on the hovered item once its hoverLevel reaches upscalePsFactor, or on a plus
        // item when plus indication is allowed.
        const bool on = inv.visibility == InventoryShown && !ctx.activeBlocked &&
                        ((onHovered && inv.hovered == &item && item.hoverLevel >= inv.settings.upscalePsFactor) ||
                         (onPlus && item.plus && customPlus));
        if (on == item.hoverParticlesOn) continue;
        item.hoverParticlesOn = on;
        // The hook sees only changes, with the new state.
        if (inv.hooks.later.hoverParticles) inv.hooks.later.hoverParticles(item, on);
    }
}

void startBarWobble(Inventory& inv, InventoryBar& bar) {
    (void)inv;
    bar.wobbleRunning = true;
    bar.wobbleTicks = 0;
    // Item delays count from the slot at the start of the window when the wobble begins.
    bar.wobbleFirstSlot = bar.scrollTarget;
}

void advanceInventoryWobble(Inventory& inv) {
    const InventorySettings& s = inv.settings;
    float total = 0;
    for (float t : s.wobbleTimes) total += t;
    // The wobble ends after all key spans plus the stagger of the last visible item: times summing
    // to 30, with 5 visible and a step of 4, stop it when the tick count reaches 47.
    const float end = total + (visibleItemCount(inv) - 1) * s.wobbleStep;
    for (InventoryBar& bar : inv.bars) {
        if (!bar.wobbleRunning) continue;
        if (++bar.wobbleTicks > end) bar.wobbleRunning = false;
    }
}

// There are seven keys: wobbleFactors[0..5] at the running sums of wobbleTimes, then 1 after the
// last span. Cosine easing gives the halfway value at u=0.5. Before 0 the result is the first
// factor, after the end it is 1, and a zero-length span jumps to its key.
float wobbleScaleAt(const InventorySettings& s, float t) {
    float keyTime[7], keyValue[7];
    keyTime[0] = 0;
    keyValue[0] = s.wobbleFactors[0];
    for (int i = 1; i < 6; ++i) {
        keyTime[i] = keyTime[i - 1] + s.wobbleTimes[i - 1];
        keyValue[i] = s.wobbleFactors[i];
    }
    keyTime[6] = keyTime[5] + s.wobbleTimes[5];
    keyValue[6] = 1;
    if (t <= 0) return keyValue[0];
    for (int i = 1; i < 7; ++i) {
        if (t > keyTime[i]) continue;
        const float span = keyTime[i] - keyTime[i - 1];
        if (span <= 0) return keyValue[i];
        const float u = (t - keyTime[i - 1]) / span;
        const float ease = (1 - std::cos(kPi * u)) / 2;
        return keyValue[i - 1] + (keyValue[i] - keyValue[i - 1]) * ease;
    }
    return 1;
}

// Each item lags r*wobbleStep ticks behind its bar, where r is its offset from wobbleFirstSlot
// clamped to the window. With a step of 4, an item two slots right has t = ticks - 8, so its alpha
// stays 0 until tick 8 and then grows over wobbleTime.
void itemWobble(const Inventory& inv, const InventoryBar& bar, const InventoryItem& item, float& alpha, float& scale) {
    alpha = scale = 1;
    if (!bar.wobbleRunning) return;
    const InventorySettings& s = inv.settings;
    const int visible = std::max(1, visibleItemCount(inv));
    const int r = std::clamp(item.slot - bar.wobbleFirstSlot, 0, visible - 1);
    const float t = bar.wobbleTicks - r * s.wobbleStep;
    alpha = std::clamp(t / s.wobbleTime, 0.0f, 1.0f);
    scale = wobbleScaleAt(s, t);
}

}  // namespace mengine
