// The demo played headless from demo/playthrough.txt: the title zooms into
// the shore, the key is picked up, tooltips name what the pointer is over,
// the chest's close-up opens, the key from the bar opens its lock, the lid
// is dragged open, the oil can taken, the view closed, the lighthouse
// entered, its stuck wheel oiled and its lever pulled (sparks fly from the
// wheel's rim and a beam of light, drawn by the scene's script every frame,
// sweeps the room with dust drifting in it), the
// lighthouse left through a white fade, the hint button asked (it glitters
// over a shell) and three shells gathered, each flying to the bar's counter,
// then the workshop search behind the crate the lamp's light showed: the
// hint glitters over a thing to find, found things fly to their entries in
// the list and the lens to the bar; and last the lighthouse climbed to its
// top, where the outro video plays with its subtitles over a looping sea
// (under a moon glowing through the alpha stacked in its own video) and the
// end text follows (the videos are made at build time).
// The strategy guide is read at start-up into its scene. The scripts' own log tells what happened and when;
// screenshots at chosen ticks are compared, at a quarter of their size,
// with stored pictures in tests/data/demo/playthrough (rewrite them with
// MENGINE_UPDATE_REFERENCES=1 after an intended change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Ticks of the screenshots and what each shows.
const std::vector<std::pair<int, const char*>> kShots = {
    {110, "title_zooms_into_the_start_button"},
    {215, "shore_with_the_key_and_the_bar"},
    {258, "chest_tooltip"},
    {285, "chest_view_opening"},
    {318, "key_tooltip_in_the_bar"},
    {365, "lid_fading_over_the_oil_can"},
    {410, "oil_can_in_the_bar"},
    {500, "shore_zooms_into_the_door"},
    {600, "lighthouse"},
    {625, "oil_can_carried_to_the_wheel"},
    {690, "mechanism_turning"},
    {730, "white_fade_out_of_the_lighthouse"},
    {810, "back_on_the_shore"},
    {830, "first_shell_flying_to_the_bar"},
    {890, "three_shells_counted"},
    {1140, "workshop_search_with_its_list"},
    {1160, "hint_glitters_over_the_bottle"},
    {1180, "gear_flying_to_its_list_entry"},
    {1220, "lens_flying_to_the_bar"},
    {1540, "outro_first_subtitle"},
    {1720, "outro_second_subtitle"},
    {1820, "outro_last_subtitle"},
    {1940, "the_end_over_the_looping_sea"},
};

class DemoPlaythrough : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveProgram("compare") || !haveProgram("convert")) GTEST_SKIP() << "ImageMagick not installed";
    }
    // The videos are made at build time, when ffmpeg is there.
    static bool videosMade() { return fileExists(sourceDir() + "/demo/data/ch1/top/movie_outro.ogv"); }

    // Pixels of the quarter-size pictures that differ by more than 4%.
    long differingPixels(const std::string& a, const std::string& b) {
        CommandResult r = runCommand("compare -metric AE -fuzz 4% " + shellQuote(a) + " " + shellQuote(b) +
                                     " null: 2>&1");
        return std::strtol(r.output.c_str(), nullptr, 10);
    }

    TempDir user;
    TempDir out;
};

TEST_F(DemoPlaythrough, FromTheTitleToTheLighthouseAndBack) {
    if (!videosMade()) GTEST_SKIP() << "the demo's videos are not made (ffmpeg missing at build time)";
    std::string shots;
    for (const auto& [tick, name] : kShots)
        shots += " --screenshot " + std::to_string(tick) + ":" + shellQuote(out / (std::string(name) + ".png"));
    CommandResult r = runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                                 shellQuote(sourceDir() + "/demo") + " --user-dir " + shellQuote(user.path()) +
                                 " --headless --skip-splash --quit-after 1960 --input " +
                                 shellQuote(sourceDir() + "/demo/playthrough.txt") + shots);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* category : {"[Script]", "[Scene]", "[Assets]: could not", "playthrough.txt"})
        EXPECT_EQ(r.output.find(category), std::string::npos) << category << "\n" << r.output;

    // The scripts' own account, with the ticks the transitions end on (the
    // log file has Windows line ends).
    std::string log = readFile(user / "play.log");
    std::erase(log, '\r');
    EXPECT_EQ(log,
              "opened startup tick 51\n"
              "title: start with *game:m_title\n"
              "heard *game:click\n"
              "heard *game:amb_sea\n"
              "opened shore tick 190\n"
              "shore: key taken\n"
              "heard *game:pickup\n"
              "shore: look at the chest\n"
              "heard *game:click\n"
              "opened zz_chest tick 300\n"
              "chest: unlocked\n"
              "chest: lid lifted\n"
              "chest: oil can taken\n"
              "heard *game:pickup\n"
              "chest: close\n"
              "closed zz_chest tick 450\n"
              "shore: into the lighthouse\n"
              "opened lighthouse tick 590\n"
              "heard *game:vo_keeper\n"
              "lighthouse: wheel oiled\n"
              "lighthouse: the mechanism turns\n"
              "lighthouse: sparks fly from the wheel\n"
              "lighthouse: back to the shore\n"
              "heard *game:amb_sea\n"
              "opened shore tick 800\n"
              "hint: take_shell$shell_3\n"
              "shore: shell taken\n"
              "heard *game:pickup\n"
              "shore: shell taken\n"
              "heard *game:pickup\n"
              "shore: shell taken\n"
              "heard *game:pickup\n"
              "shore: into the lighthouse\n"
              "opened lighthouse tick 1010\n"
              "lighthouse: into the workshop\n"
              "opened lighthouse_ho tick 1130\n"
              "hint: find$obj_2\n"
              "ho: found obj_1\n"
              "heard *game:pickup\n"
              "ho: found obj_2\n"
              "heard *game:pickup\n"
              "ho: found the lens\n"
              "heard *game:pickup\n"
              "ho: back to the lighthouse\n"
              "opened lighthouse tick 1350\n"
              "lighthouse: up to the lamp\n"
              "opened top tick 1470\n"
              "top: the outro plays, titles at 0.40 1.80 3.10\n"
              "top: the outro runs 4.04 seconds\n"
              "top: the end\n");

    std::string guide = readFile(user / "guide.log");
    std::erase(guide, '\r');
    EXPECT_EQ(guide,
              "guide: The Lighthouse: a walkthrough\n"
              "chapter 1: The shore, pages from 1, 1 pages\n"
              "chapter 2: The lighthouse, pages from 2, 1 pages\n"
              "page 1 picture 1 guide/shore_01.png\n"
              "- Pick up the key from the sand.\n"
              "- Look at the chest, take the key from the bar and use it on the lock.\n"
              "- Drag the lid open and take the oil can.\n");

    const std::string references = sourceDir() + "/tests/data/demo/playthrough";
    const bool update = std::getenv("MENGINE_UPDATE_REFERENCES") != nullptr;
    for (const auto& [tick, name] : kShots) {
        const std::string shot = out / (std::string(name) + ".png");
        const std::string small = out / (std::string(name) + "_small.png");
        const std::string reference = references + "/" + name + ".png";
        ASSERT_TRUE(fileExists(shot)) << shot;
        ASSERT_EQ(runCommand("convert " + shellQuote(shot) + " -resize 25% -strip " + shellQuote(small)).exitCode, 0);
        if (update) {
            runCommand("mkdir -p " + shellQuote(references) + " && cp " + shellQuote(small) + " " +
                       shellQuote(reference));
            continue;
        }
        ASSERT_TRUE(fileExists(reference)) << reference;
        // 256x192 pixels; edges may shift by a pixel after scaling.
        EXPECT_LT(differingPixels(small, reference), 300) << "tick " << tick << ": " << shot;
    }
}

}  // namespace

namespace {

// The same start of the playthrough in German: the tooltips come from the
// German table, in the same fonts.
TEST_F(DemoPlaythrough, TooltipsSpeakGermanWithTheGermanTable) {
    TempDir copy;
    ASSERT_EQ(runCommand("cp -r " + shellQuote(sourceDir() + "/demo/.") + " " + shellQuote(copy.path())).exitCode, 0);
    writeFile(copy / "data/language.txt", "Language=de\n");
    const std::vector<std::pair<int, std::string>> shots = {{258, "chest_tooltip_de"},
                                                            {318, "key_tooltip_in_the_bar_de"}};
    std::string options;
    for (const auto& [tick, name] : shots) options += " --screenshot " + std::to_string(tick) + ":" + shellQuote(out / (name + ".png"));
    CommandResult r = runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                                 shellQuote(copy.path()) + " --user-dir " + shellQuote(user.path()) +
                                 " --headless --skip-splash --quit-after 320 --input " +
                                 shellQuote(sourceDir() + "/demo/playthrough.txt") + options);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("language: de"), std::string::npos) << r.output;
    // The guide comes from the German file.
    std::string guide = readFile(user / "guide.log");
    std::erase(guide, '\r');
    EXPECT_EQ(guide,
              "guide: Der Leuchtturm: eine L\xC3\xB6sung\n"
              "chapter 1: Der Strand, pages from 1, 1 pages\n"
              "chapter 2: Der Leuchtturm, pages from 2, 1 pages\n"
              "page 1 picture 1 guide/shore_01.png\n"
              "- Den Schl\xC3\xBCssel aus dem Sand aufheben.\n"
              "- Die Truhe ansehen, den Schl\xC3\xBCssel aus der Leiste nehmen und am Schloss benutzen.\n"
              "- Den Deckel aufziehen und die \xC3\x96lkanne nehmen.\n");

    const std::string references = sourceDir() + "/tests/data/demo/playthrough";
    for (const auto& [tick, name] : shots) {
        const std::string shot = out / (name + ".png");
        const std::string small = out / (name + "_small.png");
        const std::string english = references + "/" + name.substr(0, name.size() - 3) + ".png";
        const std::string reference = references + "/" + name + ".png";
        ASSERT_EQ(runCommand("convert " + shellQuote(shot) + " -resize 25% -strip " + shellQuote(small)).exitCode, 0);
        if (std::getenv("MENGINE_UPDATE_REFERENCES")) {
            runCommand("cp " + shellQuote(small) + " " + shellQuote(reference));
            continue;
        }
        EXPECT_LT(differingPixels(small, reference), 300) << "tick " << tick << ": " << shot;
        // Only the tooltip's words differ from the English picture.
        const long differing = differingPixels(small, english);
        EXPECT_GT(differing, 20) << name;
        EXPECT_LT(differing, 1500) << name;
    }
}

// The outro's second subtitle in German: the same picture with the German
// words, taken from the German table by the scene's script.
TEST_F(DemoPlaythrough, TheOutroSubtitlesSpeakGerman) {
    if (!videosMade()) GTEST_SKIP() << "the demo's videos are not made (ffmpeg missing at build time)";
    TempDir copy;
    ASSERT_EQ(runCommand("cp -r " + shellQuote(sourceDir() + "/demo/.") + " " + shellQuote(copy.path())).exitCode, 0);
    writeFile(copy / "data/language.txt", "Language=de\n");
    const std::string shot = out / "outro_second_subtitle_de.png";
    CommandResult r = runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                                 shellQuote(copy.path()) + " --user-dir " + shellQuote(user.path()) +
                                 " --headless --skip-splash --quit-after 1721 --input " +
                                 shellQuote(sourceDir() + "/demo/playthrough.txt") + " --screenshot 1720:" +
                                 shellQuote(shot));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string references = sourceDir() + "/tests/data/demo/playthrough";
    const std::string small = out / "outro_second_subtitle_de_small.png";
    const std::string reference = references + "/outro_second_subtitle_de.png";
    ASSERT_EQ(runCommand("convert " + shellQuote(shot) + " -resize 25% -strip " + shellQuote(small)).exitCode, 0);
    if (std::getenv("MENGINE_UPDATE_REFERENCES")) {
        runCommand("cp " + shellQuote(small) + " " + shellQuote(reference));
        return;
    }
    EXPECT_LT(differingPixels(small, reference), 300) << shot;
    // The words differ from the English picture; the video above them (the
    // upper 130 of 192 rows) does not.
    EXPECT_GT(differingPixels(small, references + "/outro_second_subtitle.png"), 200);
    const std::string top = out / "top_de.png", englishTop = out / "top_en.png";
    ASSERT_EQ(runCommand("convert " + shellQuote(small) + " -crop 256x130+0+0 +repage " + shellQuote(top)).exitCode, 0);
    ASSERT_EQ(runCommand("convert " + shellQuote(references + "/outro_second_subtitle.png") +
                         " -crop 256x130+0+0 +repage " + shellQuote(englishTop)).exitCode, 0);
    EXPECT_LT(differingPixels(top, englishTop), 20);
}

}  // namespace
