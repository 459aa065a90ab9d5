// The demo's options card: the title opens it, a click along a slider sets
// the music, effects or voice volume, and the values stay in options.cfg for
// the next start, whose card shows its knobs where they were left (compared
// at a quarter size with tests/data/demo/options; rewrite it with
// MENGINE_UPDATE_REFERENCES=1 after an intended change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

class DemoOptions : public ::testing::Test {
protected:
    CommandResult play(const std::string& input, const std::string& extra) {
        return runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                          shellQuote(sourceDir() + "/demo") + " --user-dir " + shellQuote(user.path()) +
                          " --headless --skip-splash --input " + shellQuote(sourceDir() + "/demo/" + input) + " " +
                          extra);
    }
    TempDir user;
    TempDir out;
};

TEST_F(DemoOptions, SlidersSetTheVolumesAndTheNextStartKeepsThem) {
    CommandResult r = play("options_play.txt", "--quit-after 260");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* category : {"[Script]", "[Scene]", "[Assets]: could not", ".txt:"})
        EXPECT_EQ(r.output.find(category), std::string::npos) << category << "\n" << r.output;
    std::string log = readFile(user / "play.log");
    std::erase(log, '\r');
    EXPECT_EQ(log,
              "opened startup tick 51\n"
              "heard *game:click\n"
              "opened zz_options tick 90\n"
              "options: music 0.25\n"
              "heard *game:click\n"
              "options: effects 0.50\n"
              "options: voice 1\n"
              "options: close\n"
              "heard *game:click\n");
    const std::string options = readFile(user / "options.cfg");
    for (const char* line : {"music=0.250", "sfx=0.500", "voice=1.000", "ambient=0.700"})
        EXPECT_NE(options.find(line), std::string::npos) << line << " in\n" << options;

    // The next start reads them back: the card shows the knobs where they
    // were left.
    const std::string shot = out / "options.png";
    r = play("options_look.txt", "--quit-after 140 --screenshot 135:" + shellQuote(shot));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    if (!haveProgram("compare") || !haveProgram("convert")) GTEST_SKIP() << "ImageMagick not installed";
    const std::string small = out / "options_small.png";
    const std::string reference = sourceDir() + "/tests/data/demo/options/knobs_kept.png";
    ASSERT_EQ(runCommand("convert " + shellQuote(shot) + " -resize 25% -strip " + shellQuote(small)).exitCode, 0);
    if (std::getenv("MENGINE_UPDATE_REFERENCES")) {
        runCommand("cp " + shellQuote(small) + " " + shellQuote(reference));
        return;
    }
    CommandResult diff = runCommand("compare -metric AE -fuzz 4% " + shellQuote(small) + " " + shellQuote(reference) +
                                    " null: 2>&1");
    EXPECT_LT(std::strtol(diff.output.c_str(), nullptr, 10), 100) << shot;
}

}  // namespace
