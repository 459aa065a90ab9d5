// The item kind in scripts: names, members and the collector's roots, and
// the commands use, replace, reset_inventory, pick_item and render_inventory.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/inventory.h"
#include "game/inventory_internal.h"
#include "scene/element_commands.h"
#include "scene/scene_draw.h"
#include "script/collector.h"
#include "script/names.h"
#include "script/script_api.h"

namespace mengine {

namespace {

// Every built-in member name is interned through internPermanent; the collector root in
// installInventory marks only property keys and version names, not these atoms.
Atom* permanent(const char* text) { return atoms().internPermanent(text); }

// readItemMember and writeItemMember compare these names by pointer. Any other atom falls through
// to the item's free-form properties table. "Total_count" keeps its capital T, so scripts must
// spell it that way.
struct ItemNames {
    Atom* name = permanent("name");
    Atom* itemScene = permanent("item_scene");
    Atom* element = permanent("element");
    Atom* count = permanent("count");
    Atom* usedCount = permanent("used_count");
    Atom* total = permanent("Total_count");
    Atom* inventoryIndex = permanent("inventory_index");
    Atom* clickTask = permanent("item_click_task");
    Atom* holder = permanent("holder");
    Atom* hoverPs = permanent("hover_ps");
    Atom* hoverFrontPs = permanent("hover_front_ps");
};
// The function-local static is built on the first call, so the atoms are interned the first time
// any item member is read or written and shared after that.
const ItemNames& names() {
    static const ItemNames n;
    return n;
}

// A null atom still produces an error message, with "?" in place of the name.
void invalidProperty(ScriptRuntime& rt, const Atom* name) {
    if (name) scriptError(rt, "invalid property %s", name->text);
    else scriptError(rt, "invalid property ?");
}

// Whole pieces: the nearest integer, halves away from zero, saturating.
int wholeNumber(const Value& v, int fallback) {
    // Member writers pass the current value as the fallback, so a non-number or NaN assignment
    // leaves the member unchanged.
    if (!v.isNumber() || std::isnan(v.number)) return fallback;
    const double r = std::round(v.number);
    // Clamping before the cast keeps the result inside int range: 3e12 gives 1000000000, and -2.5
    // first rounds to -3.
    if (r >= 1e9) return 1000000000;
    if (r <= -1e9) return -1000000000;
    return static_cast<int>(r);
}

// out is cleared first, so a member with nothing behind it (no item scene script, no click task,
// an unknown name with no stored property) reads as the empty value. inventory_index is reported
// 1-based, so bar 0 reads as 1.
void readItemMember(Inventory& inv, InventoryItem& item, Atom* member, Value& out) {
    const ItemNames& n = names();
    out = Value();
    if (member == n.name) out = Value::makeText(item.name);
    else if (member == n.itemScene) { if (item.itemScene && item.itemScene->script) out = item.itemScene->script->scene; }
    else if (member == n.element) out = elementValue(item.element);
    else if (member == n.count) out = Value::makeNumber(item.count);
    else if (member == n.usedCount) out = Value::makeNumber(item.usedCount);
    else if (member == n.total) out = Value::makeNumber(item.total);
    else if (member == n.inventoryIndex) out = Value::makeNumber(item.bar + 1);
    else if (member == n.clickTask) { if (item.clickTask) out = makeObjectValue(KindTask, item.clickTask); }
    else if (member == n.holder) out = elementValue(item.holder);
    else if (member == n.hoverPs) out = elementValue(item.hoverPs);
    else if (member == n.hoverFrontPs) out = elementValue(item.hoverFrontPs);
    else if (const Value* v = item.properties.find(member)) out = copyValue(*v);
    (void)inv;
}

// name, item_scene and element are read-only, and a null member is rejected the same way. Counts
// reach changeItem as deltas: writing 5 to count when it is 2 passes +3, and an unreadable value
// passes 0.
void writeItemMember(ScriptRuntime& rt, Inventory& inv, InventoryItem& item, Atom* member, const Value& in) {
    const ItemNames& n = names();
    if (!member || member == n.name || member == n.itemScene || member == n.element) {
        invalidProperty(rt, member);
    } else if (member == n.count) {
        changeItem(inv, item, wholeNumber(in, item.count) - item.count, 0, -1);
    } else if (member == n.usedCount) {
        changeItem(inv, item, 0, wholeNumber(in, item.usedCount) - item.usedCount, -1);
    } else if (member == n.total) {
        // A negative total becomes 0 (-3 stores 0). changeItem then runs with both deltas at zero,
        // so its handling sees the new total.
        item.total = std::max(0, wholeNumber(in, item.total));
        changeItem(inv, item, 0, 0, -1);
    } else if (member == n.inventoryIndex) {
        // 1-based; a bar that does not exist becomes the nearest one there is.
        setItemBar(inv, item, wholeNumber(in, item.bar + 1) - 1);
    } else if (member == n.clickTask) {
        item.clickTask = objectOfKind<Task>(in, KindTask);
    } else if (member == n.holder) {
        // Setting a holder takes the item out of its bar, so an item with a holder has slot -1.
        item.holder = elementOf(in);
        // An item with a holder never sits in a bar.
        if (item.holder && item.slot >= 0) {
            // The remaining items are renumbered from 0 so each slot equals its position: removing
            // B from [A,B,C] leaves A at 0 and C at 1.
            InventoryBar& bar = inv.bars[item.bar];
            auto it = std::find(bar.items.begin(), bar.items.end(), &item);
            if (it != bar.items.end()) bar.items.erase(it);
            for (size_t i = 0; i < bar.items.size(); ++i) bar.items[i]->slot = static_cast<int>(i);
            item.slot = -1;
        } else if (!item.holder) {
            // Clearing the holder does not put the item back in a bar here; that is left to
            // changeItem, called with zero deltas.
            changeItem(inv, item, 0, 0, -1);
        }
    } else if (member == n.hoverPs) {
        // Only the description changes. An emitter already built from the old element stays in
        // hoverEmitters, because emitters are made only while that entry is null.
        item.hoverPs = elementOf(in);
    } else if (member == n.hoverFrontPs) {
        item.hoverFrontPs = elementOf(in);
    } else {
        // Any other member becomes a free-form property, created on first write; the collector
        // root marks its key and value.
        item.properties.getOrCreate(member) = copyValue(in);
    }
}

// A trailing empty argument is treated the same as an omitted one.
bool given(const Value* args, int count, int i) { return i < count && !args[i].isEmpty(); }

// Handles "use item", "use item n" and "use n". A numeric first argument is a count, and the item
// then comes from rt.lastFired.usedObject, so "use 3" uses that object with n=3. A given first
// argument that is neither a number nor an item does nothing.
uint32_t cmdUse(Inventory& inv, ScriptRuntime& rt, Value* args, int count) {
    InventoryItem* item = given(args, count, 0) ? itemOf(args[0]) : nullptr;
    int n = 1;
    if (given(args, count, 0) && args[0].isNumber()) {
        // `use n`: the item the player just used.
        n = wholeNumber(args[0], 1);
    } else if (given(args, count, 1)) {
        n = wholeNumber(args[1], 1);
    }
    if (!item && !(given(args, count, 0) && !args[0].isNumber())) item = itemOf(rt.lastFired.usedObject);
    if (item) useItem(inv, *item, n);
    return 0;
}

// The command needs two distinct items; a missing, non-item or identical pair is ignored.
uint32_t cmdReplace(Inventory& inv, ScriptRuntime&, Value* args, int count) {
    InventoryItem* oldItem = count > 0 ? itemOf(args[0]) : nullptr;
    InventoryItem* newItem = count > 1 ? itemOf(args[1]) : nullptr;
    if (oldItem && newItem && oldItem != newItem) replaceItem(inv, *oldItem, *newItem);
    return 0;
}

uint32_t cmdResetInventory(Inventory& inv, ScriptRuntime&, Value*, int) {
    resetInventory(inv);
    return 0;
}

// Adds to count through changeItem. The default is 1, a non-numeric second argument also gives 1,
// and a negative number passes as a negative delta.
uint32_t cmdPickItem(Inventory& inv, ScriptRuntime&, Value* args, int count) {
    InventoryItem* item = count > 0 ? itemOf(args[0]) : nullptr;
    if (item) changeItem(inv, *item, given(args, count, 1) ? wholeNumber(args[1], 1) : 1, 0, -1);
    return 0;
}

// Draws only when the registry has a drawer with a renderer. Alpha is the first argument as given,
// or 1 if it is not a number.
uint32_t cmdRenderInventory(Inventory& inv, ScriptRuntime&, Value* args, int count) {
    if (!inv.registry || !inv.registry->drawer || !inv.registry->drawer->renderer) return 0;
    const float alpha = given(args, count, 0) && args[0].isNumber() ? static_cast<float>(args[0].number) : 1.0f;
    drawInventory(inv, alpha, rendererInventorySink(*inv.registry->drawer->renderer));
    return 0;
}

}  // namespace

// Each host hook captures the hook already installed as previous, so item values are handled here
// and every other value is passed down the chain. The lambdas hold inv and rt by reference, so
// both must outlive the host.
void installInventory(Inventory& inv, ScriptRuntime& rt) {
    inv.rt = &rt;
    ScriptHost& host = rt.host;
    host.objectName = [previous = host.objectName](const Value& v) -> Atom* {
        if (InventoryItem* item = itemOf(v)) return item->name;
        return previous ? previous(v) : nullptr;
    };
    // Every item reports the global object as its owner.
    host.objectOwner = [&rt, previous = host.objectOwner](const Value& v) -> ScriptObject* {
        if (itemOf(v)) return rt.global();
        return previous ? previous(v) : nullptr;
    };
    host.readMember = [&inv, previous = host.readMember](ScriptRuntime& rt, const Value& object, Atom* member,
                                                         int prefix, Value& out) -> bool {
        InventoryItem* item = itemOf(object);
        if (!item) return previous ? previous(rt, object, member, prefix, out) : false;
        // Reading a null member of an item reports an error and returns false, while a write with
        // a null member is rejected inside writeItemMember and still returns true.
        if (!member) {
            invalidProperty(rt, member);
            return false;
        }
        readItemMember(inv, *item, member, out);
        return true;
    };
    host.writeMember = [&inv, previous = host.writeMember](ScriptRuntime& rt, const Value& object, Atom* member,
                                                          int prefix, const Value& in) -> bool {
        InventoryItem* item = itemOf(object);
        if (!item) return previous ? previous(rt, object, member, prefix, in) : false;
        writeItemMember(rt, inv, *item, member, in);
        return true;
    };
    // Marks every property key and value, and every version name, of all items while the inventory
    // holds them.
    host.roots.push_back([&inv](Collector& c) {
        for (InventoryItem& item : inv.items) {
            for (auto& [key, value] : item.properties.entries) {
                c.markAtom(key);
                c.markValue(value);
            }
            for (InventoryVersion& v : item.versions)
                if (v.name) c.markAtom(v.name);
        }
    });
    // bindState ties each command to this inventory, which each handler receives as its first
    // parameter.
    replaceCommand(rt, "use", bindState<cmdUse>(inv));
    replaceCommand(rt, "replace", bindState<cmdReplace>(inv));
    replaceCommand(rt, "reset_inventory", bindState<cmdResetInventory>(inv));
    replaceCommand(rt, "pick_item", bindState<cmdPickItem>(inv));
    replaceCommand(rt, "render_inventory", bindState<cmdRenderInventory>(inv));
}

}  // namespace mengine
