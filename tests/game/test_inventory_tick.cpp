// The inventory's per-tick behaviour: the visibility state machine with the
// root handlers, layout and visibility at the edges of the view, scrolling
// with the arrows, the click tasks, picking and dropping over the bar,
// presence and the wobble curve.
#include <gtest/gtest.h>

#include "game/inventory_fixture.h"
#include "script/tasks.h"

using namespace mengine;
using namespace inventory_test;

namespace {

// Fixture for the per-tick tests. SetUp only loads the scene, and each test calls makeBar itself
// so it can choose the item count and the build settings.
class InventoryTickTest : public InventoryFixture {
protected:
    void SetUp() override { load(); }

    // n items "i0".."i9" in the bar, a bar element covering the bottom
    // strip and the two arrows with their tasks.
    void makeBar(int n, const std::string& buildText = "") {
        // The settings are replaced before any item is added or built, so the first layout already
        // uses values such as inventory_visible_items.
        if (!buildText.empty()) inv.settings = readInventorySettings(scene_test::buildConfig(buildText).get());
        bar = add("inventory_items", *registry().hud);
        // The script-visible position and the laid-out absolute position are set to the same
        // numbers, so scripts and layout agree on where the bar is.
        bar->values[ValueX] = bar->absX = 320;
        bar->values[ValueY] = bar->absY = 440;
        bar->absW = 640;
        bar->absH = 80;
        left = add("arrow_l", *registry().hud);
        right = add("arrow_r", *registry().hud);
        // The two tasks have empty bodies and are bound to the arrow elements. The bar finds them
        // as its left and right arrows, whose enabled state the scroll tests check.
        runScript("task inventory_left \"\" $arrow_l {\n do {\n }\n}\n"
                  "task inventory_right \"\" $arrow_r {\n do {\n }\n}\n",
                  registry().hud);
        for (int i = 0; i < n; ++i) addItem("i" + std::to_string(i));
        build();
        // After build, each item gets one piece through changeItem and a presence of 1. The items
        // therefore start fully present instead of fading in from zero.
        for (int i = 0; i < n; ++i) {
            InventoryItem& it = item("i" + std::to_string(i));
            changeItem(inv, it, 1, 0, -1);
            it.presence = 1;
        }
        // The hook returns whatever the test stores in clicked. A test simulates an arrow click by
        // pointing clicked at the arrow and ends it by setting clicked back to null.
        inv.hooks.clickedElement = [this] { return clicked; };
        setGlobal("force_inventory", 1);  // the state machine keeps it shown
    }

    // The click task "click_<item>" of an item, declared in the inventory
    // scene and bound through item_click_task.
    Task* clickTask(const std::string& itemName) {
        // Declares an action on the item's element and binds it through item_click_task in init.
        // The returned pointer is what the inventory stored for the item, so it is null if the
        // binding did not take.
        runScript("action click_" + itemName + " \"\" $" + itemName + " {\n do {\n }\n}\n"
                  "init {\n set ^" + itemName + ".item_click_task @click_" + itemName + "\n}\n",
                  registry().inventory);
        return item(itemName).clickTask;
    }

    // One inventory tick, always in this order: the pre-input and input steps see the layout left
    // by the previous tick, then layout and presence are updated.
    void tick() {
        inventoryPreInput(inv, ctx);
        inventoryInput(inv, ctx);
        layoutInventory(inv, ctx);
        updateInventoryPresence(inv, ctx);
    }

    Element* bar = nullptr;
    Element* left = nullptr;
    Element* right = nullptr;
    // Null means nothing is clicked this tick.
    Element* clicked = nullptr;
};

TEST_F(InventoryTickTest, RightArrowStopsAtTheLastFullView) {
    makeBar(10);
    // The counter goes up once for each arrow click that actually starts a scroll.
    runScript("fun on_scroll_inventory {\n add #scrolls 1\n}\ninit {\n set #scrolls 0\n}\n");
    layoutInventory(inv, ctx);
    InventoryBar& b = inv.bars[0];
    EXPECT_EQ(b.leftArrow->state, TaskDisabled);
    // With 10 items, 8 visible and the position at 0, only the right arrow can scroll.
    EXPECT_EQ(b.rightArrow->state, TaskEnabled);
    clicked = right;
    inventoryInput(inv, ctx);
    EXPECT_EQ(b.scrollTarget, 2);  // step 5, but only 2 slots are left to show
    EXPECT_EQ(num("scrolls"), 1);
    clicked = nullptr;
    layoutInventory(inv, ctx);
    // One layout moves the position 0.15 of a slot toward the target. The loop below runs more
    // than enough layouts to settle exactly on 2.
    EXPECT_FLOAT_EQ(b.scrollPosition, 0.15f);
    // The arrow states follow the target, 2, not the position, which is still near 0.
    EXPECT_EQ(b.leftArrow->state, TaskEnabled);
    EXPECT_EQ(b.rightArrow->state, TaskDisabled);
    // While the bar scrolls its arrows take no clicks.
    inventoryInput(inv, ctx);
    EXPECT_FALSE(left->active());
    EXPECT_FALSE(right->active());
    for (int i = 0; i < 20; ++i) layoutInventory(inv, ctx);
    EXPECT_FLOAT_EQ(b.scrollPosition, 2);
    inventoryInput(inv, ctx);
    EXPECT_TRUE(left->active());
    clicked = left;
    inventoryInput(inv, ctx);
    // From 2, a left step of 5 stops at 0, the first slot.
    EXPECT_EQ(b.scrollTarget, 0);
    EXPECT_EQ(num("scrolls"), 2);
}

TEST_F(InventoryTickTest, ItemsVisibleSettingAndScriptOverride) {
    makeBar(10, "inventory_visible_items=6\ninventory_scroll_step=3");
    // The build text sets 6 visible items and a step of 3. With no script override, these come
    // straight from the settings.
    EXPECT_EQ(visibleItemCount(inv), 6);
    setGlobal("INVENTORY_ITEMS_VISIBLE", 0);  // 0 falls back to the setting
    EXPECT_EQ(visibleItemCount(inv), 6);
    EXPECT_EQ(scrollStepOf(inv), 3);
    clicked = right;
    inventoryInput(inv, ctx);
    // From 0, a step of 3 fits, because 10 - 6 = 4 slots remain to show.
    EXPECT_EQ(inv.bars[0].scrollTarget, 3);
    setGlobal("INVENTORY_ITEMS_VISIBLE", 4);
    EXPECT_EQ(visibleItemCount(inv), 4);
    // While the override is in force, the step follows the visible count instead of the configured
    // 3.
    EXPECT_EQ(scrollStepOf(inv), 4);
    // From 3, a step of 4 would reach 7, so it is clamped to the last full view.
    inventoryInput(inv, ctx);
    EXPECT_EQ(inv.bars[0].scrollTarget, 6);  // 10 - 4
}

// Slots are 80 wide, so slot n sits at x = 40 + 80 × (n − scroll). Visibility falls linearly over
// half a slot at each edge. On the left, a centre at 40 gives 1 and a centre at 0 gives 0; for
// example, scroll 0.25 puts slot 0 at 20, giving 0.5. On the right, a centre at 600 gives 1 and
// 640 gives 0, so slot 8 at scroll 0.75 is at 620 with 0.5.
TEST_F(InventoryTickTest, VisibilityInBarFadesOverHalfASlot) {
    makeBar(10);
    struct Case {
        float scroll;
        int slot;
        float visibility;
        float x;
    } cases[] = {
        {0, 0, 1, 40},        {0, 7, 1, 600},      {0, 8, 0, 680},  // 8 visible: slots 0..7
        {0.25f, 0, 0.5f, 20}, {0.5f, 0, 0, 0},     {0.75f, 0, 0, -20},
        {0.75f, 8, 0.5f, 620}, {0.5f, 8, 0, 640},  {0.25f, 8, 0, 660},
        {1, 0, 0, -40},       {1, 8, 1, 600},
    };
    InventoryBar& b = inv.bars[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scroll << " slot " << c.slot);
        b.scrollPosition = c.scroll;
        b.scrollTarget = 0;
        layoutInventory(inv, ctx);
        // The item is looked up by slot through the bar's item list, which follows the order the
        // items were added in.
        const InventoryItem& it = *b.items[static_cast<size_t>(c.slot)];
        EXPECT_FLOAT_EQ(it.visibilityInBar, c.visibility);
        EXPECT_FLOAT_EQ(it.x, c.x);
        EXPECT_FLOAT_EQ(it.y, 440);
        // Layout writes x both to the item and to its element's script value.
        EXPECT_FLOAT_EQ(it.element->values[ValueX], c.x);
    }
}

TEST_F(InventoryTickTest, ClickTasksFollowVisibilityAndPointerPicksTheItem) {
    makeBar(10);
    Task* first = clickTask("i0");
    Task* second = clickTask("i1");
    Task* ninth = clickTask("i8");
    bool inventorySceneRan = false, clickCleared = false;
    // Records whether the inventory scene was offered the input, and claims the input only for
    // that scene, so the test can see whether the click was routed there.
    inv.hooks.processSceneInput = [&](Scene& s) {
        if (&s == registry().inventory) inventorySceneRan = true;
        return &s == registry().inventory;
    };
    inv.hooks.clearClick = [&] { clickCleared = true; };
    inv.visibility = InventoryShown;
    InventoryBar& b = inv.bars[0];
    // At scroll 0.25, slot 1's centre lands on x = 100 with full visibility. Slot 0 is at half
    // visibility and slot 8 is at x 660, out of view.
    b.scrollPosition = 0.25f;  // slot 0 half out of view on the left
    b.scrollTarget = 0;
    layoutInventory(inv, ctx);
    ctx.pointerX = 100;  // over i1 (x = 100)
    ctx.pointerY = 440;
    tick();
    // Slot 0's click task is disabled even though it is half visible, as is slot 8's out of view.
    // Only the fully visible slot 1 is enabled.
    EXPECT_EQ(first->state, TaskDisabled);
    EXPECT_EQ(second->state, TaskEnabled);
    EXPECT_EQ(ninth->state, TaskDisabled);
    EXPECT_EQ(inv.hovered, &item("i1"));
    EXPECT_EQ(inv.pickable, &item("i1"));
    // Hovering alone does not hand the input to the inventory scene.
    EXPECT_FALSE(inventorySceneRan);
    ctx.leftClick = true;
    // A left click over the pickable item returns true, passes the input to the inventory scene
    // and clears the click.
    EXPECT_TRUE(inventoryInput(inv, ctx));
    EXPECT_TRUE(inventorySceneRan);
    EXPECT_TRUE(clickCleared);
    // Off the bar nothing is hovered.
    ctx.leftClick = false;
    // y 200 is well above the bar's strip around y 440.
    ctx.pointerY = 200;
    tick();
    EXPECT_EQ(inv.hovered, nullptr);
    // Hover grows while hovered and shrinks after.
    ctx.pointerY = 440;
    // Ten hovered ticks after the unhovered one leave hoverLevel at 0.3.
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_NEAR(item("i1").hoverLevel, 0.3f, 1e-4);
}

TEST_F(InventoryTickTest, CarriedObjectDropsOnTheBar) {
    makeBar(3);
    clickTask("i0");
    // The element value of the left arrow serves as the carried object. The untake hook records
    // its flag and empties carried, as a drop does.
    Value carried = elementValue(left);
    std::vector<int> drops;
    inv.hooks.carried = [&] { return carried; };
    inv.hooks.untake = [&](int flag) {
        drops.push_back(flag);
        carried = Value();
    };
    inv.visibility = InventoryShown;
    layoutInventory(inv, ctx);
    ctx.pointerX = item("i0").x;
    ctx.pointerY = 440;
    tick();
    EXPECT_EQ(inv.hovered, nullptr);  // carrying: only over the bar
    ctx.leftClick = true;
    // Pre-input runs again so that the click set on the previous line is seen before input.
    inventoryPreInput(inv, ctx);
    EXPECT_TRUE(inventoryInput(inv, ctx));
    // A left click over the bar while carrying drops the object with flag 0.
    EXPECT_EQ(drops, std::vector<int>{0});
    // A right click drops with flag 1.
    carried = elementValue(left);
    ctx.leftClick = false;
    ctx.rightClick = true;
    // The pointer is far above the bar, yet the right click still drops, so the flag-1 drop does
    // not depend on position.
    ctx.pointerY = 100;
    inventoryInput(inv, ctx);
    EXPECT_EQ(drops, (std::vector<int>{0, 1}));
}

TEST_F(InventoryTickTest, HolderItemsClickTaskFollowsItsCount) {
    // The shelf is added to the room before the bar is built, and is then set as the item's
    // holder.
    Element* shelf = add("shelf", *room);
    makeBar(1);
    Task* task = clickTask("i0");
    item("i0").holder = shelf;
    inventoryPreInput(inv, ctx);
    // A held item with one piece keeps its click task enabled.
    EXPECT_EQ(task->state, TaskEnabled);
    changeItem(inv, item("i0"), -1, 0, -1);
    inventoryPreInput(inv, ctx);
    // Once its count goes back to zero, the task is disabled on the next pre-input.
    EXPECT_EQ(task->state, TaskDisabled);
}

class InventoryVisibilityTest : public InventoryTickTest {
protected:
    void SetUp() override {
        InventoryTickTest::SetUp();
        makeBar(2);
        // The force set by makeBar is cleared, so the state machine's own rules decide.
        setGlobal("force_inventory", 0);
        runScript(
            "fun on_inventory_show {\n add #show 1\n}\nfun on_inventory_hide {\n add #hide 1\n}\n"
            "fun on_inventory_slidein {\n add #slidein 1\n}\nfun on_inventory_slideout {\n add #slideout 1\n}\n"
            "init {\n set #show 0\n set #hide 0\n set #slidein 0\n set #slideout 0\n}\n");
        ctx.pointerX = 320;
        ctx.pointerY = 100;  // away from the bottom edge
    }
    // Joins the show, hide, slidein and slideout counts as one digit each. For example, "0110"
    // means one hide and one slide-in. This reads correctly only while each count stays below 10.
    std::string calls() {
        return std::to_string(static_cast<int>(num("show"))) + std::to_string(static_cast<int>(num("hide"))) +
               std::to_string(static_cast<int>(num("slidein"))) + std::to_string(static_cast<int>(num("slideout")));
    }
};

TEST_F(InventoryVisibilityTest, StatesFollowWhatIsWantedAndTheBarAnimation) {
    updateInventoryVisibility(inv, ctx);
    EXPECT_EQ(inv.visibility, InventoryHidden);
    // The first update from the start state lands in Hidden and still calls on_inventory_hide.
    EXPECT_EQ(calls(), "0100");
    setGlobal("force_inventory", 1);
    updateInventoryVisibility(inv, ctx);
    EXPECT_EQ(inv.visibility, InventorySlidingIn);
    EXPECT_EQ(calls(), "0110");
    bar->flags |= kElementAnimating;  // the script's slide is running
    updateInventoryVisibility(inv, ctx);
    EXPECT_EQ(inv.visibility, InventorySlidingIn);
    bar->flags &= ~kElementAnimating;
    updateInventoryVisibility(inv, ctx);
    // Sliding in ends as soon as the bar is no longer animating, and on_inventory_show is not
    // called for it.
    EXPECT_EQ(inv.visibility, InventoryShown);
    setGlobal("force_inventory", 0);
    updateInventoryVisibility(inv, ctx);
    EXPECT_EQ(inv.visibility, InventorySlidingOut);
    EXPECT_EQ(calls(), "0111");
    // With the animation flag clear, the slide-out finishes on the very next update.
    updateInventoryVisibility(inv, ctx);
    EXPECT_EQ(inv.visibility, InventoryHidden);
    // A scene switch decides afresh: shown at once.
    resetInventoryVisibility(inv);
    setGlobal("force_inventory", 1);
    updateInventoryVisibility(inv, ctx);
    EXPECT_EQ(inv.visibility, InventoryShown);
    // After the reset, only on_inventory_show is added to the earlier counts.
    EXPECT_EQ(calls(), "1111");
}

TEST_F(InventoryVisibilityTest, PointerAtTheBottomKeepsItOutForTheTimeout) {
    updateInventoryVisibility(inv, ctx);
    ASSERT_EQ(inv.visibility, InventoryHidden);
    ctx.pointerY = 460;  // within 40 of the bottom
    updateInventoryVisibility(inv, ctx);
    EXPECT_EQ(inv.visibility, InventorySlidingIn);
    // Reaching the bottom edge sets the timeout variable to 1. The same update starts the
    // slide-in.
    EXPECT_DOUBLE_EQ(num("force_inventory_timeout"), 1);
    updateInventoryVisibility(inv, ctx);
    ASSERT_EQ(inv.visibility, InventoryShown);
    ctx.pointerY = 100;
    // Counts down by 0.01 a tick and lets go once at 0.5 or below.
    int ticks = 0;
    while (inv.visibility == InventoryShown && ticks < 200) {
        updateInventoryVisibility(inv, ctx);
        ++ticks;
    }
    EXPECT_EQ(ticks, 50);  // from 0.99 after the tick that slid it in
    EXPECT_EQ(inv.visibility, InventorySlidingOut);
    // Too far to the side does not count.
    ctx.pointerX = 100;
    ctx.pointerY = 470;
    // The first update finishes the pending slide-out, and the second stays Hidden because x 100
    // lies outside the edge region.
    updateInventoryVisibility(inv, ctx);
    updateInventoryVisibility(inv, ctx);
    EXPECT_EQ(inv.visibility, InventoryHidden);
}

// Each case starts from the same reset state. It sets one condition and expects the first update
// after resetInventoryVisibility to land directly in Shown or Hidden. No_inventory, No_hud without
// flight, forced_task and inventory_hidden each hide the inventory even when it is forced. A
// forced item, a picking timer or a carried item shows it.
TEST_F(InventoryVisibilityTest, RulesInOrder) {
    struct Case {
        const char* label;
        std::function<void()> setup;
        bool shown;
    } cases[] = {
        {"nothing", [] {}, false},
        {"No_inventory", [&] { room->noInventory = Value::makeNumber(1); setGlobal("force_inventory", 1); }, false},
        {"No_hud without flight", [&] { room->noHud = Value::makeNumber(1); setGlobal("force_inventory", 1); }, false},
        {"No_hud with flight", [&] { room->noHud = Value::makeNumber(1); inv.flying = true; }, true},
        {"forced task", [&] {
             setGlobal("force_inventory", 1);
             *rt().resolve(rt().global(), PrefixVariable, atoms().intern("forced_task"), true).variable->slot =
                 makeObjectValue(KindTask, inv.bars[0].leftArrow);
         }, false},
        {"forced item wins over the task", [&] {
             *rt().resolve(rt().global(), PrefixVariable, atoms().intern("forced_task"), true).variable->slot =
                 makeObjectValue(KindTask, inv.bars[0].leftArrow);
             *rt().resolve(rt().global(), PrefixVariable, atoms().intern("forced_item"), true).variable->slot =
                 itemValue(&item("i0"));
         }, true},
        {"inventory_hidden", [&] { setGlobal("force_inventory", 1); run("set #inventory_hidden 1", room); }, false},
        {"picking timer", [&] { inv.pickingForceTimer = 5; }, true},
        {"carried item", [&] { inv.hooks.carried = [&] { return itemValue(&item("i1")); }; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every input a case can change is cleared here, so no case leaks into the next one.
        room->noInventory = room->noHud = Value();
        inv.flying = false;
        inv.pickingForceTimer = 0;
        inv.hooks.carried = nullptr;
        setGlobal("force_inventory", 0);
        for (const char* n : {"forced_task", "forced_item"})
            *rt().resolve(rt().global(), PrefixVariable, atoms().intern(n), true).variable->slot = Value();
        run("set #inventory_hidden 0", room);
        // The reset makes the following update decide at once instead of sliding, which is what
        // lets the expectation name only Shown or Hidden.
        resetInventoryVisibility(inv);
        c.setup();
        updateInventoryVisibility(inv, ctx);
        EXPECT_EQ(inv.visibility, c.shown ? InventoryShown : InventoryHidden);
    }
}

TEST_F(InventoryTickTest, PresenceFollowsCountsCarryAndTheItemScene) {
    addItem("item_key");
    makeBar(1);
    InventoryItem& key = item("item_key");
    InventoryItem& plain = item("i0");
    // An empty value means nothing is carried.
    Value carried;
    inv.hooks.carried = [&] { return carried; };
    changeItem(inv, key, 1, 0, -1);
    updateInventoryPresence(inv, ctx);
    // The key was added after build with no presence set. One update raises it from 0 by 0.02.
    EXPECT_FLOAT_EQ(key.presence, 0.02f);
    carried = itemValue(&plain);
    updateInventoryPresence(inv, ctx);
    // An item that is being carried drops to zero presence at once.
    EXPECT_EQ(plain.presence, 0);
    carried = Value();
    restorePresence(plain);  // dropped: full presence at once
    updateInventoryPresence(inv, ctx);
    EXPECT_EQ(plain.presence, 1);
    // A piece still flying does not count yet.
    plain.inFlight = 1;
    updateInventoryPresence(inv, ctx);
    // While a piece is in flight, presence falls by 0.02 per update instead of staying at 1.
    EXPECT_FLOAT_EQ(plain.presence, 0.98f);
    // The open close-up keeps its item present even when it has run out.
    key.count = 0;
    key.presence = 1;
    ctx.playItemSlotScene = itemScene;
    ctx.playItemSlotState = 0;
    updateInventoryPresence(inv, ctx);
    EXPECT_EQ(key.presence, 1);
    ctx.playItemSlotState = 2;  // closing
    updateInventoryPresence(inv, ctx);
    // Once the close-up is in state 2, the run-out key starts losing presence again, at 0.02 per
    // update.
    EXPECT_FLOAT_EQ(key.presence, 0.98f);
}

TEST_F(InventoryTickTest, PlusFlagFromTheItemSceneAndHoverParticles) {
    addItem("item_key");
    Element* box = add("box", *itemScene);
    makeBar(0);
    setGlobal("Show_hint", 0);  // the engine's variable, bound before scripts compile
    // The item scene's on_hint copies #hint_level into the engine's Show_hint. Setting #hint_level
    // to 0 or 1 later therefore decides whether the scene has something to do.
    runScript("fun on_hint {\n set ##Show_hint #hint_level\n}\n"
              "task look_box \"\" $box {\n do {\n }\n}\ninit {\n set #hint_level 1\n enable @look_box\n}\n",
              itemScene);
    // The task is found by name through the item scene's script, then marked hintable so the plus
    // check considers it.
    Variable* v = rt().findVariable(itemScene->script, PrefixTask, atoms().intern("look_box"));
    ASSERT_NE(v, nullptr);
    Task* look = objectOfKind<Task>(*v->slot, KindTask);
    look->hintable = true;
    InventoryItem& key = item("item_key");
    changeItem(inv, key, 1, 0, -1);
    std::vector<int> particles;
    // Records each on or off call, as 1 or 0, in order.
    inv.hooks.later.hoverParticles = [&](InventoryItem&, bool on) { particles.push_back(on); };
    setGlobal("hover_inventory_ps_on_active_plus_item", 1);
    inv.visibility = InventoryShown;
    updateInventoryPlus(inv, ctx);
    EXPECT_TRUE(key.plus);
    // With the item scene's hintable task on a visible element, the held key gets the plus flag.
    // Particles are switched on once, because the hover setting is 1.
    EXPECT_EQ(particles, std::vector<int>{1});
    // A custom indication turns the particles of plus items off.
    setGlobal("?custom_plus_indication", 0);
    updateInventoryPlus(inv, ctx);
    EXPECT_EQ(particles, (std::vector<int>{1, 0}));
    setGlobal("?custom_plus_indication", 1);
    // The scene's own on_hint says there is nothing to do.
    run("set #hint_level 0", itemScene);
    updateInventoryPlus(inv, ctx);
    EXPECT_FALSE(key.plus);
    // A hidden element takes no input.
    run("set #hint_level 1", itemScene);
    box->flags &= ~kElementVisible;
    updateInventoryPlus(inv, ctx);
    EXPECT_FALSE(key.plus);
    box->flags |= kElementVisible;
    updateInventoryPlus(inv, ctx);
    EXPECT_TRUE(key.plus);
    // Items with nothing held are not examined.
    changeItem(inv, key, -1, 0, -1);
    key.plus = false;
    updateInventoryPlus(inv, ctx);
    EXPECT_FALSE(key.plus);
}

TEST(InventoryWobbleTest, CurveKeysAndEasing) {
    InventorySettings s;
    s.wobbleFactors[0] = 0.5f;
    s.wobbleFactors[1] = 1.5f;
    // Keys 2 to 4 are 1.5 and key 5 is then set to 0.9. The keys lie 50 ticks apart, from 0 to
    // 250, and the curve eases back to 1 at 300 and stays there. For example, at 275 it is halfway
    // from 0.9 to 1.0, giving 0.95.
    for (int i = 2; i < 6; ++i) s.wobbleFactors[i] = 1.5f;
    s.wobbleFactors[5] = 0.9f;
    EXPECT_FLOAT_EQ(wobbleScaleAt(s, 0), 0.5f);
    EXPECT_FLOAT_EQ(wobbleScaleAt(s, 25), 1.0f);  // halfway eases to the middle
    EXPECT_FLOAT_EQ(wobbleScaleAt(s, 50), 1.5f);
    EXPECT_FLOAT_EQ(wobbleScaleAt(s, 250), 0.9f);
    EXPECT_FLOAT_EQ(wobbleScaleAt(s, 275), 0.95f);
    EXPECT_FLOAT_EQ(wobbleScaleAt(s, 300), 1.0f);
    EXPECT_FLOAT_EQ(wobbleScaleAt(s, 1000), 1.0f);
}

TEST_F(InventoryTickTest, WobbleDelaysEachVisibleSlot) {
    makeBar(3, "inventory_wobble=1\ninventory_wobble_time=0.2\ninventory_wobble_step=0.1");
    runScript("init {\n set #x 0\n}\n");
    setGlobal("force_inventory", 1);
    // Starting from Hidden with the inventory forced makes this update show the bar, which starts
    // its wobble.
    inv.visibility = InventoryHidden;
    updateInventoryVisibility(inv, ctx);
    InventoryBar& b = inv.bars[0];
    ASSERT_TRUE(b.wobbleRunning);
    for (int i = 0; i < 20; ++i) advanceInventoryWobble(inv);
    float alpha0, scale0, alpha1, scale1, alpha2, scale2;
    itemWobble(inv, b, item("i0"), alpha0, scale0);
    itemWobble(inv, b, item("i1"), alpha1, scale1);
    itemWobble(inv, b, item("i2"), alpha2, scale2);
    // A step of 0.1 delays each slot by 10 ticks, and a time of 0.2 fades each slot in over 20
    // ticks. After 20 advances, slot 0 is fully in, slot 1 is halfway (10 of 20) and slot 2 is
    // just starting.
    EXPECT_FLOAT_EQ(alpha0, 1);
    EXPECT_FLOAT_EQ(alpha1, 0.5f);
    EXPECT_FLOAT_EQ(alpha2, 0);
    // 300 ticks of curve plus 7 slots of 10 ticks.
    for (int i = 20; i < 370; ++i) advanceInventoryWobble(inv);
    EXPECT_TRUE(b.wobbleRunning);
    advanceInventoryWobble(inv);
    // The wobble stops on the 371st advance. That is 300 curve ticks plus 70 of delay for the
    // eighth visible slot.
    EXPECT_FALSE(b.wobbleRunning);
}

}  // namespace
