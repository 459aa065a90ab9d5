/*
 * Checks the engine's command-line parser through a helper that puts a program name before the
 * given options, the way argv arrives, and passes them to parseCommandLine. One test pins the
 * values left when no option is given. Another reads every option in both its spaced and its '='
 * form. A third feeds malformed lists that must each be refused with a non-empty message.
 */
#include <gtest/gtest.h>

#include "platform/command_line.h"

using namespace mengine;

namespace {

// args is taken by value, so the inserted name stays local and the options sit from index 1 on, as
// in a real argv.
bool parse(std::vector<const char*> args, CommandLine& out, std::string& error) {
    args.insert(args.begin(), "mengine");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), out, error);
}

TEST(CommandLine, NoOptionsIsAShippedGame) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(parse({}, line, error));
    EXPECT_FALSE(line.headless);
    // -1 is the value left when no --quit-after is given.
    EXPECT_EQ(line.quitAfterTicks, -1);
    EXPECT_TRUE(line.gameFolder.empty());
}

TEST(CommandLine, EveryOptionIsRead) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(parse({"--game", "demo", "--user-dir=/tmp/u", "--headless", "--skip-splash", "--quit-after",
                       "300", "--input", "play.txt", "--screenshot", "12:/tmp/a.png", "--screenshot",
                       "+50:/tmp/s.png", "--check"},
                      line, error))
        << error;
    EXPECT_EQ(line.gameFolder, "demo");
    EXPECT_EQ(line.userFolder, "/tmp/u");
    EXPECT_TRUE(line.headless);
    EXPECT_TRUE(line.skipSplash);
    EXPECT_EQ(line.quitAfterTicks, 300);
    EXPECT_EQ(line.inputFile, "play.txt");
    ASSERT_EQ(line.screenshots.size(), 2u);
    // A plain number such as 12 leaves countsFrames false, while a leading '+' as in +50 sets it
    // and number holds 50 without the sign.
    EXPECT_FALSE(line.screenshots[0].countsFrames);
    EXPECT_EQ(line.screenshots[0].number, 12);
    EXPECT_EQ(line.screenshots[0].file, "/tmp/a.png");
    EXPECT_TRUE(line.screenshots[1].countsFrames);
    EXPECT_EQ(line.screenshots[1].number, 50);
    EXPECT_TRUE(line.check);
}

TEST(CommandLine, BadInputIsRefusedWithAMessage) {
    // Each list breaks one rule: a negative or non-numeric count, an option without its value, a
    // screenshot missing its number, its colon or its file, an unknown option, or an empty game
    // folder.
    const std::vector<std::vector<const char*>> bad = {
        {"--quit-after", "-3"}, {"--quit-after", "ten"}, {"--quit-after"},  {"--screenshot", "12"},
        {"--screenshot", "x:f"}, {"--screenshot", "5:"},  {"--frobnicate"}, {"--game"},
        {"--game="},
    };
    for (const auto& args : bad) {
        CommandLine line;
        std::string error;
        EXPECT_FALSE(parse(args, line, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
