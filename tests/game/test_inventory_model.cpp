// Inventory counts, bars and the script side: change() with its clamps,
// insertion and removal with renumbering, removal while the item's close-up
// is open, replace, reset_inventory, the item properties, bars from
// game.cfg and item versions with their pictures.
#include <gtest/gtest.h>

#include "core/assets/image_asset.h"
#include "core/text/localization.h"
#include "game/inventory_fixture.h"
#include "platform/log.h"
#include "support/test_support.h"

using namespace mengine;
using namespace inventory_test;

namespace {

// Each test starts from a plain load(); tests that add their own items call build() after adding
// them, as makeItems does.
class InventoryModelTest : public InventoryFixture {
protected:
    void SetUp() override { load(); }

    // Items "a".."e" (and more) made in the inventory scene.
    void makeItems(int n) {
        // Names are single letters counted from 'a', so makeItems(10) gives a through j; build()
        // runs once, after every item is added.
        for (int i = 0; i < n; ++i) addItem(std::string(1, static_cast<char>('a' + i)));
        build();
    }
};

// One row of the change table: the item's total, usedCount and count before the call, the two
// deltas handed to changeItem, and the count, usedCount and bar membership expected afterwards.
struct ChangeCase {
    int total, used, count;
    int countDelta, usedDelta;
    int wantCount, wantUsed;
    bool wantInBar;
};

TEST_F(InventoryModelTest, ChangeClampsCountsAndDecidesTheBar) {
    makeItems(1);
    InventoryItem& a = item("a");
    // Worked row: total 3, used 2, count 1 with a used delta of +5 gives used 7, held to 3; the
    // room left, total minus used, is then 0, so count drops to 0 and the item leaves the bar.
    const ChangeCase cases[] = {
        {3, 0, 0, +1, 0, 1, 0, true},    // picked
        {3, 0, 2, +5, 0, 3, 0, true},    // never above total - used
        {3, 1, 2, +5, 0, 2, 1, true},
        {3, 3, 0, +1, 0, 0, 3, false},   // used up: never enters a bar
        {3, 0, 2, -1, +1, 1, 1, true},   // one used
        {3, 0, 2, -2, +2, 0, 2, false},  // none held
        {3, 2, 1, 0, +5, 0, 3, false},   // used clamps to total, count follows
        {3, 2, 0, 0, -9, 0, 0, false},   // used not below 0
        {1, 0, 0, -4, 0, 0, 0, false},
        {0, 0, 0, +1, 0, 0, 0, false},   // nothing to hold
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "total " << c.total << " used " << c.used << " count " << c.count
                                        << " change " << c.countDelta << "," << c.usedDelta);
        // resetInventory empties the bars between rows; the three fields are written right after
        // it, so whatever it does to the counts does not leak into the next row.
        resetInventory(inv);
        a.total = c.total;
        a.usedCount = c.used;
        a.count = c.count;
        // A row starts in the bar only when it holds pieces and is not used up; -1 is the same
        // append position the changeItem calls use.
        if (c.count > 0 && c.used < c.total) insertItem(inv, a, -1);
        changeItem(inv, a, c.countDelta, c.usedDelta, -1);
        EXPECT_EQ(a.count, c.wantCount);
        EXPECT_EQ(a.usedCount, c.wantUsed);
        // A slot of -1 marks an item outside every bar, so slot >= 0 is the membership test.
        EXPECT_EQ(a.slot >= 0, c.wantInBar);
        EXPECT_EQ(barNames(), c.wantInBar ? "a" : "");
        ASSERT_NE(a.element, nullptr);
        // The item's scene element is shown exactly while the item sits in a bar.
        EXPECT_EQ(a.element->visible(), c.wantInBar);
    }
}

TEST_F(InventoryModelTest, ScriptCommandsUseAndPickItem) {
    makeItems(2);
    // Trace for b: total 5, pick 4 gives count 4; use 9 can only use the 4 held, leaving count 0
    // and used 4; with used reset to 0, pick 2 gives count 2, use -1 leaves it, and a bare use
    // takes one, leaving count 1 and used 1.
    run("set ^a.Total_count 3\nset ^a.used_count 3\npick_item ^a\nset #after_used ^a.count\n"
        "set ^b.Total_count 5\npick_item ^b 4\nuse ^b 9\nset #b_count ^b.count\nset #b_used ^b.used_count\n"
        "set ^b.used_count 0\npick_item ^b 2\nuse ^b -1\nset #b_negative ^b.count\nuse ^b\nset #b_one ^b.count");
    EXPECT_EQ(num("after_used"), 0);  // used up: pick_item changes nothing
    EXPECT_EQ(item("a").slot, -1);
    EXPECT_EQ(num("b_count"), 0);     // use 9 with 4 held uses 4
    EXPECT_EQ(num("b_used"), 4);
    EXPECT_EQ(num("b_negative"), 2);  // a negative n changes nothing
    EXPECT_EQ(num("b_one"), 1);
    EXPECT_EQ(item("b").usedCount, 1);
    EXPECT_EQ(barNames(), "b");
}

TEST_F(InventoryModelTest, UseWithoutItemTakesTheItemJustUsed) {
    makeItems(1);
    item("a").total = 3;
    changeItem(inv, item("a"), 3, 0, -1);
    // With no item named, use falls back to lastFired.usedObject; from count 3, the bare use and
    // use 1 each take one piece, leaving count 1 and used 2.
    rt().lastFired.usedObject = itemValue(&item("a"));
    run("use\nuse 1");
    EXPECT_EQ(item("a").count, 1);
    EXPECT_EQ(item("a").usedCount, 2);
}

TEST_F(InventoryModelTest, InsertAtPositionAppendAndRemoveRenumber) {
    makeItems(5);
    for (const char* n : {"a", "b", "c"}) changeItem(inv, item(n), 1, 0, -1);
    EXPECT_EQ(barNames(), "a b c");
    // Position 1 is counted from zero, so d goes between a and b and the later items move up one
    // slot.
    changeItem(inv, item("d"), 1, 0, 1);
    EXPECT_EQ(barNames(), "a d b c");
    // An explicit position shows the item at once; an append fades it in.
    EXPECT_EQ(item("d").presence, 1);
    EXPECT_EQ(item("c").presence, 0);
    changeItem(inv, item("e"), 1, 0, 99);  // past the end: last
    EXPECT_EQ(barNames(), "a d b c e");
    // Removing b renumbers the slots after it, so c and e close the gap.
    changeItem(inv, item("b"), -1, 0, -1);
    EXPECT_EQ(barNames(), "a d c e");
    EXPECT_EQ(item("b").slot, -1);
    EXPECT_FALSE(item("b").element->visible());
    changeItem(inv, item("a"), -1, 0, -1);
    EXPECT_EQ(barNames(), "d c e");
    // A second insert of an item already in the bar keeps its place.
    changeItem(inv, item("c"), 0, 0, 0);
    EXPECT_EQ(barNames(), "d c e");
}

TEST_F(InventoryModelTest, RemovalPullsTheScrollTargetBack) {
    makeItems(10);
    for (int i = 0; i < 10; ++i) changeItem(inv, item(std::string(1, static_cast<char>('a' + i))), 1, 0, -1);
    inv.bars[0].scrollTarget = 2;  // slots 2..9 in view
    // Removing a, which sits before the first slot in view, lowers the target from 2 to 1; with
    // the target already 0 the next removal leaves it at 0.
    changeItem(inv, item("a"), -1, 0, -1);
    EXPECT_EQ(inv.bars[0].scrollTarget, 1);
    inv.bars[0].scrollTarget = 0;
    changeItem(inv, item("b"), -1, 0, -1);
    EXPECT_EQ(inv.bars[0].scrollTarget, 0);
}

TEST_F(InventoryModelTest, RemovalWaitsWhileTheItemSceneIsOpen) {
    Element* key = addItem("item_key");
    addItem("b");
    build();
    InventoryItem& k = item("item_key");
    // The hook below compares against the fixture's itemScene, so the test needs item_key bound to
    // that scene.
    ASSERT_EQ(k.itemScene, itemScene);
    bool open = true;
    // The hook answers yes only for itemScene and only while open is true; open is cleared before
    // itemSceneClosed so the held-back removal can go through.
    inv.hooks.itemSceneOpen = [&](const Scene& s) { return open && &s == itemScene; };
    changeItem(inv, k, 1, 0, -1);
    changeItem(inv, item("b"), 1, 0, -1);
    // One piece moves from count to used, leaving none held; with the close-up open the item is
    // only marked pendingRemoval and keeps its slot and its visible element.
    changeItem(inv, k, -1, 1, -1);
    EXPECT_TRUE(k.pendingRemoval);
    EXPECT_EQ(barNames(), "item_key b");
    EXPECT_TRUE(key->visible());
    open = false;
    itemSceneClosed(inv, *itemScene);
    EXPECT_FALSE(k.pendingRemoval);
    EXPECT_EQ(barNames(), "b");
    EXPECT_FALSE(key->visible());
}

TEST_F(InventoryModelTest, ReplaceTakesTheOldSlotNowOrWhenTheSceneCloses) {
    addItem("item_key");
    addItem("b");
    addItem("c");
    addItem("d");
    build();
    for (const char* n : {"b", "item_key", "c"}) changeItem(inv, item(n), 1, 0, -1);
    // A full new item gives up one used piece to come back.
    item("d").total = 1;
    item("d").usedCount = 1;
    // d starts used up (total 1, used 1), so replace hands one used piece back, giving count 1 and
    // used 0; c loses its piece and d takes c's third slot.
    run("replace ^c ^d");
    EXPECT_EQ(barNames(), "b item_key d");
    EXPECT_EQ(item("d").count, 1);
    EXPECT_EQ(item("d").usedCount, 0);
    EXPECT_EQ(item("c").count, 0);

    bool open = true;
    inv.hooks.itemSceneOpen = [&](const Scene& s) { return open && &s == itemScene; };
    changeItem(inv, item("c"), 0, 0, -1);
    // item_key's close-up counts as open, so the replacement is only recorded on item_key and the
    // bar changes when itemSceneClosed runs.
    run("replace ^item_key ^c");
    EXPECT_EQ(item("item_key").replacement, &item("c"));
    EXPECT_EQ(barNames(), "b item_key d");
    open = false;
    itemSceneClosed(inv, *itemScene);
    // c takes item_key's middle slot and the recorded replacement is cleared.
    EXPECT_EQ(barNames(), "b c d");
    EXPECT_EQ(item("item_key").replacement, nullptr);
}

TEST_F(InventoryModelTest, ResetInventoryUsesUpWhatIsHeldAndEmptiesTheBars) {
    makeItems(2);
    item("a").total = 3;
    changeItem(inv, item("a"), 2, 0, -1);
    changeItem(inv, item("b"), 1, 0, -1);
    inv.bars[0].scrollTarget = 1;
    // Held pieces become used: a goes from count 2, used 0 to used 2; b's single piece makes it
    // used up; the scroll target returns to 0.
    run("reset_inventory");
    EXPECT_EQ(barNames(), "");
    EXPECT_EQ(inv.bars[0].scrollTarget, 0);
    EXPECT_EQ(item("a").count, 0);
    EXPECT_EQ(item("a").usedCount, 2);
    EXPECT_EQ(item("b").usedCount, 1);
    EXPECT_TRUE(item("b").usedUp());
    // The piece "a" never had can still be picked.
    run("pick_item ^a");
    EXPECT_EQ(barNames(), "a");
}

TEST_F(InventoryModelTest, CarriedItemIsDroppedWhenItLeaves) {
    makeItems(1);
    Value carried;
    int dropped = -1;
    // The carried hook reports whatever carried holds; untake records its flag and clears carried,
    // so both checks show whether a drop happened.
    inv.hooks.carried = [&] { return carried; };
    inv.hooks.untake = [&](int flag) {
        dropped = flag;
        carried = Value();
    };
    changeItem(inv, item("a"), 1, 0, -1);
    carried = itemValue(&item("a"));
    // Using the only held piece while it is carried makes the inventory call untake, here with
    // flag 0.
    run("use ^a");
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(carried.isEmpty());
}

TEST_F(InventoryModelTest, PropertiesReadWriteAndReadOnlyNames) {
    Element* holder = add("shelf", *room);
    makeItems(1);
    // The capture is set up before run so the messages for writes to read-only names land in it.
    testing_support::LogCapture log;
    // Writes to name and element are refused and logged, so #n still reads "a"; count 9 is held to
    // total 4 minus used 0; flavour is stored and read back, while nothing, never set, reads as
    // empty.
    run("set #n ^a.name\nset ^a.name 5\nset ^a.element 1\nset ^a.Total_count 4\nset ^a.count 9\nset #c ^a.count\n"
        "set ^a.flavour 7\nset #f ^a.flavour\nset #missing ^a.nothing\nset #e ^a.element");
    EXPECT_TRUE(global("n").isText() && global("n").atom->view() == "a");
    EXPECT_EQ(num("c"), 4);
    EXPECT_EQ(num("f"), 7);
    EXPECT_TRUE(global("missing").isEmpty());
    EXPECT_EQ(elementOf(global("e")), item("a").element);
    EXPECT_NE(log.all().find("invalid property name"), std::string::npos) << log.all();
    EXPECT_NE(log.all().find("invalid property element"), std::string::npos) << log.all();
    EXPECT_EQ(barNames(), "a");
    // An item with a holder leaves the bar and stays out of it.
    run("set ^a.holder $shelf", room);
    EXPECT_EQ(item("a").holder, holder);
    EXPECT_EQ(barNames(), "");
    // Dropping and re-picking the piece does not bring it back while it has a holder.
    changeItem(inv, item("a"), -1, 0, -1);
    changeItem(inv, item("a"), 1, 0, -1);
    EXPECT_EQ(barNames(), "");
}

TEST(InventorySettingsTest, BarCountDefaultsAndLimits) {
    struct Case {
        const char* build;
        int bars;
    } cases[] = {{"", 1}, {"inventory_count=3", 3}, {"inventory_count=12", 9}, {"inventory_count=0", 1},
                 {"inventory_count=-4", 1}};
    for (const Case& c : cases) {
        auto config = scene_test::buildConfig(c.build);
        EXPECT_EQ(readInventorySettings(config.get()).barCount, c.bars) << c.build;
    }
    // Times are given in seconds and kept in hundredths: 1.5 becomes 150 and a wobble time of 0
    // rises to 1; an upscale speed of 5 is kept as 0.05.
    auto config = scene_test::buildConfig(
        "inventory_slot_width=60\ninventory_upscale_speed=5\ninventory_wobble_time=0\n"
        "inventory_wobble_scale_factor_0=1.5\ninventory_wobble_scale_factor_2=0.8\n"
        "force_inventory_by_picking_animation_timeout=1.5\nBuildInventoryLocalizationPrefix=thing_\n");
    InventorySettings s = readInventorySettings(config.get());
    EXPECT_EQ(s.clickWidth, 60);  // follows the slot width
    EXPECT_FLOAT_EQ(s.upscaleSpeed, 0.05f);
    EXPECT_FLOAT_EQ(s.wobbleTime, 1);  // at least 0.01 s
    EXPECT_FLOAT_EQ(s.wobbleFactors[1], 1.5f);  // each factor defaults to the one before
    EXPECT_FLOAT_EQ(s.wobbleFactors[3], 0.8f);
    EXPECT_EQ(s.pickingForceTimeout, 150);
    EXPECT_EQ(s.localizationPrefix, "thing_");
}

class InventoryBarsTest : public InventoryFixture {};

TEST_F(InventoryBarsTest, TwelveBarsMakeNineWithNumberedElementsAndArrows) {
    load("inventory_count=12");
    // The nine bars take their elements from inventory_items_01 to _09 in the hud scene, in the
    // order of the number in the name.
    for (int n = 1; n <= 9; ++n) add("inventory_items_0" + std::to_string(n), *registry().hud);
    // Only bar 3 gets a left-arrow task, named inventory_left03; bar 1 has none, so its leftArrow
    // stays null.
    runScript("task inventory_left03 \"\" $inventory_items_03 {\n do {\n }\n}\n", registry().hud);
    addItem("a");
    build();
    ASSERT_EQ(inv.bars.size(), 9u);
    for (int n = 0; n < 9; ++n) {
        ASSERT_NE(inv.bars[n].element, nullptr);
        EXPECT_EQ(inv.bars[n].element->name->view(), "inventory_items_0" + std::to_string(n + 1));
    }
    ASSERT_NE(inv.bars[2].leftArrow, nullptr);
    EXPECT_EQ(inv.bars[2].leftArrow->name->view(), "inventory_left03");
    EXPECT_EQ(inv.bars[0].leftArrow, nullptr);

    // inventory_index is 1-based and kept to the bars there are.
    run("pick_item ^a\nset ^a.inventory_index 4\nset #i ^a.inventory_index");
    EXPECT_EQ(num("i"), 4);
    EXPECT_EQ(barNames(3), "a");
    EXPECT_EQ(barNames(0), "");
    run("set ^a.inventory_index 40\nset #i ^a.inventory_index\n");
    EXPECT_EQ(num("i"), 9);
    EXPECT_EQ(barNames(8), "a");
    run("set ^a.inventory_index -3\nset #i ^a.inventory_index\n");
    EXPECT_EQ(num("i"), 1);
    EXPECT_EQ(barNames(0), "a");
}

TEST_F(InventoryBarsTest, ItemsAndVersionsFromTheInventoryScene) {
    load();
    addItem("item_key");
    // elements.back() is the element just added for item_key, so item_key_gold becomes its
    // version, named by the text after "item_key_".
    Element* gold = addItem("item_key_gold", registry().inventory->elements.back());
    Element* shortVersion = addItem("item_k");  // a separate item
    addItem("item_kx", shortVersion);           // shorter than name + 1: empty name
    Element* stray = add("loose", *room);
    addItem("orphan", stray);                   // parent is no item: ignored
    build();
    // Only item_key and item_k become items; versions and the orphan add none.
    ASSERT_EQ(inv.items.size(), 2u);
    InventoryItem& key = item("item_key");
    ASSERT_EQ(key.versions.size(), 2u);
    EXPECT_EQ(key.versions[0].name->view(), "item_key");
    EXPECT_EQ(key.versions[1].name->view(), "gold");
    EXPECT_EQ(key.versions[1].element, gold);
    EXPECT_FALSE(gold->visible());
    EXPECT_EQ(key.itemScene, itemScene);
    ASSERT_EQ(item("item_k").versions.size(), 2u);
    EXPECT_EQ(item("item_k").versions[1].name->view(), "");
    EXPECT_EQ(item("item_k").itemScene, nullptr);
    // The `^` table names the items.
    run("set #k ^item_key.count\nset ^item_key.item_version \"gold\"");
    EXPECT_EQ(num("k"), 0);
    EXPECT_EQ(&currentVersion(key, false), &key.versions[1]);
    EXPECT_EQ(&currentVersion(key, true), &key.versions[0]);  // carried: taken_item_version, unset
    // A version name with no matching version falls back to version 0.
    run("set ^item_key.item_version \"silver\"");
    EXPECT_EQ(&currentVersion(key, false), &key.versions[0]);
}

TEST_F(InventoryBarsTest, ItemNamesFromTheLocalizationTable) {
    load();
    addItem("item_key");
    Element* gold = addItem("item_key_gold", registry().inventory->elements.back());
    (void)gold;
    addItem("abc");
    build();
    LocalizationTable table;
    LocalizationSettings settings;
    // Item names map to display names, with item/version keys for versions.
    table.loadFromText("item_key\t\"Key\"\nitem_key/gold\t\"Golden key\"\nitem_\t\"Nameless\"\n", "test.txt",
                       settings);
    rt().localization = &table;
    EXPECT_EQ(itemDisplayName(inv, item("item_key")), "Key");  // no version text for the own version
    run("set ^item_key.item_version \"gold\"");
    EXPECT_EQ(itemDisplayName(inv, item("item_key")), "Golden key");
    // A name shorter than the cut prefix leaves an empty remainder.
    EXPECT_EQ(itemDisplayName(inv, item("abc")), "Nameless");
    // A tooltip_text set on the item wins over the table.
    run("set ^abc.tooltip_text \"Plain\"");
    EXPECT_EQ(itemDisplayName(inv, item("abc")), "Plain");
    rt().localization = nullptr;
}

TEST_F(InventoryBarsTest, VersionPicturesFromTheSettingsList) {
    if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
    testing_support::TempDir pictures;
    load("BuildTexturesExt=png\n",
         {{"data/_interface/inventory/_inventory.sxcfg", "key=1,2,10,12,11,35,-1,x,105,13\nkey_gold=21\n"}});
    const std::string folder = game.game.path() + "/data/_interface/inventory/";
    for (const char* name : {"key", "key_g", "key_r", "key_01", "key_01_r", "key_gold", "key_gold_02_g"}) {
        auto r = testing_support::runCommand("convert -size 6x4 xc:red " +
                                             testing_support::shellQuote(folder + name + ".png"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    Element* key = addItem("key");
    key->definition->image = assets.getImage("data/_interface/inventory/key.png", false, false);
    Element* gold = addItem("key_gold", key);
    gold->definition->image = assets.getImage("data/_interface/inventory/key_gold.png", false, false);
    // The capture starts before build() because the messages for the bad entries 35 and 105 are
    // written while the list is read.
    testing_support::LogCapture log;
    build();
    InventoryItem& k = item("key");
    // Empty entries print as "-" so they compare as text.
    auto path = [](const MImageAsset* image) { return image ? image->path() : std::string("-"); };
    const std::string base = "data/_interface/inventory/";
    EXPECT_EQ(path(k.versions[0].images[0][ImageNormal]), base + "key.png");
    EXPECT_EQ(path(k.versions[0].images[0][ImageGlow]), base + "key_g.png");
    EXPECT_EQ(path(k.versions[0].images[0][ImageReflection]), base + "key_r.png");
    EXPECT_EQ(path(k.versions[0].images[1][ImageNormal]), base + "key_01.png");
    EXPECT_EQ(path(k.versions[0].images[1][ImageReflection]), base + "key_01_r.png");
    EXPECT_EQ(path(k.versions[0].images[1][ImageGlow]), base + "key_01_g.png");  // 12 is glow
    EXPECT_EQ(path(k.versions[0].images[3][0]), "-");   // 35: no kind 5
    EXPECT_EQ(path(k.versions[0].images[1][1]), base + "key_01_g.png");
    EXPECT_EQ(path(k.versions[1].images[2][ImageGlow]), base + "key_gold_02_g.png");
    EXPECT_EQ(path(k.versions[1].images[0][ImageNormal]), base + "key_gold.png");
    EXPECT_NE(log.all().find("inventory version number 35"), std::string::npos) << log.all();
    EXPECT_NE(log.all().find("inventory version number 105"), std::string::npos) << log.all();
    // Count pictures clamp to 9 and fall back to picture 0 of the kind.
    EXPECT_EQ(versionImage(k.versions[0], 1, ImageNormal), k.versions[0].images[1][0]);
    // 40 clamps to count picture 9, which has no picture of its own, so picture 0 of the normal
    // kind comes back.
    EXPECT_EQ(versionImage(k.versions[0], 40, ImageNormal), k.versions[0].images[0][0]);
    EXPECT_EQ(versionImage(k.versions[0], -2, ImageGlow), k.versions[0].images[0][1]);
    // The pictures load.
    assets.applyPendingChanges();
    EXPECT_EQ(k.versions[0].images[1][0]->width(), 6);
}

}  // namespace
