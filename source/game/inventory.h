// The inventory: the items the player holds (elements of the `inventory`
// scene), the bars at the bottom of the screen that show them in slots, the
// script commands and item properties, the per-tick visibility, layout,
// scrolling, presence and wobble, the input of the bars and their drawing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/base/value.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

class MImageAsset;
class MFont;
struct Renderer;
struct FontTable;
struct GlyphQuad;
struct ParticleEmitter;

constexpr int kMaxInventoryBars = 9;
constexpr int kCountPictures = 10;  // count pictures 0..9
constexpr int kImageKinds = 3;      // normal, glow, reflection

enum InventoryImageKind : int {
    ImageNormal = 0,
    ImageGlow = 1,
    ImageReflection = 2,
};

enum InventoryVisibility : int {
    InventoryUndecided = 0,
    InventoryHidden = 1,
    InventorySlidingIn = 2,
    InventoryShown = 3,
    InventorySlidingOut = 4,
};

struct InventoryVersion {
    Atom* name = nullptr;
    Element* element = nullptr;
    // By count picture and kind; image (0, normal) is the element's own.
    MImageAsset* images[kCountPictures][kImageKinds] = {};
};

struct InventoryBar;

struct InventoryItem {
    Atom* name = nullptr;
    Element* element = nullptr;
    Scene* itemScene = nullptr;
    int bar = 0;  // 0-based; scripts see it 1-based as `inventory_index`
    int count = 0;
    int usedCount = 0;
    int total = 1;     // `Total_count`
    int inFlight = 0;  // pieces still flying towards the bar
    int slot = -1;
    float animatedSlot = 0;
    float x = 0, y = 0, width = 0, height = 0;
    float visibilityInBar = 0;
    float presence = 0;
    float presenceTarget = 0;
    float hoverLevel = 0;
    Task* clickTask = nullptr;
    Element* holder = nullptr;
    Element* hoverPs = nullptr;
    Element* hoverFrontPs = nullptr;
    // The emitters of hoverPs (drawn behind the item) and hoverFrontPs (in
    // front of it), made the first time the item is hovered.
    ParticleEmitter* hoverEmitters[2] = {};
    std::vector<InventoryVersion> versions;  // [0] is the item's own
    InventoryItem* replacement = nullptr;
    bool pendingRemoval = false;
    bool plus = false;
    bool hoverParticlesOn = false;
    bool bringIntoView = false;  // a found object flies to it: scroll there
    int tooltipTimer = 0;  // 1 starts the caption; 0 when none runs
    int tooltipDuration = 0;
    MemberMap properties;  // every other property a script sets

    bool usedUp() const { return usedCount >= total; }
    int shownCount() const { return count - inFlight; }
};

struct InventoryBar {
    int index = 0;
    std::vector<InventoryItem*> items;  // slot order
    float scrollPosition = 0;
    int scrollTarget = 0;
    float scrollSpeedOverride = 0;  // 0: the setting's speed
    bool wobbleRunning = false;
    int wobbleTicks = 0;
    int wobbleFirstSlot = 0;
    Element* element = nullptr;  // `inventory_items` of the hud (its position is the bar origin)
    Task* leftArrow = nullptr;
    Task* rightArrow = nullptr;
};

// Tuning values of game.cfg, read once.
struct InventorySettings {
    int barCount = 1;
    float itemSize = 80;
    float slotWidth = 80;
    float clickWidth = 80;
    float upscaleSpeed = 0.03f;  // per tick
    float upscalePsFactor = 0.5f;
    float upscaleSize = 0.3f;
    float plusUpscaleSize = 0.3f;
    float reflectionOffsetX = 20, reflectionOffsetY = 20;
    float itemPivotX = 0.5f, itemPivotY = 0.5f;
    float reflectionPivotX = 0.5f, reflectionPivotY = 0.5f;
    int visibleItems = 8;
    int scrollStep = 5;
    float scrollSpeed = 0.15f;
    float xRange = 150;
    float yRangeIn = 40;
    float yRangeOut = 140;
    float slideoutTimeout = 1;  // seconds
    bool wobble = false;
    float wobbleTime = 20;  // ticks
    float wobbleStep = 7;   // ticks
    float wobbleFactors[6] = {1, 1, 1, 1, 1, 1};
    float wobbleTimes[6] = {50, 50, 50, 50, 50, 50};  // ticks
    int font = 0;  // counters; negative: none
    float counterX = 0, counterY = 0;
    int pickingForceTimeout = 200;  // ticks
    std::string localizationPrefix = "item_";
    std::string texturesExt = "dds";
};

// What the game flow knows this tick.
struct InventoryContext {
    Scene* play = nullptr;
    Scene* active = nullptr;
    bool layerSlotFullyOpen = false;  // a layer slot shows a fully opened scene
    Scene* playItemSlotScene = nullptr;  // the play scene's item-scene slot
    int playItemSlotState = 0;           // OverlayState of that slot
    bool overlayChanged = false;
    bool activeBlocked = false;
    float pointerX = 0, pointerY = 0;  // screen
    bool pointerOnScreen = true;
    bool leftClick = false;
    bool rightClick = false;
};

// What the inventory asks of the particle and hint layers.
struct InventoryLaterHooks {
    // Hover particle emitters of an item start or stop; filled by
    // installInventoryParticles.
    std::function<void(InventoryItem&, bool on)> hoverParticles;
    // The item's found-object flights end at once (it leaves its bar); the
    // flights are not built yet, so this stays empty.
    std::function<void(InventoryItem&)> finishFlights;
};

// What the inventory asks of the pointer and the game flow; filled by
// installGameServices. Each may be left empty.
struct InventoryHooks {
    std::function<void(int flag)> untake;
    std::function<Value()> carried;
    // The scene's input as the pointer dispatch runs it; true when used.
    std::function<bool(Scene&)> processSceneInput;
    std::function<void()> clearPointerTargets;
    std::function<Element*()> clickedElement;
    std::function<void()> clearClick;
    // True while scene is the open item scene of the play scene and not
    // closing: an item leaving then only marks its removal.
    std::function<bool(const Scene&)> itemSceneOpen;
    InventoryLaterHooks later;
};

// Draws one picture centred by its pivot; a test may record instead.
struct InventoryImageDraw {
    const MImageAsset* image = nullptr;
    float x = 0, y = 0;            // the pivot point on screen
    float width = 0, height = 0;   // drawn size
    float pivotX = 0.5f, pivotY = 0.5f;
    float alpha = 1;
};
struct InventoryDrawSink {
    std::function<void(const InventoryImageDraw&)> image;
    std::function<void(const GlyphQuad&)> glyph;
    // An item's hover emitter with the item's alpha; empty: no particles.
    std::function<void(const ParticleEmitter&, float alpha)> particles;
    // The picked-item caption, drawn by the pointer's tooltip drawing with
    // the timer as its reveal counter; empty: no captions.
    std::function<void(const InventoryItem&, const std::string& text, float x, float y, float alpha)> caption;
};

struct Inventory : CommandContext {
    SceneRegistry* registry = nullptr;
    ScriptRuntime* rt = nullptr;
    InventorySettings settings;
    std::vector<InventoryBar> bars;
    std::deque<InventoryItem> items;
    InventoryHooks hooks;
    int visibility = InventoryUndecided;
    int pickingForceTimer = 0;
    bool flying = false;  // a found object flies to an item without holder
    InventoryItem* hovered = nullptr;
    InventoryItem* pickable = nullptr;
    // Looked up while loading: the markers of items with an item scene.
    Element* activeMarker = nullptr;    // hud_item_active of gui_images
    Element* inactiveMarker = nullptr;  // hud_item_inactive of gui_images
    const FontTable* fonts = nullptr;
};

// Start-up ---------------------------------------------------------------

// The tuning values of game.cfg (config may be null: defaults).
InventorySettings readInventorySettings(const MConfigurationAsset* config);

// Creates the bars and items from the hud and inventory scenes (prepared),
// loads the versions' images through the running asset manager and registers
// every item as a `^` name of the interface scene.
void createInventory(Inventory& inv, SceneRegistry& registry, ScriptRuntime* rt);
// The bars' arrow tasks of the hud script (again once it is compiled).
void findBarArrows(Inventory& inv);

// Connects the item kind to the scripts (names, owners, members, marking)
// and the commands use, replace, reset_inventory, pick_item and
// render_inventory, bound to inv: no script of rt may run after inv is gone.
void installInventory(Inventory& inv, ScriptRuntime& rt);

// The item of a script value (kind item), or nullptr.
InventoryItem* itemOf(const Value& v);
Value itemValue(const InventoryItem* item);
InventoryItem* findItem(Inventory& inv, std::string_view name);

// Counts and bars ---------------------------------------------------------

// used := clamp(used + usedDelta, 0, total); count := clamp(count +
// countDelta, 0, total - used); then the item enters its bar (at position,
// or appended at -1) while it holds pieces, else leaves it.
void changeItem(Inventory& inv, InventoryItem& item, int countDelta, int usedDelta, int position);
void insertItem(Inventory& inv, InventoryItem& item, int position);
void removeItem(Inventory& inv, InventoryItem& item);
// Moves the item to another bar (0-based, clamped to the bars there are).
void setItemBar(Inventory& inv, InventoryItem& item, int bar);
// The command bodies.
void useItem(Inventory& inv, InventoryItem& item, int n);
void replaceItem(Inventory& inv, InventoryItem& oldItem, InventoryItem& newItem);
void resetInventory(Inventory& inv);
// An item scene has closed: a pending removal and a replacement take effect.
void itemSceneClosed(Inventory& inv, Scene& scene);
// untake: the item shows fully in its bar again.
void restorePresence(InventoryItem& item);

// The version named by the item's `taken_item_version` while carried, else
// `item_version`; the own version when none matches.
const InventoryVersion& currentVersion(const InventoryItem& item, bool carried);
// The picture drawn for a count (clamped to 0..9) and kind; falls back to
// count picture 0 of the same kind, then nullptr.
const MImageAsset* versionImage(const InventoryVersion& version, int count, int kind);
// The picture drawn at the pointer for the carried item.
const MImageAsset* carriedItemImage(const InventoryItem& item);
// The name shown for an item (localized key or tooltip text).
std::string itemDisplayName(const Inventory& inv, const InventoryItem& item);

// Per tick ----------------------------------------------------------------

// True when the scene uses the inventory (`inventory_forced`, hidden-object
// scenes).
bool sceneUsesInventory(ScriptRuntime* rt, const Scene* scene);
int visibleItemCount(const Inventory& inv);
int scrollStepOf(const Inventory& inv);
// The visibility state machine, once per tick.
void updateInventoryVisibility(Inventory& inv, const InventoryContext& ctx);
// A scene switch: state 0 and the forced-show timers cleared.
void resetInventoryVisibility(Inventory& inv);
// Slots, positions, visibility in the bars, hover, scrolling and arrows.
void layoutInventory(Inventory& inv, const InventoryContext& ctx);
// Presence targets and presence; the picked-item captions advance.
void updateInventoryPresence(Inventory& inv, const InventoryContext& ctx);
// Plus flags and hover particles.
void updateInventoryPlus(Inventory& inv, const InventoryContext& ctx);
// The hover emitters: the hook that starts them, and once a tick they
// follow their items and age (emitting while their item's particles are
// on; an emitter whose last particle died after that is released).
void installInventoryParticles(Inventory& inv);
void advanceInventoryParticles(Inventory& inv);
// Wobble clocks of the bars.
void startBarWobble(Inventory& inv, InventoryBar& bar);
void advanceInventoryWobble(Inventory& inv);
float wobbleScaleAt(const InventorySettings& s, float t);
// Alpha factor and scale of an item of a wobbling bar.
void itemWobble(const Inventory& inv, const InventoryBar& bar, const InventoryItem& item, float& alpha,
                float& scale);

// Input -------------------------------------------------------------------

// Start of the dispatch (also while waiting): visibility and the click
// tasks of items with a holder.
void inventoryPreInput(Inventory& inv, const InventoryContext& ctx);
// The inventory is offered the input: the hud scene, a right click while
// carrying drops, then every bar (also when the hud used the click); true
// when the hud or a bar used it.
bool inventoryInput(Inventory& inv, const InventoryContext& ctx);

// Drawing -----------------------------------------------------------------

void drawInventoryBar(Inventory& inv, const InventoryBar& bar, float alpha, const InventoryDrawSink& sink);
void drawInventory(Inventory& inv, float alpha, const InventoryDrawSink& sink);
// The carried item's picture centred at (x, y), scaled.
void drawCarriedItemPicture(const InventoryItem& item, float x, float y, float scale, const InventoryDrawSink& sink);
// The sink that draws through the renderer.
InventoryDrawSink rendererInventorySink(Renderer& renderer);

}  // namespace mengine
