/*
 * Runs the per-tick task update over a script object's tasks in one of three modes. In normal
 * mode, tasks hit by the pointer fire and get hover events. Registration mode rebuilds a scene's
 * list of interactive tasks, and hint mode offers tasks to the hint search. forEachUpdatedTask
 * walks the tick entries, putting a base task's copies in its place. updateTask filters out tasks
 * that are stopped, disabled, blocked or forced out, then hands each task to registerTask,
 * fireTask or offerHint. All modes share one TaskUpdateState: the pointer layer fills its input
 * beforehand, and the registration and hint passes append to its output lists. installTaskUpdate
 * owns that state through the runtime hooks and marks its input values as collector roots.
 */
#include "scene/task_update.h"

#include <algorithm>
#include <memory>

#include "script/collector.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/tasks.h"

namespace mengine {

namespace {

// A null object or an unknown variable both give nullptr.
const Value* variableOf(ScriptRuntime& rt, ScriptObject* so, Atom* name) {
    Variable* v = so ? rt.findVariable(so, PrefixVariable, name) : nullptr;
    return v ? v->slot : nullptr;
}

// Missing and non-number values read as 0, so every threshold below treats them as off.
double numberOf(const Value* v) { return v && v->isNumber() ? v->number : 0; }

// The owner's scene value must be a scene object; otherwise no scene is returned.
Scene* sceneOf(const Task& task) {
    return task.owner ? objectOfKind<Scene>(task.owner->scene, KindScene) : nullptr;
}

// An empty value never matches, so two empty values are not the same object.
bool sameObject(const Value& a, const Value& b) {
    return !a.isEmpty() && a.kind() == b.kind() && a.pointer == b.pointer;
}

// The required object of a use task equals the used object, or one entry
// of it does (an array or a group is taken entry by entry).
bool requiresObject(ScriptRuntime& rt, const Value& required, const Value& used) {
    // Nothing carried means no use matches.
    if (used.isEmpty()) return false;
    if (auto* array = objectOfKind<ArrayRecord>(required, KindArray)) {
        for (int32_t i = 0; i < array->count(); ++i)
            if (sameObject(array->at(i), used)) return true;
        return false;
    }
    // A group without a groupMembers hook falls through and is compared as a whole.
    if (required.kind() == KindGroup && rt.host.groupMembers) {
        std::vector<Value> members;
        rt.host.groupMembers(required, members);
        for (const Value& m : members)
            if (sameObject(m, used)) return true;
        return false;
    }
    return sameObject(required, used);
}

// A look task into a blocked main, zoom or item scene stays out unless it
// is forced.
bool lookBlocked(ScriptRuntime& rt, const Task& task, const Value& object) {
    // Only scenes flagged main, zoom or item can block. The scene must also have is_blocked above
    // 0.001, and the task must have is_forced_task below 0.01.
    Scene* target = objectOfKind<Scene>(object, KindScene);
    if (!target || !(target->main || target->zoom || target->item)) return false;
    if (numberOf(variableOf(rt, target->script, nm::is_blocked)) <= 0.001) return false;
    return numberOf(task.variables.find(nm::is_forced_task)) < 0.01;
}

void registerTask(ScriptRuntime& rt, TaskUpdateState& state, Task& task, Element& element,
                  TaskInteraction kind, const Value& object) {
    // A use task needs only a visible element. Click and look tasks also need an active element
    // that is not the one being carried, and a look task also needs an unblocked target.
    bool takesPart = element.visible();
    if (kind != InteractionUse) {
        takesPart = takesPart && element.active() && elementOf(state.input.carried) != &element;
        if (kind == InteractionLook) takesPart = takesPart && !lookBlocked(rt, task, object);
    }
    if (!takesPart) return;
    // interaction is set only for tasks that take part; registerInteractiveTasks resets it to none
    // before this pass.
    task.interaction = kind;
    state.interactive.push_back(InteractiveTask{&task, &element, kind});
}

void hoverEvents(ScriptRuntime& rt, TaskInput& input, Task& task) {
    // On the first tick under the pointer (not yet hovered, or another task hovered last tick),
    // only on_hover_begin runs. Later ticks call on_hovering with 1 while the left button is held,
    // else 0.
    if (input.hoveredTask != &task) return;
    if (!task.hovered || input.previousHoveredTask != &task) {
        task.hovered = true;
        callTaskFunction(rt, {}, task, nm::on_hover_begin);
        return;
    }
    const double held = input.leftHeld ? 1 : 0;
    callTaskFunction(rt, {}, task, nm::on_hovering, {Value::makeNumber(held)});
}

void fireTask(ScriptRuntime& rt, TaskInput& input, Task& task, Element& element, TaskInteraction kind,
              const Value& object) {
    // Once a click is consumed, later tasks of the pass get no hover events either.
    if (input.clickConsumed) return;
    hoverEvents(rt, input, task);
    // Rechecked after the hover handlers, since they may consume the click or change the task's
    // state.
    if (input.clickConsumed || task.state != TaskEnabled) return;
    bool fires = false;
    switch (kind) {
        case InteractionClick: fires = input.clickedElement == &element; break;
        case InteractionLook: fires = input.lookedElement == &element; break;
        default:
            // A use fires only when the carried object is one the task requires on that element.
            // Otherwise, an invalid use on this element consumes the click and goes to the global
            // on_invalid_use with the task.
            fires = input.usedElement == &element && requiresObject(rt, object, input.usedObject);
            if (!fires && input.invalidUseElement == &element) {
                input.clickConsumed = true;
                callHandler(rt, rt.global(), nm::on_invalid_use, {makeObjectValue(KindTask, &task)});
                return;
            }
            break;
    }
    if (!fires) return;
    // The click is marked used before runTask, so no later task of the pass fires on it.
    input.clickConsumed = true;
    runTask(rt, &task);
}

// Show_hint starts at 1 for a task that is not optional; a task's on_hint
// decides it from 0, with the task's object as the current item.
void offerHint(ScriptRuntime& rt, TaskUpdateState& state, Task& task, TaskInteraction kind, const Value& object) {
    // Without a global object or the variable, showHint stays null and the candidate's showHint
    // reads as 0.
    ScriptObject* global = rt.global();
    VariableRef ref = global ? rt.resolve(global, PrefixVariable, nm::Show_hint, true) : VariableRef();
    Value* showHint = ref.variable ? ref.variable->slot : nullptr;
    // is_optional above 0.5 counts as optional. A mandatory, non-optional task without on_hint
    // ends with Show_hint 1, so it counts.
    const bool optional = numberOf(task.variables.find(nm::is_optional)) > 0.5;
    if (showHint) *showHint = Value::makeNumber(optional ? 0 : 1);
    const Value* onHint = task.variables.find(nm::on_hint);
    if (onHint && onHint->kind() == KindFunction) {
        if (showHint) *showHint = Value::makeNumber(0);
        callTaskFunction(rt, ScriptCallContext{.item = object}, task, nm::on_hint);
    }
    HintCandidate candidate;
    candidate.task = &task;
    candidate.kind = kind;
    candidate.showHint = numberOf(showHint);
    // Only mandatory tasks whose Show_hint ends above 0.01 count.
    candidate.counts = task.mandatory && candidate.showHint > 0.01;
    state.hintCandidates.push_back(candidate);
}

// Visits the tasks of a script object in declaration order, copies instead
// of their base. Entries and copies added while handlers run wait for the
// next pass; a stopping engine ends the walk unless untilStopped is false.
template <class F>
void forEachUpdatedTask(ScriptObject& so, ScriptRuntime& rt, F f, bool untilStopped = true) {
    auto stopped = [&] { return untilStopped && scriptsStopped(rt); };
    // The count is taken up front, so entries added by handlers wait. The live size check also
    // stops the loop if the list shrinks, and copies are bounded the same way.
    const size_t count = so.tickEntries.size();
    for (size_t i = 0; i < count && i < so.tickEntries.size() && !stopped(); ++i) {
        Task* task = so.tickEntries[i].task;
        if (!task) continue;
        if (task->copies && task->copies->count() > 0) {
            const int32_t copies = task->copies->count();
            for (int32_t c = 0; c < copies && c < task->copies->count() && !stopped(); ++c)
                if (auto* copy = objectOfKind<Task>(task->copies->at(c), KindTask)) f(*copy);
        } else {
            f(*task);
        }
    }
}

}  // namespace

// Only tasks of gameplay scenes or of the HUD can be forced; the others get -1. The global
// forced_task counts only as a task, and forced_item only as an item.
double forcingWeight(ScriptRuntime& rt, SceneRegistry& registry, TaskUpdateState& state, const Task& task) {
    Scene* scene = sceneOf(task);
    if (!scene || !(scene->gameplay || (registry.hud && scene == registry.hud))) return -1;
    const Value* forcedTaskValue = variableOf(rt, rt.global(), nm::forced_task);
    const Value* forcedItem = variableOf(rt, rt.global(), nm::forced_item);
    Task* forcedTask = forcedTaskValue ? objectOfKind<Task>(*forcedTaskValue, KindTask) : nullptr;
    const bool itemForced = forcedItem && forcedItem->kind() == KindItem;
    if (!forcedTask && !itemForced) return -1;
    double weight = 0;
    // A forced task with copies is never updated itself; its copies stand in.
    if (forcedTask && (forcedTask == &task || forcedTask == task.base)) weight = 1;
    else if (itemForced && state.itemBelongsToTask && state.itemBelongsToTask(rt, *forcedItem, task)) weight = 1;
    // The task's own is_forced_task replaces the computed weight, so a matched task can still set
    // itself to 0 and be skipped.
    if (const Value* own = task.variables.find(nm::is_forced_task)) weight = numberOf(own);
    return weight;
}

void updateTask(ScriptRuntime& rt, SceneRegistry& registry, TaskUpdateState& state, Task& task,
                TaskUpdateMode mode) {
    if (scriptsStopped(rt) || task.state != TaskEnabled) return;
    if (mode == TaskUpdateMode::Registration) {
        // A copy with no blocker of its own takes the base's blocker.
        if (task.blocker.isEmpty() && task.base && task.base->blocker.kind() == KindTask)
            task.blocker = task.base->blocker;
        // Blocked until the blocker is completed, ignored or running.
        if (Task* blocker = objectOfKind<Task>(task.blocker, KindTask))
            if (blocker->state == TaskDisabled || blocker->state == TaskEnabled) return;
    }
    const double weight = forcingWeight(rt, registry, state, task);
    // -1 means no forcing. Under forcing, a weight below 0.01 skips the task in every mode. In
    // hint mode, a weight above 0.99 makes the task a counting candidate at once without calling
    // on_hint; weights in between go through the normal path.
    if (weight >= 0) {
        if (weight < 0.01) return;
        if (mode == TaskUpdateMode::Hint && weight > 0.99) {
            HintCandidate candidate;
            candidate.task = &task;
            candidate.kind = interactionOf(taskObject(rt, task));
            candidate.showHint = 1;
            candidate.counts = true;
            candidate.forced = true;
            state.hintCandidates.push_back(candidate);
            return;
        }
    }
    const Value object = taskObject(rt, task);
    Element* element = elementOf(task.element);
    // Tasks without an element or a handler still reach the hint mode, with kind none.
    const bool interactive = element && task.handler;
    const TaskInteraction kind = interactive ? interactionOf(object) : InteractionNone;
    switch (mode) {
        case TaskUpdateMode::Registration:
            if (interactive) registerTask(rt, state, task, *element, kind, object);
            break;
        case TaskUpdateMode::Normal:
            if (interactive) fireTask(rt, state.input, task, *element, kind, object);
            break;
        case TaskUpdateMode::Hint:
            offerHint(rt, state, task, kind, object);
            break;
    }
}

void runTaskUpdatePass(ScriptRuntime& rt, SceneRegistry& registry, TaskUpdateState& state, ScriptObject& so,
                       TaskUpdateMode mode) {
    forEachUpdatedTask(so, rt, [&](Task& task) { updateTask(rt, registry, state, task, mode); });
}

void registerInteractiveTasks(ScriptRuntime& rt, SceneRegistry& registry, TaskUpdateState& state, Scene& scene) {
    // Cleared even for a scene without a script, so no earlier results remain.
    state.interactive.clear();
    if (!scene.script) return;
    // Every visited task is reset first, so a task that no longer takes part keeps no old
    // interaction.
    forEachUpdatedTask(*scene.script, rt, [](Task& task) { task.interaction = InteractionNone; });
    runTaskUpdatePass(rt, registry, state, *scene.script, TaskUpdateMode::Registration);
    // Ascending absZ; tasks of equal z keep declaration order.
    std::stable_sort(state.interactive.begin(), state.interactive.end(),
                     [](const InteractiveTask& a, const InteractiveTask& b) {
                         return a.element->absZ < b.element->absZ;
                     });
}

void endHover(ScriptRuntime& rt, TaskUpdateState& state, ScriptObject& so) {
    // The false flag keeps the walk going while scripts stop, so every mark gets cleared.
    forEachUpdatedTask(so, rt, [&](Task& task) {
        if (!task.hovered || state.input.hoveredTask == &task) return;
        task.hovered = false;
        callTaskFunction(rt, {}, task, nm::on_hovering, {Value::makeNumber(0)});
        callTaskFunction(rt, {}, task, nm::on_hover_end);
    }, false);
}

TaskUpdateState& installTaskUpdate(SceneRegistry& registry, ScriptRuntime& rt) {
    // Each hook holds the shared state, so the returned reference stays valid as long as the
    // runtime keeps those hooks.
    auto state = std::make_shared<TaskUpdateState>();
    SceneRegistry* r = &registry;
    ScriptHost& host = rt.host;
    host.taskUpdate = [r, state](ScriptRuntime& rt, Task& task) {
        updateTask(rt, *r, *state, task, TaskUpdateMode::Normal);
    };
    host.hoverEnd = [state](ScriptRuntime& rt, ScriptObject& so) { endHover(rt, *state, so); };
    // `$` members of a task name its per-element copies (read-only).
    host.readMember = [previous = host.readMember](ScriptRuntime& rt, const Value& object, Atom* member,
                                                    int prefix, Value& out) -> bool {
        if (object.kind() == KindTask && prefix == PrefixElement) {
            Task* copy = taskCopyNamed(rt, *valueObject<Task>(object), member);
            // An unknown copy name yields an empty value but still counts as handled.
            out = copy ? makeObjectValue(KindTask, copy) : Value();
            return true;
        }
        return previous ? previous(rt, object, member, prefix, out) : false;
    };
    // The used object and the carried value are kept alive by the collector between ticks.
    host.roots.push_back([state](Collector& c) {
        c.markValue(state->input.usedObject);
        c.markValue(state->input.carried);
    });
    return *state;
}

}  // namespace mengine
