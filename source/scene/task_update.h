// The per-tick task update in its three modes: normal (tasks hit by the
// pointer fire and get their hover events), registration (a scene's list of
// interactive tasks is rebuilt) and hint (tasks are offered to the hint
// search). Also the hover-end pass and task copies named through `$`
// members. The pointer layer fills TaskInput before the task pass; the
// inventory layer may say which tasks a forced item belongs to.
#pragma once

#include <functional>
#include <vector>

#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

enum class TaskUpdateMode : uint8_t { Normal, Registration, Hint };

// What the pointer found this tick; the pointer layer resets it at the
// start of every tick. Each element is the element whose task
// fired for that kind of interaction (a click, press, release or drag as the
// task declared it), or nullptr.
struct TaskInput {
    Element* clickedElement = nullptr;
    Element* lookedElement = nullptr;
    Element* usedElement = nullptr;
    Value usedObject;  // what was carried onto usedElement
    Element* invalidUseElement = nullptr;
    Task* hoveredTask = nullptr;          // the task under the pointer
    Task* previousHoveredTask = nullptr;  // the one of the previous tick
    bool leftHeld = false;
    Value carried;  // the carried element or item; empty when none
    // Set when a task used this tick's click: later tasks of the pass
    // neither fire nor get hover events.
    bool clickConsumed = false;
};

struct InteractiveTask {
    Task* task = nullptr;
    Element* element = nullptr;
    TaskInteraction kind = InteractionNone;
};

struct HintCandidate {
    Task* task = nullptr;
    TaskInteraction kind = InteractionNone;  // none: no element or no handler
    double showHint = 0;  // Show_hint after the task's on_hint
    bool counts = false;  // a `task` whose Show_hint is above 0.01
    bool forced = false;  // forcing weight above 0.99: a candidate at once
};

struct TaskUpdateState {
    TaskInput input;
    std::vector<InteractiveTask> interactive;   // registration output
    std::vector<HintCandidate> hintCandidates;  // hint output
    // True when a forced item belongs to the task (bound to it, or the
    // item's element is the task's element). Without it no item does.
    std::function<bool(ScriptRuntime&, const Value& item, const Task&)> itemBelongsToTask;
};

// The task update of one task (a task with copies is never updated itself).
void updateTask(ScriptRuntime& rt, SceneRegistry& registry, TaskUpdateState& state, Task& task,
                TaskUpdateMode mode);

// The registration or hint variant of the task pass over a script object:
// its tasks in declaration order (copies instead of their base), no
// `always` blocks. Registration and hint results are appended to the
// state's lists; the caller empties them when a new search starts.
void runTaskUpdatePass(ScriptRuntime& rt, SceneRegistry& registry, TaskUpdateState& state, ScriptObject& so,
                       TaskUpdateMode mode);

// Rebuilds the list of interactive tasks of one scene: the registration
// pass, then the list in ascending element z (ties keep their order).
void registerInteractiveTasks(ScriptRuntime& rt, SceneRegistry& registry, TaskUpdateState& state, Scene& scene);

// The forcing weight of a task, or -1 when no forcing applies to it.
double forcingWeight(ScriptRuntime& rt, SceneRegistry& registry, TaskUpdateState& state, const Task& task);

// Hover end: hovered tasks of the script object that are no longer under
// the pointer lose the mark and get on_hovering 0, then on_hover_end. Runs
// also while the engine stops, so every mark is cleared.
void endHover(ScriptRuntime& rt, TaskUpdateState& state, ScriptObject& so);

// Connects the task pass (normal mode), the hover-end pass and `$` members
// of tasks to the runtime. The state lives as long as the runtime's hooks.
TaskUpdateState& installTaskUpdate(SceneRegistry& registry, ScriptRuntime& rt);

}  // namespace mengine
