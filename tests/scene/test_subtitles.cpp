// Subtitle files against tables of cases: the times, the numbering and time
// faults with their messages, and the checks against the localization.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/atom.h"
#include "core/text/localization.h"
#include "scene/subtitles.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;

namespace {

// Lets a test fill a LocalizationTable from plain strings, interning both key and text as atoms.
struct Table {
    LocalizationTable table;
    void set(const std::string& key, const std::string& text) {
        table.setText(atoms().intern(key), atoms().intern(text));
    }
};

// Builds the source that every case reads. The path appears in each fault message, and the scene
// and movie names form the keys that the base-language checks look up, such as shore:sub_outro_02,
// and the $shore:movie_outro label they report. Passing base as false skips those checks.
SubtitleSource sourceFor(const LocalizationTable* table, bool base = true) {
    SubtitleSource s;
    s.path = "data/ch1/shore/movie_outro.srt";
    s.sceneName = "shore";
    s.elementName = "movie_outro";
    s.movieName = "outro";
    s.localization = table;
    s.baseLanguage = base;
    return s;
}

}  // namespace

TEST(Subtitles, TimesAndNumberingFaults) {
    struct Case {
        const char* text;
        std::vector<SubtitleTitle> titles;
        const char* message;  // "" for none
    };
    // Times are h:m:s,ms, so 01:02:03,004 is 3723.004 s, and ending at 3724 it lasts 0.996. CRLF
    // lines, leading blank lines and a leading 0 line are read without a message, and a title with
    // equal start and end gets duration 0.
    const Case cases[] = {
        {"1\n00:00:01,500 --> 00:00:04,000\nHello\n", {{1, 1.5, 2.5}}, ""},
        {"\n\n0\n1\r\n00:00:00,000 --> 00:00:00,000\r\nA\r\n\r\n\r\n2\r\n01:02:03,004 --> 01:02:04,000\r\nB\r\n",
         {{1, 0, 0}, {2, 3723.004, 0.996}}, ""},
        {"1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n4\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{1, 1, 1}, {2, 3, 1}},
         "invalid title number in file 'data/ch1/shore/movie_outro.srt', line 9: expected 3, got 4"},
        {"-2\n00:00:01,000 --> 00:00:02,000\nA\n", {},
         "invalid title number in file 'data/ch1/shore/movie_outro.srt', line 1: must be larger than 0, got -2"},
        {"1\n00:00:03,000 --> 00:00:02,000\nA\n", {},
         "invalid title duration in file 'data/ch1/shore/movie_outro.srt', line 2: expected number larger than 0, got -1"},
        {"1\n-1:00:03,000 --> 00:00:02,000\nA\n", {},
         "invalid title time in file 'data/ch1/shore/movie_outro.srt', line 2: expected number larger than 0, got -3597"},
        {"1\n00:00:01,000 --> 00:00:02\nA\n", {},
         "invalid title time in file 'data/ch1/shore/movie_outro.srt', line 2"},
        {"1\n00:00:01\n", {}, "invalid title time in file 'data/ch1/shore/movie_outro.srt', line 2"},
        {"99999999999999\n", {}, "expected 1, got 2147483647"},
    };
    // A fault stops the reading: titles 1 and 2 are kept before the jump to 4, and every other
    // faulty case yields none. An end before the start gives duration −1, an hour of −1 gives
    // −3600 + 3 = −3597, a time missing its milliseconds or its arrow logs the short form, and an
    // oversized number is read as 2147483647.
    for (const Case& c : cases) {
        LogCapture log;
        std::vector<SubtitleTitle> titles;
        readSubtitleText(c.text, sourceFor(nullptr), titles);
        // Counts must match before fields are compared, so a case with too many or too few titles
        // stops there.
        ASSERT_EQ(titles.size(), c.titles.size()) << c.text;
        for (size_t i = 0; i < titles.size(); ++i) {
            EXPECT_EQ(titles[i].number, c.titles[i].number);
            EXPECT_NEAR(titles[i].start, c.titles[i].start, 1e-9) << c.text;
            EXPECT_NEAR(titles[i].duration, c.titles[i].duration, 1e-9) << c.text;
        }
        // An empty message means the case must log nothing; otherwise the expected line need only
        // be among those logged.
        if (*c.message) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        } else {
            EXPECT_EQ(log.lines().size(), 0u) << log.all();
        }
    }
}

TEST(Subtitles, TextsAreCheckedInTheBaseLanguageOnly) {
    Table t;
    // The stored text has a CRLF break, yet title 1, written on two lines, draws no message.
    t.set("shore:sub_outro_01", "Hello\r\nworld");
    t.set("shore:sub_outro_02", "The beam");
    t.set("shore:sub_outro_04", "beyond the file");
    // Title 2 differs from its entry, title 3 has no entry sub_outro_03, and entry sub_outro_04
    // has no title; the last title ends without a newline and is still read.
    const std::string file =
        "1\n00:00:01,000 --> 00:00:02,000\nHello\nworld\n\n"
        "2\n00:00:03,000 --> 00:00:04,000\nThe lamp\n\n"
        "3\n00:00:05,000 --> 00:00:06,000\nUnknown";
    struct Case { bool base; std::vector<const char*> messages; };
    const Case cases[] = {
        {true,
         {"subtitle text for $shore:movie_outro, title number 2 (line 9) is different from localized text "
          "shore:sub_outro_02",
          "subtitle text for $shore:movie_outro, title number 3(line 12) is missing localization entry "
          "shore:sub_outro_03",
          "subtitle text for $shore:movie_outro, title number 3 (line 12) is missing for localization "
          "shore:sub_outro_04"}},
        {false, {}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        std::vector<SubtitleTitle> titles;
        readSubtitleText(file, sourceFor(&t.table, c.base), titles);
        // Titles are read whether or not the checks run.
        EXPECT_EQ(titles.size(), 3u);
        EXPECT_EQ(log.lines().size(), c.messages.size()) << log.all();
        for (const char* m : c.messages) EXPECT_TRUE(log.contains(m)) << m << "\n" << log.all();
        EXPECT_FALSE(log.contains("title number 1")) << log.all();
    }
}
