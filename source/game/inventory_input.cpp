// The inventory's part of the pointer dispatch: the click tasks of the
// items, the item under the pointer, picking an item, dropping the carried
// object onto the bar and the scroll arrows.
#include <algorithm>
#include <cmath>

#include "game/inventory.h"
#include "game/inventory_internal.h"
#include "scene/hit_test.h"
#include "scene/scene_camera.h"
#include "script/names.h"
#include "script/tasks.h"

namespace mengine {

namespace {

// Switches the click task between enabled and disabled through the runtime. The call is made only
// when the state differs, so a task already in that state is not touched again. Items without a
// task, or an inventory without a runtime, are left as they are.
void setClickTask(Inventory& inv, InventoryItem& item, bool enabled) {
    if (!item.clickTask || !inv.rt) return;
    const int32_t state = enabled ? TaskEnabled : TaskDisabled;
    if (item.clickTask->state != state) setTaskState(*inv.rt, item.clickTask, state);
}

// Sets or clears the active flag on the arrow task's element. A missing task or element changes
// nothing.
void setArrowActive(Task* arrow, bool active) {
    Element* e = arrow ? elementOf(arrow->element) : nullptr;
    if (!e) return;
    if (active) e->flags |= kElementActive;
    else e->flags &= ~kElementActive;
}

// The scroll arrows of the bar fired this tick.
void arrowClicks(Inventory& inv, InventoryBar& bar) {
    // The clicked element comes from a hook; without that hook, or without a click, nothing
    // scrolls.
    Element* clicked = inv.hooks.clickedElement ? inv.hooks.clickedElement() : nullptr;
    if (!clicked) return;
    const int step = scrollStepOf(inv);
    const int count = static_cast<int>(bar.items.size());
    if (bar.leftArrow && elementOf(bar.leftArrow->element) == clicked) {
        // The root scroll handler runs before the target moves.
        callRootFunction(inv, nm::on_scroll_inventory);
        // Scrolling left moves back by one step but never below 0.
        bar.scrollTarget = std::max(0, bar.scrollTarget - step);
    } else if (bar.rightArrow && elementOf(bar.rightArrow->element) == clicked) {
        callRootFunction(inv, nm::on_scroll_inventory);
        // Scrolling right stops where the last page is full. With 20 items, 8 visible and step 5,
        // moving from 10 gives min(15, 12) = 12. With fewer items than the visible count, the
        // outer max keeps the target at 0.
        bar.scrollTarget = std::max(0, std::min(bar.scrollTarget + step, count - visibleItemCount(inv)));
    }
}

// The item's slot rectangle (through the root scene's camera) holds the
// screen point.
bool slotHolds(const Inventory& inv, const InventoryItem& item, float px, float py) {
    // The slot is clickWidth wide and itemSize tall, scaled by the camera's vertical scale and
    // centred on the item point mapped to the screen. Without an interface scene, the item
    // coordinates are used as screen coordinates. Left and top edges are inside the slot; right
    // and bottom edges are not.
    float cx = item.x, cy = item.y, scaleY = 1;
    if (inv.registry && inv.registry->interfaceScene) {
        const SceneCamera& camera = inv.registry->interfaceScene->sceneCamera;
        cameraToScreen(camera, inv.registry->screenWidth, inv.registry->screenHeight, cx, cy);
        scaleY = camera.scaleY;
    }
    const float halfW = inv.settings.clickWidth / 2;
    const float halfH = inv.settings.itemSize * scaleY / 2;
    return px >= cx - halfW && px < cx + halfW && py >= cy - halfH && py < cy + halfH;
}

// Returns true when this bar consumed the pointer this tick. The arrows stay inactive while the
// scroll position is still 0.001 or more away from its target. Items are examined only when the
// pointer, mapped into the hud camera, hits the bar element.
bool barInput(Inventory& inv, InventoryBar& bar, const InventoryContext& ctx) {
    const bool scrolling = std::fabs(bar.scrollPosition - static_cast<float>(bar.scrollTarget)) >= 0.001f;
    setArrowActive(bar.leftArrow, !scrolling);
    setArrowActive(bar.rightArrow, !scrolling);
    if (!sceneUsesInventory(inv.rt, ctx.play)) return false;
    arrowClicks(inv, bar);
    SceneRegistry* registry = inv.registry;
    if (!registry || !registry->hud || !bar.element || !ctx.pointerOnScreen) return false;
    float hx = ctx.pointerX, hy = ctx.pointerY;
    screenToCamera(registry->hud->sceneCamera, registry->screenWidth, registry->screenHeight, hx, hy);
    if (!hitTest(*registry, *bar.element, hx, hy)) return false;

    // Items outside a holder keep their click task enabled only while fully visible, not used up
    // and holding pieces. Items in a holder are handled by inventoryPreInput.
    for (InventoryItem* item : bar.items)
        if (!item->holder)
            setClickTask(inv, *item, !item->usedUp() && item->count > 0 && item->visibilityInBar >= 1);

    bool used = false;
    bool overItem = false;
    const Value carried = carriedValue(inv);
    if (inv.visibility == InventorySlidingIn || inv.visibility == InventoryShown) {
        InventoryItem* under = nullptr;
        for (InventoryItem* item : bar.items)
            if (item->clickTask && item->clickTask->state == TaskEnabled &&
                slotHolds(inv, *item, ctx.pointerX, ctx.pointerY)) {
                under = item;
                break;
            }
        // A used-up item under the pointer ends this bar's handling without consuming the pointer.
        if (under && under->usedUp()) return false;
        if (under && !carried.isEmpty()) {
            overItem = true;
        } else if (under) {
            if (inv.hooks.clearPointerTargets) inv.hooks.clearPointerTargets();
            InventoryItem* forced = itemOf(globalValue(inv, nm::forced_item));
            // A forced item blocks hovering over every other item, and over itself while it is in
            // a holder; the pointer still counts as used.
            if (!(forced && (forced != under || forced->holder))) {
                inv.hovered = under;
                // An item becomes pickable only with pieces left and none in flight.
                if (under->count > 0 && under->inFlight == 0) inv.pickable = under;
            }
            used = true;
        }
    }
    // A left click over an item while something is carried returns the carried object through
    // untake(0) and consumes the click.
    if (ctx.leftClick && !carried.isEmpty() && overItem) {
        if (inv.hooks.untake) inv.hooks.untake(0);
        if (inv.hooks.clearPointerTargets) inv.hooks.clearPointerTargets();
        return true;
    }
    // Picking goes through the inventory scene's input, and only for the pickable item of this
    // bar.
    if (ctx.leftClick && inv.pickable && inv.pickable->bar == bar.index && registry->inventory &&
        inv.hooks.processSceneInput && inv.hooks.processSceneInput(*registry->inventory)) {
        if (inv.hooks.clearClick) inv.hooks.clearClick();
        used = true;
    }
    return used;
}

}  // namespace

// Clears hover and pick every tick before barInput sets them again, so this must run before
// inventoryInput. Items in a holder get their click task enabled while they hold at least one
// piece and are not used up.
void inventoryPreInput(Inventory& inv, const InventoryContext& ctx) {
    inv.hovered = inv.pickable = nullptr;
    updateInventoryVisibility(inv, ctx);
    if (!sceneUsesInventory(inv.rt, ctx.play)) return;
    for (InventoryItem& item : inv.items)
        if (item.holder) setClickTask(inv, item, !item.usedUp() && item.count >= 1);
}

// Order: hud scene input, then a right click returning the carried object through untake(1), then
// every bar. All bars run even after one consumes the pointer, and the result is true if any step
// used it.
bool inventoryInput(Inventory& inv, const InventoryContext& ctx) {
    bool used = false;
    if (inv.registry && inv.registry->hud && inv.hooks.processSceneInput)
        used = inv.hooks.processSceneInput(*inv.registry->hud);
    if (ctx.rightClick && !carriedValue(inv).isEmpty() && inv.hooks.untake) inv.hooks.untake(1);
    for (InventoryBar& bar : inv.bars)
        if (barInput(inv, bar, ctx)) used = true;
    return used;
}

}  // namespace mengine
