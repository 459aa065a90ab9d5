// The demo's screens, drawn headless and compared with stored pictures:
// the loading screen with its bar, and the title scene with its sprite
// sheet, nine-cell panel and boat rig. The references live in
// tests/data/demo; after an intended change of the demo, rewrite them with
// MENGINE_UPDATE_REFERENCES=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

class DemoScreens : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveProgram("compare") || !haveProgram("convert")) GTEST_SKIP() << "ImageMagick not installed";
    }

    CommandResult run(const std::string& extra) {
        return runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                          shellQuote(sourceDir() + "/demo") + " --user-dir " + shellQuote(user.path()) +
                          " --headless --skip-splash " + extra);
    }

    // Pixels that differ by more than 3% of the colour range.
    long differingPixels(const std::string& a, const std::string& b) {
        CommandResult r = runCommand("compare -metric AE -fuzz 3% " + shellQuote(a) + " " + shellQuote(b) +
                                     " null: 2>&1");
        return std::strtol(r.output.c_str(), nullptr, 10);
    }

    // The colour at a point as "r,g,b" (0..255).
    std::string colour(const std::string& file, int x, int y) {
        return runCommand("convert " + shellQuote(file) + " -format '%[fx:int(255*p{" + std::to_string(x) + "," +
                          std::to_string(y) + "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                          "}.g)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:")
            .output;
    }

    void expectLikeReference(const std::string& shot, const std::string& name) {
        const std::string reference = sourceDir() + "/tests/data/demo/" + name;
        if (std::getenv("MENGINE_UPDATE_REFERENCES")) {
            runCommand("mkdir -p " + shellQuote(sourceDir() + "/tests/data/demo") + " && cp " + shellQuote(shot) +
                       " " + shellQuote(reference));
            return;
        }
        ASSERT_TRUE(fileExists(reference)) << reference;
        // 1024x768 pixels; a few hundred may differ by renderer rounding.
        EXPECT_LT(differingPixels(shot, reference), 800) << shot << " against " << reference;
    }

    TempDir user;
    TempDir out;
};

TEST_F(DemoScreens, LoadingScreenShowsItsBarAndTheTitleSceneFollows) {
    const std::string loading = out / "loading.png", title = out / "title.png";
    // The title fades in over half a second; at tick 60 it is fully shown.
    CommandResult r = run("--quit-after 61 --screenshot +4:" + shellQuote(loading) + " --screenshot 60:" +
                          shellQuote(title));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("[Scene]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[Script]"), std::string::npos) << r.output;
    expectLikeReference(loading, "loading.png");
    expectLikeReference(title, "title.png");

    // The nine-cell panel keeps its thin frame at the corners: its cream
    // inside reaches close to the edge, and the frame stays brown.
    EXPECT_EQ(colour(title, 230, 130), "243,234,210") << "panel inside";
    EXPECT_EQ(colour(title, 214, 130), "107,63,34") << "panel frame";
    // The sail hangs on the boat: a child placed through its tilted parent.
    EXPECT_EQ(colour(title, 310, 420), "242,234,216") << "sail";
}

TEST_F(DemoScreens, TheWavesSpriteSheetAnimatesAndNothingElseMoves) {
    const std::string early = out / "early.png", later = out / "later.png";
    CommandResult r = run("--quit-after 81 --screenshot 60:" + shellQuote(early) + " --screenshot 80:" +
                          shellQuote(later));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // 20 ticks at 6 frames a second: the waves show their next frame.
    auto band = [&](const std::string& file, const std::string& geometry) {
        const std::string cut = out / (geometry + "_" + file.substr(file.rfind('/') + 1));
        runCommand("convert " + shellQuote(file) + " -crop " + geometry + " +repage " + shellQuote(cut));
        return cut;
    };
    EXPECT_GT(differingPixels(band(early, "1024x64+0+458"), band(later, "1024x64+0+458")), 500);
    EXPECT_EQ(differingPixels(band(early, "1024x400+0+0"), band(later, "1024x400+0+0")), 0);
}

TEST_F(DemoScreens, GermanTextsComeFromTheGermanTable) {
    // The demo with its language switched: a copy whose language.txt says de.
    TempDir copy;
    ASSERT_EQ(runCommand("cp -r " + shellQuote(sourceDir() + "/demo/.") + " " + shellQuote(copy.path())).exitCode, 0);
    writeFile(copy / "data/language.txt", "Language=de\n");
    const std::string title = out / "title_de.png";
    CommandResult r = runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                                 shellQuote(copy.path()) + " --user-dir " + shellQuote(user.path()) +
                                 " --headless --skip-splash --quit-after 61 --screenshot 60:" + shellQuote(title));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("language: de"), std::string::npos) << r.output;
    expectLikeReference(title, "title_de.png");
    // Only the texts differ from the English screen.
    const long differing = differingPixels(title, sourceDir() + "/tests/data/demo/title.png");
    EXPECT_GT(differing, 500);
    EXPECT_LT(differing, 20000);
}

}  // namespace
