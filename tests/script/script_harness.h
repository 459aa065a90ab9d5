// A small stand-in for the layers above the script language: one interface
// script object ("game") and any number of scene script objects, fake
// elements, a fake clock and manual ticks, with the log captured.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "script/runtime.h"
#include "support/test_support.h"

namespace script_test {

using namespace mengine;

struct FakeScene {
    ScriptObject* so = nullptr;
};

struct FakeElement {
    Atom* name = nullptr;
    ScriptObject* owner = nullptr;
    double x = 0, y = 0;
    bool firstOfArray = false;
    MemberMap properties;
};

class ScriptHarness {
public:
    ScriptHarness();
    ~ScriptHarness();

    ScriptRuntime rt;
    testing_support::LogCapture log;
    int64_t clock = 0;  // scene time in hundredths of a second

    ScriptObject* game() { return rt.global(); }
    ScriptObject* addScene(const std::string& name);
    ScriptObject* scene(const std::string& name);

    // Compiles a text as a script of a script object (the interface scene
    // by default), declares, links and runs its init blocks.
    void load(const std::string& text, ScriptObject* so = nullptr, const std::string& sourceName = "test");
    // Compiles only (no declaration pass): for compile messages.
    void compileOnly(const std::string& text, ScriptObject* so = nullptr);
    // Runs statements once: wraps them in an `init` block.
    void exec(const std::string& statements, ScriptObject* so = nullptr);
    // Ticks of 10 ms: the clock advances, then the script passes run over
    // the interface scene and the given scenes, then the collector.
    void tick(int count = 1);
    std::vector<ScriptObject*> activeScenes;

    // A fake element registered as `$name` of a scene.
    Value addElement(ScriptObject* so, const std::string& name, double x = 0, double y = 0);

    // Global `#` variables.
    Value get(const std::string& name, ScriptObject* so = nullptr);
    double number(const std::string& name, ScriptObject* so = nullptr);
    std::string text(const std::string& name, ScriptObject* so = nullptr);
    void set(const std::string& name, const Value& value, ScriptObject* so = nullptr);

    // Log lines of level error or above that contain text.
    int errors(const std::string& text) const { return log.count(text); }
    std::string logText() const { return log.all(); }

private:
    std::deque<FakeScene> scenes_;
    std::deque<FakeElement> elements_;
};

}  // namespace script_test
