// The demo's strategy guide in the game: the title's Guide button opens a
// card showing the walkthrough the engine read at start, a page at a time
// with its chapter's title, in the game's language (the second page compared
// at a quarter size with tests/data/demo/guide; rewrite it with
// MENGINE_UPDATE_REFERENCES=1 after an intended change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Pairs a game language with the play.log the run must write.
struct Case {
    const char* language;
    const char* log;
};

TEST(DemoGuide, TheGuideCardShowsThePagesInTheGamesLanguage) {
    // The input clicks Guide, pages forward, pages back to page 1 and closes, so page 1's chapter
    // title appears twice.
    const Case cases[] = {
        {"en",
         "opened startup tick 51\nheard *game:click\nguide: page 1 The shore\nheard *game:click\n"
         "guide: page 2 The lighthouse\nheard *game:click\nguide: page 1 The shore\nguide: close\n"
         "heard *game:click\n"},
        {"de",
         "opened startup tick 51\nheard *game:click\nguide: page 1 Der Strand\nheard *game:click\n"
         "guide: page 2 Der Leuchtturm\nheard *game:click\nguide: page 1 Der Strand\nguide: close\n"
         "heard *game:click\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each language gets fresh directories, so one run's play.log and user files never reach
        // the next.
        TempDir game, user, out;
        // The demo is copied so that language.txt can be written without touching the source tree.
        ASSERT_EQ(runCommand("cp -r " + shellQuote(sourceDir() + "/demo/.") + " " + shellQuote(game.path())).exitCode,
                  0);
        writeFile(game / "data/language.txt", std::string("Language=") + c.language + "\n");
        const std::string shot = out / "page.png";
        // Runs headless until tick 260. The tick 190 screenshot is the one compared with
        // second_page_<language>.png.
        CommandResult r = runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                                     shellQuote(game.path()) + " --user-dir " + shellQuote(user.path()) +
                                     " --headless --skip-splash --quit-after 260 --input " +
                                     shellQuote(sourceDir() + "/demo/guide_play.txt") + " --screenshot 190:" +
                                     shellQuote(shot));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // None of these may appear in the output: script or scene log lines, the guide file's
        // name, or a ".txt:" file position.
        for (const char* category : {"[Script]", "[Scene]", "strategy_guide_", ".txt:"})
            EXPECT_EQ(r.output.find(category), std::string::npos) << category << "\n" << r.output;
        std::string log = readFile(user / "play.log");
        // Carriage returns are removed so the comparison ignores line endings.
        std::erase(log, '\r');
        EXPECT_EQ(log, c.log);

        // Without ImageMagick only the log check runs. Using continue keeps that check for every
        // language.
        if (!haveProgram("compare") || !haveProgram("convert")) continue;
        const std::string small = out / "page_small.png";
        const std::string reference =
            sourceDir() + "/tests/data/demo/guide/second_page_" + c.language + ".png";
        // Shrinking to 25% and stripping metadata keeps the reference small and comparable byte
        // for byte.
        ASSERT_EQ(runCommand("convert " + shellQuote(shot) + " -resize 25% -strip " + shellQuote(small)).exitCode, 0);
        // With MENGINE_UPDATE_REFERENCES set, the new image replaces the reference and the
        // comparison is skipped.
        if (std::getenv("MENGINE_UPDATE_REFERENCES")) {
            runCommand("cp " + shellQuote(small) + " " + shellQuote(reference));
            continue;
        }
        // compare -metric AE prints the count of pixels differing by more than 4% on stderr, which
        // is redirected here. strtol reads that leading count, and fewer than 100 passes.
        CommandResult diff = runCommand("compare -metric AE -fuzz 4% " + shellQuote(small) + " " +
                                        shellQuote(reference) + " null: 2>&1");
        EXPECT_LT(std::strtol(diff.output.c_str(), nullptr, 10), 100) << shot;
    }
}

}  // namespace
