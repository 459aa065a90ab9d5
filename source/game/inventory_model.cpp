// The inventory's records: settings, start-up from the hud and inventory
// scenes, item versions with their pictures, counts, bars and item names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/assets/config.h"
#include "core/assets/image_asset.h"
#include "core/text/localization.h"
#include "game/inventory.h"
#include "game/inventory_internal.h"
#include "platform/log.h"
#include "scene/element_commands.h"
#include "scene/scene_description.h"
#include "scene/scene_draw.h"
#include "script/names.h"
#include "script/script_api.h"

namespace mengine {

namespace {

// A null configuration gives the fallback for every key.
float readFloat(const MConfigurationAsset* c, const char* key, float fallback) {
    return c ? static_cast<float>(c->getFloat(std::string_view(key), fallback)) : fallback;
}

// Converts seconds to ticks at 100 per second, rounded: 2 s gives 200.
int ticksOf(float seconds) { return static_cast<int>(std::lround(seconds * 100.0f)); }

Atom* permanent(const char* text) { return atoms().internPermanent(text); }

// Which version an item shows: the name in its property, else the own one.
Atom* versionNameProperty(const InventoryItem& item, bool carried) {
    static Atom* const taken = permanent("taken_item_version");
    static Atom* const plain = permanent("item_version");
    // A carried item reads taken_item_version and any other item reads item_version. Only text
    // values name a version.
    const Value* v = item.properties.find(carried ? taken : plain);
    return v && v->isText() ? v->atom : nullptr;
}

// "a,-b,c": numbers with an optional minus and digits; anything else in a
// piece makes it no number.
void parseVersionNumbers(std::string_view text, std::vector<int>& out) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        bool negative = !piece.empty() && piece[0] == '-';
        if (negative) piece.remove_prefix(1);
        bool ok = !piece.empty() && piece.size() <= 6;
        int n = 0;
        for (char ch : piece) {
            if (ch < '0' || ch > '9') ok = false;
            else n = n * 10 + (ch - '0');
        }
        if (ok) out.push_back(negative ? -n : n);
        start = end + 1;
    }
}

// Row 0's normal picture is always the element's own image. Each number from the settings entry
// named after the element adds one more file: the tens digit is the count row and the units digit
// indexes the suffix table.
void loadVersionImages(Inventory& inv, const Scene& scene, InventoryVersion& version) {
    Element* e = version.element;
    if (!e || !e->definition) return;
    version.images[0][ImageNormal] = e->definition->image;
    if (!scene.settings || !e->definition->image) return;
    const ConfigEntry* entry = scene.settings->find(e->name);
    if (!entry) return;
    std::vector<int> numbers;
    parseVersionNumbers(entry->raw, numbers);
    const std::string& path = e->definition->image->path();
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // The extension is cut only when the last dot comes after the last slash, so "dir.v2/key"
    // stays whole.
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? path.substr(0, dot) : path;
    static const char* const kSuffixes[kImageKinds] = {"", "_g", "_r"};
    AssetManager* assets = currentAssetManager();
    for (int n : numbers) {
        // Numbers outside 0..99 or with a kind digit above 2 have no slot.
        if (n < 0 || n > 99 || n % 10 >= kImageKinds) {
            report(2, "Scene", "%s", ("inventory version number " + std::to_string(n) + " of " +
                                      std::string(e->name->view()) + " ignored in " + scene.settings->path())
                                         .c_str());
            continue;
        }
        const int c = n / 10, k = n % 10;
        char name[64];
        // For base "items/key" with extension ext, 1 loads "items/key_g.ext" into row 0, and 32
        // loads "items/key_03_r.ext" into row 3.
        if (c == 0) std::snprintf(name, sizeof name, "%s.", kSuffixes[k]);
        else std::snprintf(name, sizeof name, "_%.2d%s.", c, kSuffixes[k]);
        const std::string file = base + name + inv.settings.texturesExt;
        if (assets) version.images[c][k] = assets->getImage(file, true, false);
    }
}

// Each item starts hidden until it is inserted into a bar. Its first version is the element
// itself, under the item's name. The item scene is whatever the registry holds under the element's
// name. Every item gets the same two hover emitter elements from the particles scene.
void addItem(Inventory& inv, SceneRegistry& registry, Element& e) {
    InventoryItem& item = inv.items.emplace_back();
    item.name = e.name;
    item.element = &e;
    item.itemScene = registry.find(e.name);
    showElement(registry, e, false);
    InventoryVersion& own = item.versions.emplace_back();
    own.name = e.name;
    own.element = &e;
    loadVersionImages(inv, *registry.inventory, own);
    if (registry.particles) {
        item.hoverPs = findSceneElement(*registry.particles, std::string_view("ps_inventory_hover"));
        item.hoverFrontPs = findSceneElement(*registry.particles, std::string_view("ps_inventory_hover_front"));
    }
}

void addVersion(Inventory& inv, SceneRegistry& registry, InventoryItem& item, Element& e) {
    InventoryVersion& v = item.versions.emplace_back();
    // The element's name without the item's name and one separator; a name
    // no longer than that gives an empty remainder.
    std::string_view name = e.name->view();
    // For item "item_key" and child "item_key_rusty", cut is 9 and the version is named "rusty".
    const size_t cut = item.name->view().size() + 1;
    v.name = atoms().intern(cut < name.size() ? name.substr(cut) : std::string_view());
    v.element = &e;
    showElement(registry, e, false);
    loadVersionImages(inv, *registry.inventory, v);
}

void renumber(InventoryBar& bar) {
    // Keeps each slot equal to the item's index; every insertion or removal calls this afterwards.
    for (size_t i = 0; i < bar.items.size(); ++i) bar.items[i]->slot = static_cast<int>(i);
}

}  // namespace

InventorySettings readInventorySettings(const MConfigurationAsset* c) {
    InventorySettings s;
    // The bar count is clamped to 1..kMaxInventoryBars even when the key is missing or out of
    // range.
    s.barCount = std::clamp(c ? c->getInt(std::string_view("inventory_count"), 1) : 1, 1, kMaxInventoryBars);
    s.itemSize = readFloat(c, "inventory_item_size", 80);
    s.slotWidth = readFloat(c, "inventory_slot_width", 80);
    s.clickWidth = readFloat(c, "inventory_click_width", s.slotWidth);
    // Given in hundredths: the default 3 becomes 0.03.
    s.upscaleSpeed = readFloat(c, "inventory_upscale_speed", 3) * 0.01f;
    s.upscalePsFactor = readFloat(c, "inventory_upscale_ps_factor", 0.5f);
    s.upscaleSize = readFloat(c, "inventory_upscale_size", 0.3f);
    s.plusUpscaleSize = readFloat(c, "inventory_plus_upscale_size", 0.3f);
    s.reflectionOffsetX = readFloat(c, "inventory_reflection_offset_x", 20);
    s.reflectionOffsetY = readFloat(c, "inventory_reflection_offset_y", 20);
    s.itemPivotX = readFloat(c, "inventory_item_pivot_x", 0.5f);
    s.itemPivotY = readFloat(c, "inventory_item_pivot_y", 0.5f);
    s.reflectionPivotX = readFloat(c, "inventory_reflection_pivot_x", 0.5f);
    s.reflectionPivotY = readFloat(c, "inventory_reflection_pivot_y", 0.5f);
    s.visibleItems = c ? c->getInt(std::string_view("inventory_visible_items"), 8) : 8;
    s.scrollStep = c ? c->getInt(std::string_view("inventory_scroll_step"), 5) : 5;
    s.scrollSpeed = readFloat(c, "inventory_scroll_speed", 0.15f);
    s.xRange = readFloat(c, "inventory_x_range", 150);
    s.yRangeIn = readFloat(c, "inventory_y_range_in", 40);
    s.yRangeOut = readFloat(c, "inventory_y_range_out", 140);
    s.slideoutTimeout = std::max(0.01f, readFloat(c, "inventory_slideout_timeout", 1));
    s.wobble = readFloat(c, "inventory_wobble", 0) != 0;
    // The wobble time and step are stored in ticks, at 100 per second.
    s.wobbleTime = std::max(0.01f, readFloat(c, "inventory_wobble_time", 0.2f)) * 100;
    s.wobbleStep = std::max(0.0f, readFloat(c, "inventory_wobble_step", 0.07f)) * 100;
    float previous = 1;
    for (int i = 0; i < 6; ++i) {
        const std::string factor = "inventory_wobble_scale_factor_" + std::to_string(i);
        const std::string time = "inventory_wobble_scale_time_" + std::to_string(i + 1);
        // A missing factor repeats the previous one. If only factor_0 is 1.2, all six factors are
        // 1.2. The time keys are numbered from 1, not from 0.
        s.wobbleFactors[i] = previous = readFloat(c, factor.c_str(), previous);
        s.wobbleTimes[i] = std::max(0.0f, readFloat(c, time.c_str(), 0.5f)) * 100;
    }
    s.font = c ? c->getInt(std::string_view("inventory_font"), 0) : 0;
    s.counterX = readFloat(c, "inventory_counter_x", 0);
    s.counterY = readFloat(c, "inventory_counter_y", 0);
    s.pickingForceTimeout = ticksOf(readFloat(c, "force_inventory_by_picking_animation_timeout", 2));
    if (c) {
        s.localizationPrefix = c->getString("BuildInventoryLocalizationPrefix", s.localizationPrefix);
        s.texturesExt = c->getString("BuildTexturesExt", s.texturesExt);
    }
    return s;
}

// With one bar the arrow tasks are "inventory_left" and "inventory_right". With several bars, bar
// 1 uses "inventory_left01" and so on. Both are looked up as task variables of the hud script, and
// a missing one leaves the arrow null.
void findBarArrows(Inventory& inv) {
    SceneRegistry* registry = inv.registry;
    if (!registry || !inv.rt || !registry->hud || !registry->hud->script) return;
    auto task = [&](const std::string& name) -> Task* {
        Variable* v = inv.rt->findVariable(registry->hud->script, PrefixTask, atoms().intern(name));
        return v ? objectOfKind<Task>(*v->slot, KindTask) : nullptr;
    };
    for (size_t i = 0; i < inv.bars.size(); ++i) {
        std::string left = "inventory_left", right = "inventory_right";
        if (inv.bars.size() > 1) {
            left += "0" + std::to_string(i + 1);
            right += "0" + std::to_string(i + 1);
        }
        inv.bars[i].leftArrow = task(left);
        inv.bars[i].rightArrow = task(right);
    }
}

// Rebuilds everything from scratch in a fixed order: bars and their hud elements, arrows, shared
// markers, items and versions from the inventory scene, then the script item variables.
void createInventory(Inventory& inv, SceneRegistry& registry, ScriptRuntime* rt) {
    inv.registry = &registry;
    inv.rt = rt;
    inv.bars.clear();
    inv.items.clear();
    inv.bars.resize(static_cast<size_t>(std::clamp(inv.settings.barCount, 1, kMaxInventoryBars)));
    for (size_t i = 0; i < inv.bars.size(); ++i) {
        InventoryBar& bar = inv.bars[i];
        bar.index = static_cast<int>(i);
        if (!registry.hud) continue;
        std::string element = "inventory_items";
        // Multiple bars use "inventory_items_01", "inventory_items_02" and so on.
        if (inv.bars.size() > 1) element += "_0" + std::to_string(i + 1);
        bar.element = findSceneElement(*registry.hud, std::string_view(element));
    }
    findBarArrows(inv);
    if (registry.guiImages) {
        inv.activeMarker = findSceneElement(*registry.guiImages, std::string_view("hud_item_active"));
        inv.inactiveMarker = findSceneElement(*registry.guiImages, std::string_view("hud_item_inactive"));
    }
    Scene* scene = registry.inventory;
    if (!scene) return;
    for (Element* e : scene->elements) {
        if (!e || e->dynamic()) continue;
        // The scene's own root is no item.
        if (e == scene->root || e->name->view() == "_template_root") continue;
        // Top-level elements become items. A child becomes a version of the item whose element is
        // its parent, which must appear earlier in the list. A deeper element, or a child listed
        // before its parent, matches no item and is dropped.
        if (!e->parent || e->parent == scene->root) {
            addItem(inv, registry, *e);
            continue;
        }
        for (InventoryItem& item : inv.items)
            if (item.element == e->parent) {
                addVersion(inv, registry, item, *e);
                break;
            }
    }
    if (!rt || !rt->global()) return;
    for (InventoryItem& item : inv.items) {
        VariableRef ref = rt->resolve(rt->global(), PrefixItem, item.name, true);
        // Each item's global item variable is pointed at the item object; constants are left
        // unchanged.
        if (ref.variable && !ref.isConstant) *ref.variable->slot = itemValue(&item);
    }
}

InventoryItem* itemOf(const Value& v) { return objectOfKind<InventoryItem>(v, KindItem); }
Value itemValue(const InventoryItem* item) { return item ? makeObjectValue(KindItem, item) : Value(); }

InventoryItem* findItem(Inventory& inv, std::string_view name) {
    for (InventoryItem& item : inv.items)
        if (item.name->view() == name) return &item;
    return nullptr;
}

void insertItem(Inventory& inv, InventoryItem& item, int position) {
    // Does nothing when the item is already in a slot, used up, held, or when there are no bars.
    // Its bar index is clamped to an existing bar.
    if (item.slot >= 0 || item.usedUp() || item.holder || inv.bars.empty()) return;
    InventoryBar& bar = inv.bars[std::clamp(item.bar, 0, static_cast<int>(inv.bars.size()) - 1)];
    item.bar = bar.index;
    // An explicit position, clamped to the end, places the item there at full presence at once.
    // Position -1 appends it and leaves presence as it is.
    if (position >= 0) {
        position = std::min(position, static_cast<int>(bar.items.size()));
        bar.items.insert(bar.items.begin() + position, &item);
        item.presence = item.presenceTarget = 1;
    } else {
        bar.items.push_back(&item);
    }
    renumber(bar);
    // The animated slot snaps to the new slot, so the item does not slide in from an old position.
    item.animatedSlot = static_cast<float>(item.slot);
    item.pendingRemoval = false;
    if (item.element && inv.registry) showElement(*inv.registry, *item.element, true);
}

void removeItem(Inventory& inv, InventoryItem& item) {
    // While the item's own scene is open, removal is only marked; itemSceneClosed finishes it.
    if (item.itemScene && !item.holder && inv.hooks.itemSceneOpen && inv.hooks.itemSceneOpen(*item.itemScene)) {
        item.pendingRemoval = true;
        return;
    }
    item.pendingRemoval = false;
    if (inv.hooks.later.finishFlights) inv.hooks.later.finishFlights(item);
    if (item.slot < 0 || inv.bars.empty()) return;
    InventoryBar& bar = inv.bars[std::clamp(item.bar, 0, static_cast<int>(inv.bars.size()) - 1)];
    auto it = std::find(bar.items.begin(), bar.items.end(), &item);
    if (it != bar.items.end()) bar.items.erase(it);
    renumber(bar);
    // When the bar gets shorter than the scroll target plus the visible count, the target moves
    // back by one. With 12 items, target 5 and 8 visible, removing one leaves 11 < 13, so the
    // target becomes 4.
    if (static_cast<int>(bar.items.size()) < bar.scrollTarget + visibleItemCount(inv))
        bar.scrollTarget = std::max(0, bar.scrollTarget - 1);
    if (inv.hovered == &item) inv.hovered = nullptr;
    if (inv.pickable == &item) inv.pickable = nullptr;
    if (item.element && inv.registry) showElement(*inv.registry, *item.element, false);
    item.slot = -1;
}

void changeItem(Inventory& inv, InventoryItem& item, int countDelta, int usedDelta, int position) {
    item.total = std::max(0, item.total);
    // The used count is clamped first, then the count is clamped to what remains. With total 3,
    // used 1 and count 2, deltas -2 and +2 give used 3 and count 0, so the item leaves the bar.
    item.usedCount = std::clamp(item.usedCount + usedDelta, 0, item.total);
    item.count = std::clamp(item.count + countDelta, 0, item.total - item.usedCount);
    if (item.total != item.usedCount && item.count > 0) {
        insertItem(inv, item, position);
        return;
    }
    // The carried object is handed back before its item is removed.
    if (isCarried(inv, item) && inv.hooks.untake) inv.hooks.untake(0);
    removeItem(inv, item);
}

void setItemBar(Inventory& inv, InventoryItem& item, int bar) {
    bar = std::clamp(bar, 0, std::max(0, static_cast<int>(inv.bars.size()) - 1));
    if (bar == item.bar) return;
    // An item that is not in a bar only has its bar recorded, ready for its next insertion.
    if (item.slot < 0) {
        item.bar = bar;
        return;
    }
    // Straight out of the old bar and into the new one, whatever scene is open.
    InventoryBar& old = inv.bars[item.bar];
    auto it = std::find(old.items.begin(), old.items.end(), &item);
    if (it != old.items.end()) old.items.erase(it);
    renumber(old);
    if (static_cast<int>(old.items.size()) < old.scrollTarget + visibleItemCount(inv))
        old.scrollTarget = std::max(0, old.scrollTarget - 1);
    item.slot = -1;
    item.bar = bar;
    insertItem(inv, item, -1);
}

void useItem(Inventory& inv, InventoryItem& item, int n) {
    if (n < 0) return;
    // Moves up to n pieces from count to used; a larger n uses every piece left.
    const int m = std::min(item.count, n);
    changeItem(inv, item, -m, m, -1);
}

void replaceItem(Inventory& inv, InventoryItem& oldItem, InventoryItem& newItem) {
    const int position = oldItem.slot;
    // The old item is emptied completely.
    changeItem(inv, oldItem, -oldItem.count, -oldItem.usedCount, -1);
    // If the removal was deferred, the new item is kept and added when the scene closes.
    if (oldItem.pendingRemoval) {
        oldItem.replacement = &newItem;
        return;
    }
    // A full new item gives back one used piece so the added piece fits. With total 1, used 1 and
    // count 0, used drops to 0 and count becomes 1.
    const bool full = newItem.count + newItem.usedCount >= newItem.total;
    changeItem(inv, newItem, 1, full ? -1 : 0, position);
}

void resetInventory(Inventory& inv) {
    for (InventoryBar& bar : inv.bars) {
        // A copy: change takes items out of the list.
        std::vector<InventoryItem*> items = bar.items;
        for (InventoryItem* item : items) changeItem(inv, *item, -item->count, item->count, -1);
        // Items still listed here, such as deferred removals, are forced out and hidden.
        for (InventoryItem* item : bar.items) {
            item->slot = -1;
            item->pendingRemoval = false;
            if (item->element && inv.registry) showElement(*inv.registry, *item->element, false);
        }
        bar.items.clear();
        bar.scrollTarget = 0;
    }
    inv.hovered = inv.pickable = nullptr;
}

void itemSceneClosed(Inventory& inv, Scene& scene) {
    for (InventoryItem& item : inv.items) {
        if (item.itemScene != &scene) continue;
        const int position = item.slot;
        InventoryItem* replacement = item.replacement;
        item.replacement = nullptr;
        if (item.pendingRemoval) {
            item.pendingRemoval = false;
            // Only when it is still empty: the scene may have given pieces back.
            if (!(item.total != item.usedCount && item.count > 0)) removeItem(inv, item);
        }
        if (replacement) {
            const bool full = replacement->count + replacement->usedCount >= replacement->total;
            changeItem(inv, *replacement, 1, full ? -1 : 0, position);
        }
    }
}

void restorePresence(InventoryItem& item) { item.presence = item.presenceTarget = 1; }

// Returns the version named by the item's property when one matches, else the first version, which
// is the item's own. An item with no versions gets a shared empty version.
const InventoryVersion& currentVersion(const InventoryItem& item, bool carried) {
    if (Atom* name = versionNameProperty(item, carried))
        for (const InventoryVersion& v : item.versions)
            if (v.name == name) return v;
    static const InventoryVersion none;
    return item.versions.empty() ? none : item.versions.front();
}

// The count row is clamped, and a row with no picture of that kind falls back to row 0's picture.
const MImageAsset* versionImage(const InventoryVersion& version, int count, int kind) {
    if (kind < 0 || kind >= kImageKinds) return nullptr;
    const int c = std::clamp(count, 0, kCountPictures - 1);
    if (version.images[c][kind]) return version.images[c][kind];
    return version.images[0][kind];
}

const MImageAsset* carriedItemImage(const InventoryItem& item) {
    // Uses count, not shownCount, to choose the row.
    return versionImage(currentVersion(item, true), item.count, ImageNormal);
}

// A localized tooltip_key and a tooltip_text property come first. When both exist, merge joins
// them with the key's text first, and no merge keeps only tooltip_text. Merge defaults to on
// without a drawer.
std::string itemDisplayName(const Inventory& inv, const InventoryItem& item) {
    static Atom* const tooltipKey = permanent("tooltip_key");
    static Atom* const tooltipText = permanent("tooltip_text");
    const LocalizationTable* table = inv.rt ? inv.rt->localization : nullptr;
    const Value* key = item.properties.find(tooltipKey);
    const Value* text = item.properties.find(tooltipText);
    Atom* localized = key && key->isText() && table ? table->text(key->atom) : nullptr;
    const bool hasText = text && text->isText();
    const bool merge = inv.registry && inv.registry->drawer ? inv.registry->drawer->settings.mergeTextKeyAndText
                                                            : true;
    if (localized || hasText) {
        std::string out;
        if (localized && (!hasText || merge)) out.append(localized->view());
        if (hasText) out.append(text->atom->view());
        return out;
    }
    // The item's name without its first five characters ("item_"); a
    // shorter name leaves nothing.
    std::string_view name = item.name ? item.name->view() : std::string_view();
    const std::string shortName(name.size() > 5 ? name.substr(5) : std::string_view());
    // With prefix P, item "item_key" and own version "item_key", the lookup tries "Pkey/item_key"
    // first, then "Pkey". Without a localization table, or when neither key is found, the result
    // is an empty string.
    const std::string prefix = inv.settings.localizationPrefix + shortName;
    if (table) {
        const InventoryVersion& version = currentVersion(item, isCarried(inv, item));
        if (version.name) {
            const std::string withVersion = prefix + "/" + std::string(version.name->view());
            if (Atom* t = table->text(atoms().intern(withVersion))) return std::string(t->view());
        }
        if (Atom* t = table->text(atoms().intern(prefix))) return std::string(t->view());
    }
    return std::string();
}

void callRootFunction(Inventory& inv, Atom* name) {
    // Runs the handler on the runtime's global object; without a runtime nothing is called.
    if (inv.rt) callHandler(*inv.rt, inv.rt->global(), name);
}

}  // namespace mengine
