// The script runtime: everything one engine run needs to compile and run
// scripts. It owns the script objects, the compiled code, the records, the
// interpreter state and the execution context, and reaches the layers above
// it (scenes, elements, sounds, tasks' elements) only through ScriptHost.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "script/code.h"
#include "script/command_library.h"
#include "script/engine_link.h"
#include "script/script_object.h"

namespace mengine {

class MConfigurationAsset;
class Collector;
struct LocalizationTable;

constexpr uint32_t kValueStackSize = 16384;
constexpr int kCallLimit = 65;
constexpr int kMaxLocals = 256;
constexpr int kMaxParameters = 31;

// Interpreter flags: any set flag ends every running list after its current
// instruction.
constexpr uint32_t kFlagBreak = 1u << 0;
constexpr uint32_t kFlagAbort = 1u << 2;
// The running script has used up its instruction budget: every list of this
// run ends; the flag is cleared when the run is over.
constexpr uint32_t kFlagOutOfSteps = 1u << 3;

// Instructions one script run may execute (a run starts where the engine
// calls into script code and ends when that call returns; nested calls share
// it; entering a block counts as one). Counted, not timed, so that every
// machine and build stops a runaway script at the same instruction. The
// demo's heaviest run takes 12; a loop of a million steps in one run (the
// heaviest script benchmark) takes about 2 million. Twenty million leaves a
// wide margin for the init of much bigger games and still ends a runaway
// run within a fraction of a second.
constexpr int64_t kRunInstructionBudget = 20'000'000;

// A command's table entry.
struct CommandEntry {
    Atom* name = nullptr;
    CommandBody implementation;
    uint8_t declaredCount = 0;
    uint8_t level = 0;  // 1 declaration, 0 statement
    bool hasBlock = false;
};

// One element as include_for_each sees it.
struct ElementInfo {
    Atom* name = nullptr;
    bool firstOfArray = false;  // first element of a numbered array
};

// Services of the layers above the script layer. Every member may be left
// empty: the script layer then behaves as if the object had nothing to say.
struct ScriptHost {
    // Script object of the scene with that name, or nullptr.
    std::function<ScriptObject*(Atom* sceneName)> findScene;
    // Script object of a scene value (kind 68).
    std::function<ScriptObject*(const Value& scene)> sceneScriptObject;
    // Name and owning script object of an element, group, item, sound or
    // scene value, for printing and checks.
    std::function<Atom*(const Value& object)> objectName;
    std::function<ScriptObject*(const Value& object)> objectOwner;
    // Member access on elements, groups, items, sounds and the properties of
    // tasks the script layer does not know. prefix is -1 when none was
    // written. Return false when the member does not exist.
    std::function<bool(ScriptRuntime&, const Value& object, Atom* member, int prefix, Value& out)> readMember;
    std::function<bool(ScriptRuntime&, const Value& object, Atom* member, int prefix, const Value& in)> writeMember;
    // Members of a group, in order.
    std::function<void(const Value& group, std::vector<Value>& out)> groupMembers;
    std::function<bool(const Value& element, ElementInfo& out)> elementInfo;
    // Scene time of a script object in hundredths of a second.
    std::function<int64_t(ScriptObject&)> sceneTime;
    // A waiting entry ("AFTER", "AFTERING") tagged with an instruction.
    std::function<void(ScriptObject&, const char* what, const Instruction* tag)> addWaitEntry;
    // `new` with an element, and `delete`.
    std::function<Value(ScriptRuntime&, const Value& element)> cloneElement;
    std::function<void(ScriptRuntime&, const Value& object)> deleteObject;
    // reset_object on an element: empty its script-set properties.
    std::function<void(ScriptRuntime&, const Value& element)> resetObject;
    // `quit` and `restart`, after the interpreter has stopped every script.
    std::function<void(ScriptRuntime&, bool restart)> quit;
    // Per-tick passes owned by later layers.
    std::function<void(ScriptRuntime&, ScriptObject&)> hoverEnd;
    std::function<void(ScriptRuntime&, ScriptObject&)> timeEvents;
    std::function<void(ScriptRuntime&)> overlaySignals;
    std::function<void(ScriptRuntime&, Task&)> taskUpdate;
    // Saves the game-property store after set_game_property changed it.
    std::function<void(ScriptRuntime&)> saveGameProperties;
    // Local time for get_local_time without a text (seconds since 1970);
    // the system clock when empty.
    std::function<int64_t()> currentTime;
    // The system's answer to check_connection.
    std::function<bool()> hasConnection;
    // Extra roots for the collector (atoms and values held by later layers).
    std::vector<std::function<void(Collector&)>> roots;
    // The collector reached an element, group, scene, item or sound value:
    // mark what it holds. After marking, sweepObjects frees the host's
    // objects that were not reached.
    std::function<void(Collector&, const Value& object)> markObject;
    std::function<void(ScriptRuntime&, int32_t epoch)> sweepObjects;
};

// The execution context. Calls, signals, timers and deferred calls save and
// restore all of it.
struct ExecutionContext {
    ScriptObject* scriptObject = nullptr;
    Value scene;     // `#+`
    Value task;      // `#@`
    Value element;   // `#$`
    Value item;      // `#^`
    Value instance;  // `this`
    FunctionRecord* function = nullptr;
    const FrameBlock* frame = nullptr;
    uint32_t frameBase = 0;
    uint32_t frameSize = 0;
};

class ScriptRuntime;

// Saves the whole execution context, the current instruction and the
// value-stack top, and restores them when it ends.
struct ContextGuard {
    explicit ContextGuard(ScriptRuntime& rt);
    ~ContextGuard();
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

    ScriptRuntime& rt;
    ExecutionContext saved;
    const Instruction* savedInstruction;
    uint32_t savedTop;
};

// One active call, for the limit and the stack report.
struct CallRecord {
    ScriptObject* owner = nullptr;
    Atom* name = nullptr;
    bool isFunction = false;  // signal handlers and constructors count, but are no functions
};

// Pools of collected records with stable addresses.
template <class T>
class RecordPool {
public:
    T* allocate() {
        if (!free_.empty()) {
            T* r = free_.back();
            free_.pop_back();
            r->inUse = true;
            ++live_;
            return r;
        }
        T* r = &items_.emplace_back();
        r->inUse = true;
        ++live_;
        return r;
    }
    // Frees every record whose mark is below the epoch.
    size_t sweep(int32_t epoch) {
        size_t freed = 0;
        for (T& r : items_) {
            if (!r.inUse || r.mark >= epoch) continue;
            r = T();
            free_.push_back(&r);
            --live_;
            ++freed;
        }
        return freed;
    }
    size_t live() const { return live_; }
    template <class F>
    void forEachLive(F f) {
        for (T& r : items_)
            if (r.inUse) f(r);
    }

private:
    std::deque<T> items_;
    std::vector<T*> free_;
    size_t live_ = 0;
};

// A deferred call posted by another thread; moved into the interface
// scene's list by the next tick.
struct PostedCall {
    Value callee;
    std::vector<Value> args;
    bool hasText = false;
    int textSlot = -1;
    std::string text;
};

// A loaded script file, shared by name by every scene that compiles it.
struct ScriptSource {
    Atom* name = nullptr;
    std::string text;
    int useCount = 0;
};

class ScriptRuntime {
public:
    ScriptRuntime();
    ~ScriptRuntime();
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    ScriptHost host;
    CodeStore code;
    CommandEntry commands[256];
    // The statement being compiled; records its operands create remember it
    // (line 0 outside compiling).
    SourcePlace compilePlace;
    // add, sub and mul as the core table registered them: while they stay,
    // the interpreter may do them in place on numbers.
    NativeFunction arithmeticCommands[3] = {};

    // Script objects. The first one made with global set is the interface
    // scene's, where built-in functions and engine variables live.
    ScriptObject* createScriptObject(Atom* name, bool global);
    ScriptObject* global() const { return global_; }
    const std::deque<std::unique_ptr<ScriptObject>>& scriptObjects() const { return scriptObjects_; }

    // Records.
    FunctionRecord* newFunction(Atom* name, ScriptObject* owner);
    Task* newTask(Atom* name, ScriptObject* owner);
    SignalRecord* newSignal(Atom* name, ScriptObject* owner);
    ClassRecord* newClass(Atom* name, ScriptObject* owner);
    ArrayRecord* newArray(Atom* name, ScriptObject* owner, uint8_t prefix);
    // A fresh anonymous array "ARRAY%.9d[]"; one counter for the whole run.
    ArrayRecord* newAnonymousArray();
    InstanceRecord* newInstance(ClassRecord* cls);

    // Variables (the resolve rules of the language).
    VariableRef resolve(ScriptObject* so, int prefix, Atom* name, bool create);
    Variable* findVariable(ScriptObject* so, int prefix, Atom* name) const;
    Variable* createVariable(ScriptObject* so, int prefix, Atom* name);
    // Takes the variable out of its table so that its storage serves the
    // next new variable (a removed dynamic element's `$` variable). One that
    // compiled code or a script value points at is only emptied.
    void removeVariable(ScriptObject* so, int prefix, Atom* name);
    // The value a new variable of a table starts with.
    Value initialValue(ScriptObject* so, int prefix, Atom* name);
    // The variable's storage becomes the engine's slot; the slot keeps its
    // value. Works before or after compiling.
    Variable* bindVariable(ScriptObject* so, int prefix, Atom* name, Value* slot);
    // The element slot of an array variable's array, created (and the array
    // grown) when create is set. nullptr when there is none.
    Value* arrayElementSlot(Variable* arrayVariable, int32_t index, bool create);
    // Grows an array to count elements; false (with a report) past the cap.
    bool growArray(ArrayRecord* array, int32_t count);
    ArrayRecord* allElementsArray(ScriptObject* so, Atom* name);

    // Loaded script files (see sources.h).
    std::deque<ScriptSource> sources;

    // Names of compiled sources, for messages.
    uint16_t sourceIndex(Atom* name);
    const char* sourceName(uint16_t index) const;

    // Interpreter state.
    const Instruction* currentInstruction = nullptr;
    uint32_t flags = 0;
    int loopDepth = 0;
    std::unique_ptr<Value[]> stack;
    uint32_t stackTop = 0;
    ExecutionContext context;
    // What the running task was fired on (empty outside task handlers).
    TaskFiring lastFired;
    CallRecord calls[kCallLimit];
    int callDepth = 0;
    // Compile-time runs (def blocks, expansion) get a budget of loop steps
    // and calls so that no script text can hang the compiler; -1 is none.
    int64_t stepBudget = -1;
    // The run-time budget: instructions (and entered lists) left to the
    // current run, how deep runs are nested, the budget each run starts with
    // (tests lower it) and the most any finished run took (diagnostics).
    int64_t runStepsLeft = 0;
    int runDepth = 0;
    int64_t runBudget = kRunInstructionBudget;
    int64_t mostStepsInOneRun = 0;

    // Bound to the context: `#@`, `#$`, `#^`, `#+` and `this`.
    Variable* thisVariable = nullptr;
    Variable* callStackVariable = nullptr;  // `Call_stack[]`
    Variable* gcEnabledVariable = nullptr;
    Variable* gcTimeoutVariable = nullptr;
    Variable* engineSpeedVariable = nullptr;
    Variable* dynamicElementsVariable = nullptr;

    // The build configuration seen by `#!key` operands.
    MConfigurationAsset* buildConfig = nullptr;
    // What the engine run handed down (options, display); empty in tests of
    // the language.
    EngineLink engine;

    // The localization table of the run (nullptr: none) and the character
    // get_local_text replaces by its arguments.
    LocalizationTable* localization = nullptr;
    std::string localizationReplaceChar = "%";

    // The command library's own state (game-wide values, statistics,
    // alerts, the random generator); the interpreter never reads it.
    CommandLibraryState library;

    // The clock used when the host gives no scene time.
    int64_t ticks = 0;
    int64_t sceneTime(ScriptObject& so) { return host.sceneTime ? host.sceneTime(so) : ticks; }

    // Calls posted by background threads (thread-safe).
    void postCall(PostedCall call);
    std::mutex postedMutex;
    std::vector<PostedCall> posted;

    // Collector state.
    RecordPool<ArrayRecord> arrays;
    RecordPool<InstanceRecord> instances;
    int64_t ticksSinceCollection = 0;
    int32_t anonymousArrayCounter = 0;

    // Scratch buffer of the timer and deferred-call passes.
    std::vector<AfterTimer> dueTimers;
    std::vector<DeferredCall> dueCalls;

private:
    std::deque<std::unique_ptr<ScriptObject>> scriptObjects_;
    ScriptObject* global_ = nullptr;
    std::deque<FunctionRecord> functions_;
    std::deque<Task> tasks_;
    std::deque<SignalRecord> signals_;
    std::deque<ClassRecord> classes_;
    std::vector<Atom*> sourceNames_;
};

}  // namespace mengine
