/*
 * Exercises the engine log, which sends each report to several places: a capped in-memory text, a
 * queue of entries waiting for a handler, an optional file and a possibly coloured stderr line.
 * The fixture calls logReset before and after each test so that one test's buffers, queue and
 * settings do not reach the next. Tests that change settings through logConfigure put back
 * LogSettings{} before reading their results. With no fatal handler, a fatal report ends the
 * process with code 1, so the death test runs in a child and the handler is then left failing the
 * test instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "platform/log.h"
#include "platform/terminal_colour.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { logReset(); }
    void TearDown() override { logReset(); }
};

TEST_F(LogTest, LinesAreTimestampedWithTheCategory) {
    report(LogWarning, "Resource", "missing archive '%s'", "data.pak");
    // regex_match covers the whole text, so the entry must be exactly one line: a hh:mm:ss stamp,
    // the bracketed category, the formatted message and a newline.
    std::string text = logMemoryText();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d:\d\d:\d\d: \[Resource\]: missing archive 'data.pak'\n)")))
        << text;
}

TEST_F(LogTest, OutsideTextIsNeverAFormat) {
    // The outside text is an argument to a literal "%s", so its own specifiers, %n included, reach
    // the queue as plain characters.
    report(LogInfo, "File", "%s", "100%s %n %d");
    auto queued = logQueuedEntries();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, "100%s %n %d");
}

TEST_F(LogTest, LongMessagesAreCutInTheLineButWholeForScripts) {
    std::string message(3000, 'x');
    report(LogInfo, "Script", "%s", message.c_str());
    std::string text = logMemoryText();
    // "hh:mm:ss: " + 2047 characters of "[Script]: xxx" + newline
    EXPECT_EQ(text.size(), 10u + 2047u + 1u);
    auto queued = logQueuedEntries();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message.size(), 3000u);
}

TEST_F(LogTest, MemoryLogStopsAtItsCapacity) {
    // 500 lines of about 50 characters each need far more than 8192 bytes, so a size of exactly
    // 8192 shows the text is held at its cap.
    for (int i = 0; i < 500; ++i) report(LogInfo, "Engine", "line %d with some words in it", i);
    EXPECT_EQ(logMemoryText().size(), 8192u);
}

TEST_F(LogTest, QueueKeepsTheFirst99UntilDelivered) {
    // 150 reports meet a queue of 99: the first 99 are kept and reports 99 to 149 are dropped.
    for (int i = 0; i < 150; ++i) report(LogInfo, "Engine", "message %d", i);
    std::vector<std::string> delivered;
    // Returning true marks each entry delivered; the handler's own report must not lengthen the
    // queue, so delivery stops at 99 and the queue ends empty.
    logDeliver([&](const LogEntry& e) {
        delivered.push_back(e.message);
        // A handler that logs does not feed the queue it is reading.
        report(LogInfo, "Script", "handled %s", e.message.c_str());
        return true;
    });
    ASSERT_EQ(delivered.size(), 99u);
    EXPECT_EQ(delivered.front(), "message 0");
    EXPECT_EQ(delivered.back(), "message 98");
    EXPECT_TRUE(logQueuedEntries().empty());
}

TEST_F(LogTest, EntriesWaitWhileThereIsNoHandler) {
    report(LogError, "Script", "early");
    // A handler that returns false leaves the entry queued for a later delivery.
    logDeliver([](const LogEntry&) { return false; });
    EXPECT_EQ(logQueuedEntries().size(), 1u);
}

TEST_F(LogTest, OnlyTheMainThreadDelivers) {
    // The calling thread is marked as main; the worker's logDeliver calls no handler, so both
    // entries wait for the main thread's call, which counts 2.
    logSetMainThread();
    report(LogInfo, "Save", "from main");
    int calls = 0;
    std::thread worker([&] {
        report(LogInfo, "Save", "from worker");
        logDeliver([&](const LogEntry&) { ++calls; return true; });
    });
    worker.join();
    EXPECT_EQ(calls, 0);
    logDeliver([&](const LogEntry&) { ++calls; return true; });
    EXPECT_EQ(calls, 2);
}

TEST_F(LogTest, FatalReportsReachNoHandlerAndEndTheProcessWithCode1) {
    // The block runs in a child process; its stderr must hold the message and it must exit with
    // code 1.
    EXPECT_EXIT(
        {
            logSetFatalHandler(nullptr);
            logConfigure(LogSettings{true});
            report(LogFatal, "SDL", "could not initialize subsystems! SDL_Error: %s", "none");
        },
        ::testing::ExitedWithCode(1), "could not initialize subsystems");
    std::string seen;
    // With a handler set, the fatal line goes to it, the process goes on and nothing is left
    // queued.
    logSetFatalHandler([&](const std::string& line) { seen = line; });
    report(LogFatal, "SDL", "boom");
    EXPECT_NE(seen.find("[SDL]: boom"), std::string::npos);
    EXPECT_TRUE(logQueuedEntries().empty());
    logSetFatalHandler([](const std::string& line) { ADD_FAILURE() << "fatal report: " << line; });
}

TEST_F(LogTest, LinesBeforeTheFileExistsAreWrittenWhenItOpens) {
    testing_support::TempDir dir;
    // This report comes before logOpenFile, so the file must still receive it once it opens.
    report(LogInfo, "Engine", "before the file");
    ASSERT_TRUE(logOpenFile(dir / "log.txt"));
    report(LogInfo, "Engine", "after the file");
    logCloseFile();
    std::string text = testing_support::readFile(dir / "log.txt");
    EXPECT_NE(text.find("before the file"), std::string::npos);
    EXPECT_NE(text.find("after the file"), std::string::npos);
}

TEST(LogColours, ErrorsRedAndWarningsYellowOnATerminalOnly) {
    const std::string red = "\x1b[31m", yellow = "\x1b[33m";
    // Each case gives a level, whether stderr is a terminal and the NO_COLOR value, with the
    // colour sequence expected for that line.
    struct Case {
        int level;
        bool terminal;
        const char* noColor;  // nullptr: unset
        std::string colour;
    } cases[] = {
        {LogFatal, true, nullptr, red},       {LogError, true, nullptr, red},
        {LogWarning, true, nullptr, yellow},  {LogInfo, true, nullptr, ""},
        {LogError, false, nullptr, ""},       {LogWarning, false, nullptr, ""},
        {LogError, true, "1", ""},            {LogWarning, true, "yes", ""},
        {LogError, true, "", red},  // set but empty counts as unset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " terminal " << c.terminal << " NO_COLOR "
                                        << (c.noColor ? c.noColor : "(unset)"));
        EXPECT_EQ(stderrLineColour(c.level, c.terminal, c.noColor), c.colour);
    }
}

// Overlapping matches are counted too, since each search resumes one character past the last one
// found.
size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(LogTest, RepeatsAreFoldedInTheFileButKeptForScriptsAndTheMemoryLog) {
    testing_support::TempDir dir;
    LogSettings quiet;
    quiet.mirrorToStderr = false;
    logConfigure(quiet);
    ASSERT_TRUE(logOpenFile(dir / "log.txt"));
    // Five equal reports fold into one line plus "repeated 4 times"; the 'same' after 'other'
    // begins a new run and is written again, giving 2 lines.
    for (int i = 0; i < 5; ++i) report(LogError, "Script", "same");
    report(LogError, "Script", "other");
    report(LogError, "Script", "same");
    report(LogError, "Other", "same");  // another category is another message
    // 1000 equal warnings give one written line and a run of 999 repeats, written out at
    // logCloseFile.
    for (int i = 0; i < 1000; ++i) report(LogWarning, "Script", "flood");
    logCloseFile();  // the count of a run that is still going is written too
    logConfigure(LogSettings{});
    const std::string text = testing_support::readFile(dir / "log.txt");
    EXPECT_EQ(countOf(text, "[Script]: same\n"), 2u) << text;
    EXPECT_EQ(countOf(text, "[Script]: ... repeated 4 times\n"), 1u) << text;
    EXPECT_EQ(countOf(text, "[Other]: same\n"), 1u) << text;
    EXPECT_EQ(countOf(text, "[Script]: flood\n"), 1u) << text;
    EXPECT_EQ(countOf(text, "[Script]: ... repeated 999 times\n"), 1u) << text;
    EXPECT_EQ(countOf(text, "repeated"), 2u) << text;
    // The queue and the in-memory log keep every entry as written.
    EXPECT_EQ(countOf(logMemoryText(), "[Script]: same\n"), 6u);
    // 5 + 1 + 1 + 1 + 1000 = 1008 reports, of which the queue keeps 99.
    EXPECT_EQ(logQueuedEntries().size(), 99u);
}

TEST_F(LogTest, TheFileKeepsItsStartAndTheNewestLinesWithinItsCap) {
    testing_support::TempDir dir;
    LogSettings small;
    small.mirrorToStderr = false;
    // A 1000-byte head and a 4000-byte tail: the file must keep its first lines, one marker line
    // and the newest lines.
    small.fileHeadBytes = 1000;
    small.fileTailBytes = 4000;
    logConfigure(small);
    ASSERT_TRUE(logOpenFile(dir / "log.txt"));
    size_t largest = 0;
    for (int i = 0; i < 5000; ++i) {
        report(LogInfo, "Test", "line %05d of the flood", i);
        // The file is read after each report so that largest records the peak size while writing,
        // not only the final one; the 100 extra bytes allowed below are for the marker line.
        largest = std::max(largest, testing_support::readFile(dir / "log.txt").size());
    }
    logCloseFile();
    logConfigure(LogSettings{});
    const std::string text = testing_support::readFile(dir / "log.txt");
    // At most the start, the one line that tells of the cut and a full tail.
    EXPECT_LE(largest, 1000u + 100u + 4000u);
    EXPECT_NE(text.find("line 00000 of the flood\n"), std::string::npos);  // the start
    EXPECT_NE(text.find("line 04999 of the flood\n"), std::string::npos);  // the newest
    EXPECT_EQ(text.find("line 02500 of the flood"), std::string::npos);    // the middle is gone
    EXPECT_EQ(countOf(text, "older lines left out"), 1u);
    // Every kept line is whole.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(left out here \.\.\.\n\d\d:\d\d:\d\d: \[Test\]: line \d{5} of the flood\n)")));
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
