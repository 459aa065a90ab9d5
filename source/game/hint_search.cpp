/*
 * Finds the task a hint should point at. requestHint clears the per-search state and queues the
 * hud and the active scene. walkQueues then takes entries one at a time and runs the scripts'
 * hint-mode task update over each scene through offerHintPass. offerCandidate filters each
 * candidate by interaction kind. It either adds it through addCandidate, which walks blockers and
 * files the candidate into a class, or it queues the scene behind a look task. When classes A to F
 * are still empty, searchItemScenes examines the scenes of carried items, and pickResult takes a
 * random task from the first class that has one; requestHintGlitter examines the active scene
 * alone.
 */
#include "game/hint_search.h"

#include <algorithm>
#include <cmath>

#include "core/base/angle_tables.h"
#include "game/game_flow.h"
#include "game/inventory.h"
#include "game/inventory_internal.h"
#include "platform/log.h"
#include "scene/element.h"
#include "scene/task_update.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/script_api.h"
#include "script/tasks.h"
#include "script/values.h"

namespace mengine {

namespace {

// A null value or any non-number reads as 0, so a missing or non-numeric Show_hint counts as no
// hint.
double numberOfValue(const Value* v) { return v && v->isNumber() ? v->number : 0; }

// The global Show_hint slot that on_hint handlers write. It is null when there is no global object
// or the variable does not resolve.
Value* showHintSlot(ScriptRuntime& rt) {
    ScriptObject* global = rt.global();
    VariableRef ref = global ? rt.resolve(global, PrefixVariable, nm::Show_hint, true) : VariableRef();
    return ref.variable ? ref.variable->slot : nullptr;
}

bool sceneBlocked(ScriptRuntime& rt, const Scene* scene) {
    if (!scene || !scene->script) return false;
    const Variable* v = rt.findVariable(scene->script, PrefixVariable, nm::is_blocked);
    // The 0.001 threshold lets tiny floating residues count as unblocked.
    return v && numberOfValue(v->slot) > 0.001;
}

// A hidden or inactive element cannot take a click, so its task is not offered.
bool acceptsInput(const Element* e) { return e && e->visible() && e->active(); }

bool nameStarts(const Task* task, std::string_view prefix) {
    return task && task->name && task->name->view().starts_with(prefix);
}

std::string taskName(const Task* task) { return task && task->name ? std::string(task->name->view()) : "?"; }

// Show_hint × 10 as a whole priority; wild values are clamped first.
int priorityOf(double showHint) {
    // Examples: 2.04 gives 20 (class B), 3 gives 30 (class A) and 0.5 gives 5. The clamp keeps the
    // product inside int range, and NaN gives 0.
    if (std::isnan(showHint)) return 0;
    return static_cast<int>(std::lround(std::clamp(showHint, -1e6, 1e6) * 10));
}

// The object of a use task is there to be used: an item still held, a
// visible element, or any entry of an array or group.
bool objectAvailable(ScriptRuntime& rt, const Value& object) {
    // Pieces still in flight do not count: a count of 1 with 1 in flight gives shownCount 0, so
    // the item is unavailable.
    if (InventoryItem* item = itemOf(object)) return item->shownCount() > 0;
    if (Element* e = elementOf(object)) return e->visible();
    if (auto* array = objectOfKind<ArrayRecord>(object, KindArray)) {
        for (int32_t i = 0; i < array->count(); ++i)
            if (objectAvailable(rt, array->at(i))) return true;
        return false;
    }
    // This branch only works when the host supplies groupMembers. Without it a group falls through
    // to true.
    if (object.kind() == KindGroup && rt.host.groupMembers) {
        std::vector<Value> members;
        rt.host.groupMembers(object, members);
        return std::any_of(members.begin(), members.end(), [&](const Value& m) { return objectAvailable(rt, m); });
    }
    // Any other kind of object counts as available.
    return true;
}

bool contains(const std::vector<HintEntry>& list, const HintEntry& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}
bool contains(const std::vector<Task*>& list, const Task* task) {
    return std::find(list.begin(), list.end(), task) != list.end();
}

// An entry already examined or waiting is not queued again: two scenes that
// look into each other would otherwise fill the queue for ever.
void enqueue(HintSearch& s, std::vector<HintEntry>& queue, const HintEntry& entry) {
    // An entry with no scene is dropped. Equality compares both the leading task and the scene, so
    // one scene reached through two different look tasks is queued twice.
    if (!entry.scene || contains(s.visited, entry) || contains(s.nearQueue, entry) || contains(s.deepQueue, entry))
        return;
    queue.push_back(entry);
}

// The first entry is taken and the last one moves into its place.
HintEntry takeEntry(std::vector<HintEntry>& queue) {
    // Needs a non-empty queue. The order is not insertion order: [a, b, c] yields a and leaves [c,
    // b], so c comes next.
    HintEntry entry = queue.front();
    queue.front() = queue.back();
    queue.pop_back();
    return entry;
}

// random, previousPlayScene, lastPlayScene and running are kept across searches; callers set
// glitter themselves.
void clearSearch(HintSearch& s) {
    for (auto& c : s.classes) c.clear();
    s.added.clear();
    s.nearQueue.clear();
    s.deepQueue.clear();
    s.visited.clear();
    s.reportedLoops.clear();
    s.current = HintEntry{};
    s.startPortalCount = 0;
    s.blockerDepth = 0;
}

void evaluateInHintMode(HintSearch& s, Task& task);
void examineScene(HintSearch& s, Scene& scene);

// Reports a loop of blockers once a search: "infinite loop of blockers on
// task a -> b -> a".
void reportLoop(HintSearch& s, const std::vector<Task*>& chain, size_t loopStart) {
    // For the chain a, b, c looping back to b (loopStart 1), the text is "b -> c -> b".
    Task* first = chain[loopStart];
    // The same loop met from another of its tasks is not reported again.
    if (contains(s.reportedLoops, first)) return;
    // Every task of the loop is stored, so the check above matches whichever member the loop is
    // met from next time.
    s.reportedLoops.insert(s.reportedLoops.end(), chain.begin() + static_cast<std::ptrdiff_t>(loopStart), chain.end());
    std::string text = "infinite loop of blockers on task " + taskName(first);
    for (size_t i = loopStart + 1; i < chain.size(); ++i) text += " -> " + taskName(chain[i]);
    text += " -> " + taskName(first);
    report(LogError, "Script", "%s", text.c_str());
}

// Follows enabled blockers from a task; true (after reporting) when the
// chain comes back to a task it passed, whether or not that is the start.
bool blockerChainLoops(HintSearch& s, Task& start) {
    // The start task is in the chain, so a blocker that points back to it is caught. A blocker
    // that is neither enabled nor disabled ends the chain without a loop.
    std::vector<Task*> chain{&start};
    for (Task* b = effectiveBlocker(start); b; b = effectiveBlocker(*b)) {
        if (b->state != TaskEnabled && b->state != TaskDisabled) return false;
        auto seen = std::find(chain.begin(), chain.end(), b);
        if (seen != chain.end()) {
            reportLoop(s, chain, static_cast<size_t>(seen - chain.begin()));
            return true;
        }
        chain.push_back(b);
    }
    return false;
}

// The bar's arrow that scrolls towards an item out of view, or nullptr.
Task* arrowTowards(HintSearch& s, Task* candidate) {
    if (!s.inventory) return nullptr;
    for (InventoryItem& item : s.inventory->items) {
        // Only items that sit in a bar slot and have no holder can be scrolled to.
        if (item.clickTask != candidate || item.holder || item.slot < 0) continue;
        // With an invalid bar index no arrow is returned, and the candidate stays the item's click
        // task.
        if (item.bar < 0 || item.bar >= static_cast<int>(s.inventory->bars.size())) return nullptr;
        const InventoryBar& bar = s.inventory->bars[static_cast<size_t>(item.bar)];
        const int visible = visibleItemCount(*s.inventory);
        // animatedSlot is the slot as currently drawn. With scrollPosition 3 and 8 visible items,
        // slots 3 to 10 are in view. Slot 2 gives the left arrow and slot 11 the right arrow.
        if (item.animatedSlot < bar.scrollPosition) return bar.leftArrow;
        if (item.animatedSlot > bar.scrollPosition + static_cast<float>(visible - 1)) return bar.rightArrow;
        return nullptr;
    }
    return nullptr;
}

// c is the priority times ten, and the order of the tests matters. A portal at 10 gives G, a
// portal at 5 gives H, and another task at 5 gives F. A "zz_" task at 10 gives D. The task
// standing for itself gives C. A candidate reached through a blocker marked low priority gives I;
// anything else gives E.
HintClass classOf(int c, const Task* candidate, const Task* task, const Task* firstBlocked) {
    if (c >= 30) return HintA;
    if (c >= 20) return HintB;
    if (nameStarts(candidate, "portal_")) return c <= 5 ? HintH : HintG;
    if (c <= 5) return HintF;
    if (nameStarts(candidate, "zz_")) return HintD;
    if (candidate == task) return HintC;
    if (firstBlocked && firstBlocked->lowPriority != 0) return HintI;
    return HintE;
}

// Adds task T with its Show_hint: the path into the current scene stands
// for it, blockers are walked, an item out of view becomes its bar's arrow.
void addCandidate(HintSearch& s, Task& task, double showHint) {
    // Cleared first, so a task that returns early carries no stale target.
    task.targetHintTask = Value();
    int c = priorityOf(showHint);
    Task* candidate = &task;
    // In a scene reached through a look task, that task becomes the candidate and records the real
    // target. The cap at 10 keeps such paths out of classes A and B.
    if (Task* leading = s.current.leading) {
        candidate = leading;
        leading->targetHintTask = makeObjectValue(KindTask, &task);
        c = std::min(c, 10);
    }
    Task* firstBlocked = nullptr;
    std::vector<Task*> walked{candidate};
    // A disabled blocker drops the candidate, and a blocker in any other non-enabled state ends
    // the walk. An enabled non-mandatory blocker becomes the new candidate. An enabled mandatory
    // one is evaluated on its own instead.
    while (Task* blocker = effectiveBlocker(*candidate)) {
        if (blocker->state == TaskDisabled) return;
        if (blocker->state != TaskEnabled) break;
        // The task the walk stood on when it met its first enabled blocker; classOf uses its
        // lowPriority for class I.
        if (!firstBlocked) firstBlocked = candidate;
        if (!blocker->mandatory) {
            // An enabled action is the way on; a cycle of them ends here.
            auto seen = std::find(walked.begin(), walked.end(), blocker);
            if (seen != walked.end()) {
                reportLoop(s, walked, static_cast<size_t>(seen - walked.begin()));
                return;
            }
            walked.push_back(blocker);
            candidate = blocker;
            continue;
        }
        // An enabled task blocks: it is judged by its own hint instead.
        if (!blockerChainLoops(s, *blocker)) evaluateInHintMode(s, *blocker);
        return;
    }
    if (Task* arrow = arrowTowards(s, candidate)) candidate = arrow;
    // Duplicates are checked by target task, so each task is added at most once per search even
    // when reached from several scenes. Two tasks can still put the same arrow into a class.
    if (contains(s.added, &task)) return;
    s.added.push_back(&task);
    s.classes[classOf(c, candidate, &task, firstBlocked)].push_back(candidate);
}

// The scene a look task leads into: a portal's named scene, else its object
// scene when that is a main, zoom or item scene.
Scene* leadsInto(HintSearch& s, const Element& element, Scene* objectScene) {
    const ElementDefinition* d = element.definition;
    // A portal whose name resolves to no scene falls back to its object scene.
    if (d && (d->kindBits & kKindPortal))
        if (Scene* target = portalTarget(*s.registry, element)) return target;
    if (objectScene && (objectScene->main || objectScene->zoom || objectScene->item)) return objectScene;
    return nullptr;
}

void offerCandidate(HintSearch& s, const HintCandidate& c) {
    Task& task = *c.task;
    // The mark lasts until markHintableTasks resets it from mandatory.
    if (task.mandatory) task.hintable = true;
    // Forced candidates skip the kind checks and enter with priority 1, which gives c = 10.
    if (c.forced) {
        addCandidate(s, task, 1);
        return;
    }
    Element* element = elementOf(task.element);
    switch (c.kind) {
        case InteractionNone:
            if (c.counts) addCandidate(s, task, c.showHint);
            return;
        case InteractionClick:
            if (acceptsInput(element) && c.counts) addCandidate(s, task, c.showHint);
            return;
        case InteractionUse:
            if (acceptsInput(element) && c.counts && objectAvailable(*s.rt, taskObject(*s.rt, task)))
                addCandidate(s, task, c.showHint);
            return;
        case InteractionLook: break;
    }
    if (!acceptsInput(element) || (task.mandatory && !c.counts)) return;
    Scene* objectScene = objectOfKind<Scene>(taskObject(*s.rt, task), KindScene);
    Scene* target = leadsInto(s, *element, objectScene);
    // A Show_hint of about 2 or more hints the look task itself instead of searching behind it;
    // 1.999 tolerates rounding.
    if (c.showHint >= 1.999) {
        addCandidate(s, task, c.showHint);
        return;
    }
    // The leading task of the current entry is kept, so tasks found several scenes deep still
    // point at the first look task in the start scene.
    const HintEntry next{s.current.leading ? s.current.leading : &task, target ? target : objectScene};
    // Portal targets go to the deep queue and object scenes go to the near queue; blocked scenes
    // are skipped. In glitter mode nothing is queued: a portal is dropped, and a plain look task
    // is added directly.
    if (target) {
        if (!s.glitter && !sceneBlocked(*s.rt, target)) enqueue(s, s.deepQueue, next);
    } else if (s.glitter) {
        addCandidate(s, task, c.showHint);
    } else if (objectScene && !sceneBlocked(*s.rt, objectScene)) {
        enqueue(s, s.nearQueue, next);
    }
}

// Runs the hint-mode task update over a set of tasks and offers what it
// found. The update appends to a shared list that nested evaluations use
// too, so this call's part is taken out first.
template <class F>
void offerHintPass(HintSearch& s, F runPass) {
    // The list may hold entries of an outer pass. Only this pass's tail is copied out, and the
    // list is restored before offering. Nested passes started by addCandidate then append and trim
    // from the same base without disturbing this loop.
    std::vector<HintCandidate>& list = s.tasks->hintCandidates;
    const size_t start = list.size();
    runPass();
    std::vector<HintCandidate> mine(list.begin() + static_cast<std::ptrdiff_t>(start), list.end());
    list.resize(start);
    for (const HintCandidate& c : mine) {
        // Stopped scripts abandon the rest of the candidates.
        if (scriptsStopped(*s.rt)) return;
        if (c.task) offerCandidate(s, c);
    }
}

void evaluateInHintMode(HintSearch& s, Task& task) {
    // Bounds the recursion addCandidate → evaluateInHintMode → offerHintPass. Past the limit the
    // blocker is silently not evaluated.
    if (s.blockerDepth >= kMaxBlockerEvaluationDepth) return;
    ++s.blockerDepth;
    offerHintPass(s, [&] {
        // A task with copies is evaluated through each copy instead of itself.
        if (task.copies && task.copies->count() > 0) {
            for (int32_t i = 0; i < task.copies->count(); ++i)
                if (auto* copy = objectOfKind<Task>(task.copies->at(i), KindTask))
                    updateTask(*s.rt, *s.registry, *s.tasks, *copy, TaskUpdateMode::Hint);
        } else {
            updateTask(*s.rt, *s.registry, *s.tasks, task, TaskUpdateMode::Hint);
        }
    });
    --s.blockerDepth;
}

void examineScene(HintSearch& s, Scene& scene) {
    if (!scene.script) return;
    offerHintPass(s, [&] { runTaskUpdatePass(*s.rt, *s.registry, *s.tasks, *scene.script, TaskUpdateMode::Hint); });
}

Scene* playSceneOf(HintSearch& s) { return s.flow ? s.flow->playScene : nullptr; }
Scene* activeSceneOf(HintSearch& s) {
    if (s.flow) return activeScene(*s.flow);
    return nullptr;
}

// Inclusive range in enum order, e.g. (HintC, HintE) checks C, D and E.
bool classesEmpty(const HintSearch& s, int from, int to) {
    for (int c = from; c <= to; ++c)
        if (!s.classes[c].empty()) return false;
    return true;
}

// The breadth-first walk of step 2 and 3: near entries first; once a task
// of the scene itself, a zoom zone or a path turned up, only near entries.
void walkQueues(HintSearch& s) {
    bool nearOnly = false;
    while (!scriptsStopped(*s.rt)) {
        // Ends when both queues are empty, or when the near queue is empty once only near entries
        // are wanted.
        if (s.nearQueue.empty() && (nearOnly || s.deepQueue.empty())) return;
        const HintEntry entry = takeEntry(!s.nearQueue.empty() ? s.nearQueue : s.deepQueue);
        // When the leading task is already a portal candidate, that portal is the hint and the
        // scene behind it needs no search.
        if (entry.leading && (contains(s.classes[HintG], entry.leading) || contains(s.classes[HintH], entry.leading)))
            continue;
        s.visited.push_back(entry);
        s.current = entry;
        examineScene(s, *entry.scene);
        // Start entries have no leading task. The count records how many portal candidates existed
        // when the last start entry was examined, and pickResult prefers that first part of class
        // G.
        if (!entry.leading) s.startPortalCount = s.classes[HintG].size();
        // Any A or B candidate ends the walk at once.
        if (!classesEmpty(s, HintA, HintB)) return;
        if (!classesEmpty(s, HintC, HintE)) nearOnly = true;
    }
}

double sceneNumberOf(HintSearch& s, const Scene* scene, Atom* name) {
    const Value v = sceneValue(s.rt, scene, name);
    return v.isNumber() ? v.number : 0;
}

// Step 4: nothing to do here, so the item scenes the player carries.
void searchItemScenes(HintSearch& s) {
    // Runs only when classes A to F are all empty.
    if (!s.inventory || !classesEmpty(s, HintA, HintF)) return;
    Scene* play = playSceneOf(s);
    Scene* active = activeSceneOf(s);
    // The play scene must use the inventory, and the hud must not be hidden (no-hud level below
    // 0.5).
    if (!play || !sceneUsesInventory(s.rt, play) || noHudLevel(*s.flow) >= 0.5) return;
    if (active && sceneNumberOf(s, active, nm::No_inventory) >= 0.5) return;
    const InventoryItem* forced = itemOf(globalValue(*s.inventory, nm::forced_item));
    // A forced item without a holder ends this step. One with a holder and a click task is added
    // with priority 1.
    if (forced && !forced->holder) return;
    if (forced && forced->clickTask) {
        // Cleared so no leading task from the walk stands in for the forced item.
        s.current = HintEntry{};
        addCandidate(s, *forced->clickTask, 1);
    }
    Value* showHint = showHintSlot(*s.rt);
    for (InventoryItem& item : s.inventory->items) {
        if (scriptsStopped(*s.rt)) return;
        // Skips items with no pieces, used-up items, items without a scene and the item whose
        // scene is already active.
        if (item.count <= 0 || item.usedUp() || !item.itemScene || item.itemScene == active) continue;
        bool worth = true;
        if (FunctionRecord* onHint = findHandler(*s.rt, item.itemScene->script, nm::on_hint)) {
            // Show_hint is zeroed so the handler must set it. With no slot, numberOfValue reads 0
            // and the item is skipped.
            if (showHint) *showHint = Value::makeNumber(0);
            callScript(*s.rt, ScriptCallContext{.scriptObject = item.itemScene->script}, onHint);
            worth = numberOfValue(showHint) >= 0.01;
        }
        if (!worth || !item.clickTask) continue;
        // The item's click task leads, so tasks found inside its scene point at the item.
        s.current = HintEntry{item.clickTask, item.itemScene};
        examineScene(s, *item.itemScene);
    }
}

size_t pickIndex(HintSearch& s, size_t n) {
    // r lies in [0, 1). index is floor((n − 0.001) × r): for n = 3, r = 0.5 gives 1, and r just
    // under 1 gives 2. Callers pass n of at least 1.
    const double r = static_cast<double>(s.random()) / 4294967296.0;
    const size_t index = static_cast<size_t>((static_cast<double>(n) - 1 + 0.999) * r);
    return std::min(index, n - 1);
}

Value pickFrom(HintSearch& s, const std::vector<Task*>& list) {
    if (list.empty()) return Value();
    return makeObjectValue(KindTask, list[pickIndex(s, list.size())]);
}

// A portal candidate that leads back to where the player came from.
bool leadsBack(HintSearch& s, const Task* task) {
    const Element* e = elementOf(task->element);
    // Only portal elements count, and only once a previous play scene is known.
    if (!e || !s.previousPlayScene || !e->definition || !(e->definition->kindBits & kKindPortal)) return false;
    return portalTarget(*s.registry, *e) == s.previousPlayScene;
}

Value pickPortal(HintSearch& s, const std::vector<Task*>& list) {
    // With fewer than two portals there is no choice, so even one leading back may be picked.
    if (list.size() < 2) return pickFrom(s, list);
    std::vector<Task*> kept;
    for (Task* t : list)
        if (!leadsBack(s, t)) kept.push_back(t);
    // When every portal leads back, one of them is still better than nothing.
    return pickFrom(s, kept.empty() ? list : kept);
}

Value pickResult(HintSearch& s, bool portalRules) {
    for (int c : {HintA, HintB, HintC, HintD, HintE, HintF})
        if (!s.classes[c].empty()) return pickFrom(s, s.classes[c]);
    if (!portalRules) {
        for (int c : {HintG, HintH, HintI})
            if (!s.classes[c].empty()) return pickFrom(s, s.classes[c]);
        return Value();
    }
    const std::vector<Task*>& portals = s.classes[HintG];
    // The first startPortalCount entries of G are the portals found while the start entries were
    // examined, and one of them is preferred.
    if (s.startPortalCount > 0 && !portals.empty()) {
        const size_t n = std::min(s.startPortalCount, portals.size());
        return makeObjectValue(KindTask, portals[pickIndex(s, n)]);
    }
    for (int c : {HintG, HintH})
        if (!s.classes[c].empty()) return pickPortal(s, s.classes[c]);
    return pickFrom(s, s.classes[HintI]);
}

// A search is one call: nested requests from on_hint get nothing, and
// whatever happens the running mark is cleared.
struct RunningMark {
    HintSearch& s;
    // glitter is cleared as well, so a glitter search never leaves the flag set for the next
    // search.
    explicit RunningMark(HintSearch& search) : s(search) { s.running = true; }
    ~RunningMark() {
        s.running = false;
        s.glitter = false;
    }
};

uint32_t cmdRequestHint(HintSearch& s, ScriptRuntime&, Value* args, int) {
    args[0] = requestHint(s);
    return 1;
}

uint32_t cmdRequestHintGlitter(HintSearch& s, ScriptRuntime&, Value* args, int) {
    args[0] = requestHintGlitter(s);
    return 1;
}

uint32_t cmdGetHintOffset(HintSearch&, ScriptRuntime&, Value* args, int given) {
    double x = 0, y = 0;
    // Without an element the offset stays (0, 0). With fewer than three arguments nothing is
    // written back.
    if (const Element* e = given > 0 ? elementOf(args[0]) : nullptr) hintOffset(*e, x, y);
    if (given < 3) return 0;
    args[1] = Value::makeNumber(x);
    args[2] = Value::makeNumber(y);
    return 6;
}

uint32_t cmdNothing(HintSearch&, ScriptRuntime&, Value*, int) { return 0; }

}  // namespace

Value requestHint(HintSearch& s) {
    // A nested request from an on_hint handler gets nothing, as does a search before
    // installHintSearch or after scripts stopped.
    if (s.running || !s.rt || !s.registry || !s.tasks || scriptsStopped(*s.rt)) return Value();
    RunningMark mark(s);
    clearSearch(s);
    s.glitter = false;
    Scene* active = activeSceneOf(s);
    // The hud is queued first, unless the no-hud level hides it. Both start entries have no
    // leading task.
    if (s.registry->hud && (!s.flow || noHudLevel(*s.flow) < 0.5)) enqueue(s, s.deepQueue, HintEntry{nullptr, s.registry->hud});
    if (active) enqueue(s, s.deepQueue, HintEntry{nullptr, active});
    walkQueues(s);
    if (scriptsStopped(*s.rt)) return Value();
    searchItemScenes(s);
    if (scriptsStopped(*s.rt)) return Value();
    return pickResult(s, true);
}

Value requestHintGlitter(HintSearch& s) {
    if (s.running || !s.rt || !s.registry || !s.tasks || scriptsStopped(*s.rt)) return Value();
    RunningMark mark(s);
    clearSearch(s);
    s.glitter = true;
    Scene* active = activeSceneOf(s);
    if (!active) return Value();
    // With no leading task, each task found stands for itself.
    s.current = HintEntry{nullptr, active};
    examineScene(s, *active);
    if (scriptsStopped(*s.rt)) return Value();
    // false: no preference for start portals and no avoiding of portals that lead back.
    return pickResult(s, false);
}

void hintPlaySceneSwitched(HintSearch& s, Scene& playScene) {
    // Switching to the same scene again keeps the previous one, so the scene the player came from
    // is not lost.
    if (s.lastPlayScene == &playScene) return;
    s.previousPlayScene = s.lastPlayScene;
    s.lastPlayScene = &playScene;
}

Scene* portalTarget(const SceneRegistry& registry, const Element& element) {
    // Only the length is checked, not the prefix: "portal_cellar" looks up "cellar", and a name of
    // exactly seven characters gives nullptr.
    if (!element.name || element.name->view().size() <= 7) return nullptr;
    return registry.find(element.name->view().substr(7));
}

void hintOffset(const Element& element, double& x, double& y) {
    const ElementDefinition* d = element.definition;
    // Sixteenths become pixels: 160 gives 10. If the table gives cosine 0 and sine 1, (10, 0)
    // turns into (0, −10).
    const double dx = d ? d->hotspotCentreX / 16.0 : 0, dy = d ? d->hotspotCentreY / 16.0 : 0;
    const uint16_t a = angleIndex(element.absAngle);
    const double c = tableCos(a), sn = tableSin(a);
    x = dx * c + dy * sn;
    y = dy * c - dx * sn;
}

void markHintableTasks(SceneRegistry& registry) {
    for (size_t i = 0; i < registry.size(); ++i) {
        ScriptObject* so = registry.at(i).script;
        if (!so) continue;
        for (const TickEntry& entry : so->tickEntries) {
            Task* task = entry.task;
            if (!task) continue;
            // Resets the flag to mandatory, undoing the marks offerCandidate set during searches.
            task->hintable = task->mandatory;
            if (!task->copies) continue;
            for (int32_t c = 0; c < task->copies->count(); ++c)
                if (auto* copy = objectOfKind<Task>(task->copies->at(c), KindTask)) copy->hintable = copy->mandatory;
        }
    }
}

// Must run before any search, since requestHint refuses while registry, rt or tasks is null. flow
// and inventory are set elsewhere.
void installHintSearch(HintSearch& s, SceneRegistry& registry, ScriptRuntime& rt, TaskUpdateState& tasks) {
    s.registry = &registry;
    s.rt = &rt;
    s.tasks = &tasks;
    registerNative(rt, "engine_request_hint", bindState<cmdRequestHint>(s), 1);
    registerNative(rt, "engine_request_hint_glitter", bindState<cmdRequestHintGlitter>(s), 1);
    registerNative(rt, "get_hint_offset", bindState<cmdGetHintOffset>(s), 3);
    // These three natives are bound to cmdNothing, which writes nothing and returns 0.
    registerNative(rt, "toggle_hintables", bindState<cmdNothing>(s), 0);
    registerNative(rt, "show_actions", bindState<cmdNothing>(s), 0);
    registerNative(rt, "show_tasks", bindState<cmdNothing>(s), 0);
}

}  // namespace mengine
