// The hint search: which task the player should do next. It walks the
// scenes reachable from the active one breadth-first (the hud and the
// active scene first, then scenes behind look tasks and portals, then the
// scenes of inventory items), sorts every task that deserves a hint into
// nine classes by priority and kind, and picks one at random from the best
// class. Also the glitter search over the active scene alone, the hint
// offset of an element and the task's hintable flag.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/base/value.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

struct GameFlow;
struct Inventory;
struct TaskUpdateState;
struct HintCandidate;

// Classes in priority order: A (Show_hint 3 and more), B (2), C (a task of
// the scene examined itself), D (a zoom zone's path), E (a path into a
// scene), F (low priority), G (a portal), H (a low-priority portal), I
// (behind a low-priority blocker).
enum HintClass : int { HintA = 0, HintB, HintC, HintD, HintE, HintF, HintG, HintH, HintI, kHintClassCount };

struct HintEntry {
    Task* leading = nullptr;  // the task that leads into the scene; none for a start entry
    Scene* scene = nullptr;
    bool operator==(const HintEntry&) const = default;
};

// Bounds that keep hostile scripts from running the search away.
constexpr int kMaxBlockerEvaluationDepth = 16;

struct HintSearch : CommandContext {
    SceneRegistry* registry = nullptr;
    ScriptRuntime* rt = nullptr;
    GameFlow* flow = nullptr;        // the play and active scene; may be null in tests
    Inventory* inventory = nullptr;  // bars, arrows and item scenes; may be null
    TaskUpdateState* tasks = nullptr;

    // One generator per engine run, with the standard default seed; tests
    // seed it to fix the picks.
    std::mt19937 random;

    // Scenes the player came from: the play scene before the last switch.
    Scene* previousPlayScene = nullptr;
    Scene* lastPlayScene = nullptr;

    // State of one search; cleared when a search starts.
    std::vector<Task*> classes[kHintClassCount];
    std::vector<Task*> added;  // tasks already added in this search
    std::vector<HintEntry> nearQueue, deepQueue, visited;
    HintEntry current;
    size_t startPortalCount = 0;
    bool glitter = false;
    bool running = false;    // a search is under way (nested requests get nothing)
    int blockerDepth = 0;    // nested hint evaluations of blockers
    std::vector<Task*> reportedLoops;  // tasks of blocker loops already reported
};

// Connects the search to the scripts: the natives engine_request_hint,
// engine_request_hint_glitter, get_hint_offset and the toggles that do
// nothing. search must outlive rt's use.
void installHintSearch(HintSearch& search, SceneRegistry& registry, ScriptRuntime& rt, TaskUpdateState& tasks);

// The searches; each returns a task value or empty.
Value requestHint(HintSearch& search);
Value requestHintGlitter(HintSearch& search);

// Remembers the play scene a switch leaves (the portal back to it is
// avoided while another exists).
void hintPlaySceneSwitched(HintSearch& search, Scene& playScene);

// The scene a portal element leads to: its name after "portal_" names it;
// nullptr for shorter names and names of no scene.
Scene* portalTarget(const SceneRegistry& registry, const Element& element);

// The element's hint offset (its hotspot centre, stored in sixteenths of a
// pixel) turned by the element's angle.
void hintOffset(const Element& element, double& x, double& y);

// Tasks declared with `task` (not `action`) are the ones a hint may point
// at: marks them, and their per-element copies, hintable.
void markHintableTasks(SceneRegistry& registry);

}  // namespace mengine
