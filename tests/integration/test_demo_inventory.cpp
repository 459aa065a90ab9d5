// The demo's inventory bar: an item the pointer rests on glitters, with the
// hover emitters of the demo's particles scene behind and in front of it.
// The same run without that scene shows the difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

TEST(DemoInventory, AHoveredItemGlitters) {
    if (!haveProgram("compare")) GTEST_SKIP() << "ImageMagick not installed";
    TempDir user, out, plain;
    // Start, pick up the key on the shore, rest the pointer on it in the bar.
    const std::string input = out / "hover.txt";
    writeFile(input, "80 click 820 660\n220 click 132 614\n300 move 232 712\n");
    ASSERT_EQ(runCommand("cp -r " + shellQuote(sourceDir() + "/demo/.") + " " + shellQuote(plain.path())).exitCode, 0);
    std::string scenes = readFile(plain / "data/scenes.cfg");
    const size_t line = scenes.find("data/_interface/particles\n");
    ASSERT_NE(line, std::string::npos);
    scenes.erase(line, std::string("data/_interface/particles\n").size());
    writeFile(plain / "data/scenes.cfg", scenes);

    auto shoot = [&](const std::string& game, const std::string& name) {
        const std::string shot = out / name;
        CommandResult r = runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                                     shellQuote(game) + " --user-dir " + shellQuote(user / name) +
                                     " --headless --skip-splash --quit-after 370 --input " + shellQuote(input) +
                                     " --screenshot 360:" + shellQuote(shot));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("[Particles]"), std::string::npos) << r.output;
        return shot;
    };
    const std::string glitter = shoot(sourceDir() + "/demo", "glitter.png");
    const std::string none = shoot(plain.path(), "none.png");
    auto differing = [&](const std::string& area) {
        CommandResult r = runCommand("compare -metric AE -fuzz 10% " + area + " " + shellQuote(glitter) + " " +
                                     shellQuote(none) + " null: 2>&1");
        return std::strtol(r.output.c_str(), nullptr, 10);
    };
    // Sparkles around the key's slot, and nowhere else.
    const long all = differing("");
    EXPECT_GT(all, 100);
    EXPECT_EQ(differing("-extract 300x200+90+568"), all);
}

}  // namespace
