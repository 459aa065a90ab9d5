// The mouse pointer turned into script events: once per tick the gesture
// (click, press, release, drag, long press), the scene that gets the input,
// the task under the pointer; the carried ("taken") object; the pointer
// image (software sprite or system cursor) and the tooltip next to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/value.h"
#include "scene/scene_registry.h"
#include "scene/task_update.h"

namespace mengine {

class ScriptRuntime;
class MConfigurationAsset;
struct Renderer;
struct FontTable;
struct LocalizationTable;
struct SystemCursor;
class MFont;
struct FunctionRecord;

enum PointerGesture : int {
    GestureIdle = 0,
    GesturePressed = 1,   // a click, press or release task took the press
    GestureDragging = 2,
    GesturePastThreshold = 3,
};

// The element of the task under the pointer for one kind of interaction,
// with the pointer name that task declares (nullptr when none).
struct PointerTarget {
    Element* element = nullptr;
    Atom* pointer = nullptr;
};

// The gesture of the current tick. What the task update reads (the fired
// elements, used object, hovered tasks, click consumed) lives in the task
// update's TaskInput.
struct PointerInput {
    float x = -100000, y = -100000;
    float pressX = 0, pressY = 0;
    uint8_t pressed[2] = {};   // left, right
    uint8_t released[2] = {};
    uint8_t clicked[2] = {};
    bool leftHeld = false;
    bool escape = false;
    bool longPress = false;
    int gesture = GestureIdle;
    int holdTicks = 0;
    float holdDistance = 0;
    float dragThreshold = 64;       // BuildDragOffset
    float takenDragThreshold = 64;  // BuildDragTakenOffset
    Task* pressTask = nullptr;
    PointerTarget clickTarget, lookTarget, useTarget, invalidUseTarget;
};

constexpr int kTakeModeNone = 0;
constexpr int kTakeModeCarried = 5;

// The carried object.
struct TakeState {
    Value takenObject;     // Taken_object
    Value oldTakenObject;  // Old_taken_object
    int takeMode = kTakeModeNone;
    float takenOffsetX = 0, takenOffsetY = 0;
    float takePositionX = 0, takePositionY = 0;
    bool untakeRequest = false;
};

// One pointer kind: the element "pointer_<name>" of the scene `pointers`.
struct PointerImage {
    Atom* name = nullptr;
    Element* element = nullptr;
    SystemCursor* cursor = nullptr;
};

constexpr size_t kTooltipMaxBytes = 1023;
constexpr int kTooltipFadeOutTicks = 25;

struct TooltipState {
    std::string text;
    bool visible = false;
    int fadeIn = 0;   // ticks since the text appeared
    int fadeOut = 0;  // 25 down to 0 after it went away
};

// What the inventory says about the item under the pointer.
struct InventoryHover {
    bool hovered = false;       // an item is hovered or pickable
    bool hasItemScene = false;  // its pointer is "look", else "pick"
};

// What the pointer asks of the inventory; each may be left empty.
struct PointerHooks {
    // Before the dispatch, also while waiting: the bars' visibility state
    // and the activity of their items' click tasks.
    std::function<void()> inventoryVisibility;
    // The inventory's share of the input: the hud scene, the right-click
    // drop, then the bars; true when the hud or a bar used it. Without it
    // the pointer offers the hud scene and drops on a right click itself.
    std::function<bool()> inventoryInput;
    // An item that is no longer carried gets its full presence again.
    std::function<void(const Value& item)> itemUntaken;
    std::function<InventoryHover()> hoveredItem;
    // The pickable item's name for the tooltip; false when there is none
    // (its caption runs, or nothing of it is left to pick).
    std::function<bool(std::string& name)> itemTooltip;
    // Draws the carried item centred at (x, y) with the scale.
    std::function<void(Renderer&, const Value& item, float x, float y, float scale)> drawCarriedItem;
};

// The scenes that are offered the input this tick (each may be nullptr).
struct PointerScenes {
    Scene* console = nullptr;
    Scene* overlay = nullptr;
    Scene* active = nullptr;  // Active_scene
    Scene* play = nullptr;
    Scene* overHud = nullptr;
    Scene* hud = nullptr;
    // Offered last instead of a passive active scene that was already
    // offered and let the input through; the play scene when nullptr.
    Scene* underActive = nullptr;
    bool waiting = false;
};

// What the pointer choice needs to know about the engine this frame.
struct PointerFrame {
    int phase = 0;
    bool paused = false;
    bool splashFading = false;  // a splash picture is fading in or out
    bool waiting = false;
    Scene* play = nullptr;
    bool hardwareCursor = false;  // Option_hardware_cursor above 0.5
};

struct PointerState : CommandContext {
    PointerState() = default;
    ~PointerState();
    PointerState(const PointerState&) = delete;
    PointerState& operator=(const PointerState&) = delete;

    SceneRegistry* registry = nullptr;
    ScriptRuntime* rt = nullptr;
    TaskUpdateState* tasks = nullptr;
    const MConfigurationAsset* config = nullptr;
    // game.cfg's taken_offset_x/y and taken_scale (for carried items), read
    // once at install.
    float takenOffsetX = 0, takenOffsetY = 0, takenItemScale = 1;

    PointerInput input;
    TakeState take;
    std::vector<PointerImage> images;
    bool imagesLoaded = false;
    TooltipState tooltip;
    PointerHooks hooks;

    Value pointerValue;      // Pointer
    Value waitPointerValue;  // Wait_pointer

    // Root functions, looked up once the root scene is compiled.
    FunctionRecord* onObjectTaken = nullptr;
    FunctionRecord* onObjectUntaken = nullptr;
    FunctionRecord* onDummyClick = nullptr;
    FunctionRecord* onWaitingClick = nullptr;
    FunctionRecord* onLongPress = nullptr;
    FunctionRecord* onEscape = nullptr;

    // The chosen pointer of the last frame (nullptr: none) and the system
    // cursor as it was last set.
    Atom* chosenPointer = nullptr;
    bool systemCursorShown = true;
    bool systemCursorKnown = false;
    SystemCursor* systemCursor = nullptr;

    // The hit list being visited (reused from tick to tick).
    std::vector<InteractiveTask> visit;
};

// Binds Pointer, Wait_pointer, Taken_object and Old_taken_object, looks up
// the root functions and puts take and untake into the command table. The
// state must outlive the runtime's use of it.
void installPointer(PointerState& state, SceneRegistry& registry, ScriptRuntime& rt, TaskUpdateState& tasks,
                    const MConfigurationAsset* config);
// Looks up the root functions again (after the root scene was compiled).
void findPointerFunctions(PointerState& state);

// Input pre-processing, once per tick before any scene sees the input. The
// button edges are moved out of pressed and released (which are cleared).
void preprocessPointerInput(PointerState& state, float x, float y, uint8_t* buttonPressed, uint8_t* buttonReleased,
                            const uint8_t* buttonHeld, bool escapePressed, double engineSpeed);

// The dispatch of one tick: the inventory's visibility pre-step, the scenes
// in their order, and what happens when none used the input. True when a
// scene used it.
bool dispatchPointerInput(PointerState& state, const PointerScenes& scenes);

// One scene's share: the task under the pointer is hit and selected. True
// when the scene used the input.
bool processSceneInput(PointerState& state, Scene& scene);

// End of the dispatch (before the task pass): a click on nothing while
// carrying asks for a drop; a release forgets the press task; Escape.
void finishPointerDispatch(PointerState& state, bool waiting);
// End of the tick (after the task pass): the drop, and the clicks nothing
// used.
void finishPointerTick(PointerState& state, bool waiting);

// Carrying.
void takeObject(PointerState& state, const Value& object, double flag);
void untakeObject(PointerState& state, double flag);
bool carrying(const PointerState& state);

// Pointer kinds from the elements "pointer_*" of the scene `pointers`, with
// their system cursors from "data/<element name>.cur". Runs once.
void loadPointerImages(PointerState& state);
void releasePointerImages(PointerState& state);
const PointerImage* findPointerImage(const PointerState& state, const Atom* name);

// The pointer name for this frame (nullptr: no pointer).
Atom* choosePointerName(PointerState& state, const PointerFrame& frame);
// Chooses the pointer, updates Current_pointer and Prev_pointer (with
// on_pointer_changed) and the system cursor. Once per drawn frame.
void updatePointerChoice(PointerState& state, const PointerFrame& frame);

// Drawing after every scene: the carried item, the software pointer
// (unless the hardware cursor is used) and the tooltip.
void drawPointer(PointerState& state, Renderer& renderer, const PointerFrame& frame);
void drawCarriedItem(PointerState& state, Renderer& renderer);

// Tooltip text choice and fade counters, once per tick.
void updateTooltip(PointerState& state, const LocalizationTable* localization);
void hideTooltip(PointerState& state);
void drawTooltip(PointerState& state, Renderer& renderer, const FontTable& fonts, const PointerFrame& frame);
// The tooltip's look for other texts (the picked-item captions): the font
// of hud_tooltip_font (nullptr when none), and the text over the stretched
// background with its characters revealed over revealTicks, not clamped.
MFont* tooltipFont(const PointerState& state, const FontTable& fonts);
void drawTooltipBox(const PointerState& state, Renderer& renderer, MFont& font, const std::string& text, float x,
                    float y, float alpha, int revealTicks);

}  // namespace mengine
