// A scene that is not saved reports the lower-case global variables that a
// save would lose.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/assets/config.h"
#include "script/declarations.h"
#include "script_harness.h"

using namespace script_test;

TEST(ScriptSerializable, LowerCaseGlobalsOfAnUnsavedSceneAreReported) {
    struct Case {
        const char* flag;  // the scene's Is_serializable: "" none, else a number
        const char* build;
        int reports;
    } cases[] = {
        {"", "", 0},         // not set: nothing is known, nothing reported
        {"1", "", 0},        // saved
        {"0", "", 2},        // #counter and #_tmp; not #Total, not #list[]
        {"0.4", "", 2},
        {"0", "BuildReportNonSerializableVariables=0\n", 0},
    };
    for (const auto& c : cases) {
        ScriptHarness h;
        MConfigurationAsset build("data/game.cfg");
        build.loadFromText(c.build);
        h.rt.buildConfig = &build;
        ScriptObject* pier = h.addScene("pier");
        if (*c.flag) h.set("Is_serializable", Value::makeNumber(std::atof(c.flag)), pier);
        h.load("init {\n set #counter 1\n set #Total 2\n set #_tmp 3\n set #list[1] 4\n}\n", pier);
        link(h.rt, pier);
        EXPECT_EQ(h.errors("global variable in non-serializable scene - #pier:"), c.reports) << c.flag << c.build;
        if (c.reports) {
            EXPECT_EQ(h.errors("global variable in non-serializable scene - #pier:counter"), 1);
        }
        h.rt.buildConfig = nullptr;
    }
}
