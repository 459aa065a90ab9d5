/*
 * Replay text is turned into a list of input events sorted by tick, and lines that cannot be used
 * are logged and dropped. The key table that replay names resolve through is checked as well.
 */
#include <gtest/gtest.h>

#include "core/display/input.h"
#include "core/display/input_replay.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

// Comment lines, blank lines and CR line ends are skipped. "click" becomes a move and a press at
// its tick plus a release one tick later. "key" likewise adds a KeyUp one tick later (8 gives 9).
// Eleven events come from eight usable lines.
TEST(InputReplay, EventsAreReadAndOrderedByTick) {
    const char* text =
        "# a comment\r\n"
        "5 click 100 200\n"
        "3 move 10 20\n"
        "\n"
        "7 down right\n"
        "7 up right\n"
        "8 key Escape\n"
        "9 text Grüße\n"
        "10 wheel -2\n"
        "11 focus 0\n";
    auto events = parseInputReplay(text, "play.txt");
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(events[0].tick, 3);
    EXPECT_EQ(events[0].kind, ReplayKind::Move);
    // click: move and press at 5, release at 6
    EXPECT_EQ(events[1].kind, ReplayKind::Move);
    EXPECT_EQ(events[1].x, 100);
    EXPECT_EQ(events[2].kind, ReplayKind::Down);
    EXPECT_EQ(events[2].tick, 5);
    EXPECT_EQ(events[3].kind, ReplayKind::Up);
    EXPECT_EQ(events[3].tick, 6);
    // same-tick events keep file order
    EXPECT_EQ(events[4].kind, ReplayKind::Down);
    EXPECT_EQ(events[4].button, ButtonRight);
    EXPECT_EQ(events[5].kind, ReplayKind::Up);
    EXPECT_EQ(events[6].kind, ReplayKind::Key);
    EXPECT_EQ(events[6].keyIndex, 25);  // Escape is the 25th key
    EXPECT_EQ(events[7].kind, ReplayKind::KeyUp);
    EXPECT_EQ(events[7].tick, 9);
    EXPECT_EQ(events[8].text, "Grüße");
    EXPECT_EQ(events[9].amount, -2);
    EXPECT_EQ(events[10].kind, ReplayKind::Focus);
    EXPECT_EQ(events[10].amount, 0);
}

TEST(InputReplay, BadLinesAreReportedWithTheirLineAndSkipped) {
    testing_support::LogCapture log;
    auto events = parseInputReplay("x move 1 2\n0 move 1 2\n4 jump\n4 move 1\n4 down sideways\n"
                                   "4 key NoSuchKey\n4 focus 2\n4 move 1 2\n",
                                   "in.txt");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].line, 8);
    for (int line = 1; line <= 7; ++line)
        EXPECT_TRUE(log.contains("in.txt:" + std::to_string(line) + ":")) << line << "\n" << log.all();
}

// Unknown names give 0. Every index from 1 to kKeyTableSize has a nonzero scancode, so the table
// has no empty places.
TEST(KeyTable, RealKeypadKeysAreMapped) {
    EXPECT_EQ(keyIndexOfKeyName("Left"), 1);
    EXPECT_EQ(keyIndexOfKeyName("Escape"), 25);
    EXPECT_EQ(keyIndexOfKeyName("A"), 26);
    EXPECT_EQ(keyIndexOfKeyName("Keypad *"), 72);
    EXPECT_EQ(keyIndexOfKeyName("Keypad /"), 76);
    EXPECT_EQ(keyIndexOfKeyName("PageDown"), 102);
    EXPECT_EQ(keyIndexOfKeyName("NoSuchKey"), 0);
    for (int i = 1; i <= kKeyTableSize; ++i) EXPECT_NE(scancodeOfKeyIndex(i), 0) << i;
}

}  // namespace
