// The demo's particles, each shown by the difference from the same run of a
// copy of the demo without them: an item the pointer rests on in the bar
// glitters (the hover emitters of the demo's particles scene, behind and in
// front of it), and the lighthouse's wheel throws sparks and its beam shows
// dust.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

class DemoParticles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveProgram("compare")) GTEST_SKIP() << "ImageMagick not installed";
        ASSERT_EQ(runCommand("cp -r " + shellQuote(sourceDir() + "/demo/.") + " " + shellQuote(plain.path())).exitCode,
                  0);
    }
    // Takes `text` out of one file of the copy.
    void cut(const std::string& file, const std::string& text) {
        std::string content = readFile(plain / file);
        const size_t at = content.find(text);
        ASSERT_NE(at, std::string::npos) << text << " in " << file;
        content.erase(at, text.size());
        writeFile(plain / file, content);
    }
    std::string shoot(const std::string& game, const std::string& name, const std::string& input, int tick) {
        const std::string shot = out / name;
        CommandResult r = runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                                     shellQuote(game) + " --user-dir " + shellQuote(user / name) +
                                     " --headless --skip-splash --quit-after " + std::to_string(tick + 1) +
                                     " --input " + shellQuote(input) + " --screenshot " + std::to_string(tick) + ":" +
                                     shellQuote(shot));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("[Particles]"), std::string::npos) << r.output;
        return shot;
    }
    // Pixels that differ by more than 10% between two pictures, in an area
    // ("-extract WxH+X+Y") or all over.
    long differing(const std::string& a, const std::string& b, const std::string& area = "") {
        CommandResult r = runCommand("compare -metric AE -fuzz 10% " + area + " " + shellQuote(a) + " " +
                                     shellQuote(b) + " null: 2>&1");
        return std::strtol(r.output.c_str(), nullptr, 10);
    }
    TempDir user, out, plain;
};

TEST_F(DemoParticles, AHoveredItemGlitters) {
    // Start, pick up the key on the shore, rest the pointer on it in the bar.
    const std::string input = out / "hover.txt";
    writeFile(input, "80 click 820 660\n220 click 132 614\n300 move 232 712\n");
    cut("data/scenes.cfg", "data/_interface/particles\n");
    const std::string glitter = shoot(sourceDir() + "/demo", "glitter.png", input, 360);
    const std::string none = shoot(plain.path(), "none.png", input, 360);
    // Sparkles around the key's slot, and nowhere else.
    const long all = differing(glitter, none);
    EXPECT_GT(all, 100);
    EXPECT_EQ(differing(glitter, none, "-extract 300x200+90+568"), all);
}

TEST_F(DemoParticles, TheTurningWheelThrowsSparksAndTheBeamShowsDust) {
    // The copy never starts the sparks nor shows the dust. (The two share the
    // particle generator, so one alone would change the other's pixels too.)
    cut("data/ch1/lighthouse/_lighthouse.script", "  start $ps_sparks\n");
    cut("data/ch1/lighthouse/_lighthouse.script", "  show $ps_dust\n");
    const std::string input = sourceDir() + "/demo/playthrough.txt";
    const std::string with = shoot(sourceDir() + "/demo", "with.png", input, 690);
    const std::string without = shoot(plain.path(), "without.png", input, 690);
    // Sparks about the wheel and motes in the beam above it, well beyond the
    // noise of a few pixels, and nothing elsewhere.
    const long all = differing(with, without);
    EXPECT_GT(all, 300);
    EXPECT_EQ(differing(with, without, "-extract 300x280+500+250"), all);
}

}  // namespace
