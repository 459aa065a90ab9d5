// Time, hashing, addresses, game properties, alerts, statistics and the
// device and publisher services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "script/script_harness.h"

using namespace script_test;

namespace {

// Central European time with its summer-time rule, written out so that the
// tests need no time-zone database.
class FixedTimeZone {
public:
    // Keeps the previous TZ so the destructor can put it back, and calls tzset so the C library
    // rereads TZ before the next local-time conversion.
    explicit FixedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old, hadOld_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Puts back the old value, or removes TZ if there was none, then calls tzset again so later
    // tests convert with the zone they started with.
    ~FixedTimeZone() {
        if (hadOld_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // The previous TZ text, which is meaningful only when hadOld_ is true; a flag is needed
    // because an unset TZ and an empty TZ are different settings.
    std::string saved_;
    bool hadOld_ = false;
};

// A POSIX TZ rule, so the C library works out the offset and the summer-time changes by itself.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct TextCase {
    const char* statements;  // leave the result in #r
    const char* expected;
};

// Each case runs in a fresh harness, so no variable carries over from an earlier case, and a
// failure prints the statements that produced it.
void expectTexts(const TextCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        ScriptHarness h;
        h.exec(cases[i].statements);
        EXPECT_EQ(h.text("r"), cases[i].expected) << cases[i].statements;
    }
}

TEST(ScriptSystem, LocalTimeOfAGivenText) {
    FixedTimeZone zone(kCentralEurope);
    // The cases show how the text is read: fields count from the end, so "10:30" sets minute and
    // second and a seventh leading field is dropped. Out-of-range fields are clamped (month 13 to
    // 12, hour 25 to 23, second -5 to 0, year 3500 to 2999, 1800 to 1900), and a day past the
    // month's end rolls over (February 30 becomes March 2). Empty or non-numeric text gives
    // 1900:01:01. The suffix is 1 in summer time and 0 otherwise.
    const TextCase cases[] = {
        {"get_local_time #r \"2015:02:30:10:00:00\"", "2015:03:02:10:00:00+0"},
        {"get_local_time #r \"2015:07:01:10:00:00\"", "2015:07:01:10:00:00+1"},  // summer time keeps its hour
        {"get_local_time #r \"2015:12:31:23:59:59\"", "2015:12:31:23:59:59+0"},
        {"get_local_time #r \"2015:13:40:25:61:-5\"", "2015:12:31:23:59:00+0"},
        {"get_local_time #r \"3500:01:01:00:00:00\"", "2999:01:01:00:00:00+0"},
        {"get_local_time #r \"1800:01:15:12:00:00\"", "1900:01:15:12:00:00+0"},
        {"get_local_time #r \"10:30\"", "1900:01:01:00:10:30+0"},
        {"get_local_time #r \"1:2015:04:31:08:07:06\"", "2015:05:01:08:07:06+1"},
        {"get_local_time #r \"\"", "1900:01:01:00:00:00+0"},
        {"get_local_time #r \"x:y\"", "1900:01:01:00:00:00+0"},
    };
    expectTexts(cases, std::size(cases));
}

TEST(ScriptSystem, LocalTimeOfTheClock) {
    FixedTimeZone zone(kCentralEurope);
    struct ClockCase {
        int64_t secondsSince1970;
        const char* expected;
    };
    const ClockCase cases[] = {
        {1435744800, "2015:07:01:12:00:00+1"},  // 10:00 UTC in summer
        {1420106400, "2015:01:01:11:00:00+0"},  // 10:00 UTC in winter
    };
    for (const auto& c : cases) {
        ScriptHarness h;
        // Replacing the host clock makes the result independent of when the test runs; the lambda
        // captures the case, which lives for the whole loop pass.
        h.rt.host.currentTime = [&c] { return c.secondsSince1970; };
        h.exec("get_local_time #r\nget_local_time #n 5");
        EXPECT_EQ(h.text("r"), c.expected);
        EXPECT_EQ(h.text("n"), c.expected);  // a non-text counts as no text
    }
}

TEST(ScriptSystem, Sha1Digests) {
    const TextCase cases[] = {
        {"get_sha1 #r \"abc\"", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"get_sha1 #r \"\"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"get_sha1 #r \"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq\"",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"get_sha1 #r \"The quick brown fox jumps over the lazy dog\"", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    };
    expectTexts(cases, std::size(cases));

    // A non-text operand empties #r, even though #r held 1 before.
    ScriptHarness h;
    h.exec("set #r 1\nget_sha1 #r 5");
    EXPECT_TRUE(h.get("r").isEmpty());
}

TEST(ScriptSystem, Sha1OfAMillionBytes) {
    ScriptHarness h;
    // The text is built in C++, and the input spans many 64-byte SHA-1 blocks, so state carried
    // from block to block is exercised.
    h.set("t", Value::makeText(atoms().intern(std::string(1000000, 'a'))));
    h.exec("get_sha1 #r #t");
    EXPECT_EQ(h.text("r"), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(ScriptSystem, UrlEncode) {
    // Letters, digits, '-', '_' and '.' pass through. A space becomes %20, and '~' and '/' are
    // escaped as well. A two-byte UTF-8 character is escaped byte by byte.
    const TextCase cases[] = {
        {"url_encode #r \"a b&c-_.~/\"", "a%20b%26c-_.%7E%2F"},
        {"url_encode #r \"AZaz09\"", "AZaz09"},
        {"url_encode #r \"\xC3\xA9\"", "%C3%A9"},
        {"set #r 1\nurl_encode #r 5", ""},
    };
    expectTexts(cases, std::size(cases));
    // Unlike get_sha1, a non-text operand gives an empty text rather than an empty value.
    ScriptHarness h;
    h.exec("url_encode #r 5");
    EXPECT_TRUE(h.get("r").isText());
}

TEST(ScriptSystem, GameProperties) {
    ScriptHarness h;
    int saves = 0;
    // Counts the calls to the host's save hook, one for each property write that was accepted.
    h.rt.host.saveGameProperties = [&saves](ScriptRuntime&) { ++saves; };
    // The value of "odd" is a function reference, and the key of the fourth write is a number; the
    // checks below show what becomes of each.
    h.exec("set_game_property \"score\" 10\nset_game_property \"name\" \"ann\"\nset_game_property \"odd\" &set\n"
           "set_game_property 5 1\n"
           "get_game_property \"score\" #score\nget_game_property \"name\" #name\nget_game_property \"odd\" #odd\n"
           "set #missing 3\nget_game_property \"missing\" #missing");
    EXPECT_EQ(h.number("score"), 10);
    EXPECT_EQ(h.text("name"), "ann");
    // A function value is stored as the number 0.
    EXPECT_TRUE(h.get("odd").isNumber());
    EXPECT_EQ(h.number("odd"), 0);
    // Reading a missing key empties the target, although it held 3 before.
    EXPECT_TRUE(h.get("missing").isEmpty());
    // Three saves for the three text keys; the write with key 5 neither saves nor adds a property.
    EXPECT_EQ(saves, 3);
    // Writing a text over a number replaces the value under the same key, so there are still three
    // properties.
    h.exec("set_game_property \"score\" \"high\"\nget_game_property \"score\" #score");
    EXPECT_EQ(h.text("score"), "high");
    EXPECT_EQ(h.rt.library.gameProperties.size(), 3u);
}

TEST(ScriptSystem, AlertsAreQueued) {
    ScriptHarness h;
    h.load("fun on_ok {\n set #ok 1\n}\n");
    // Buttons come as text/callback pairs. The callback 5 is not a function, so the Later button
    // has an empty callback. The second alert's lone "odd" has no partner and adds no button.
    // Alerts are numbered from 1 in the order they are shown.
    h.exec("show_alert \"Title\" \"Message\" \"OK\" &on_ok \"Later\" 5\nshow_alert \"T2\" \"M2\" \"odd\"");
    ASSERT_EQ(h.rt.library.alerts.size(), 2u);
    const ScriptAlert& a = h.rt.library.alerts[0];
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(a.title, "Title");
    EXPECT_EQ(a.message, "Message");
    ASSERT_EQ(a.buttons.size(), 2u);
    EXPECT_EQ(a.buttons[0].text, "OK");
    EXPECT_EQ(a.buttons[0].callback.kind(), static_cast<uint32_t>(KindFunction));
    EXPECT_EQ(a.buttons[1].text, "Later");
    EXPECT_TRUE(a.buttons[1].callback.isEmpty());
    EXPECT_EQ(h.rt.library.alerts[1].number, 2);
    EXPECT_TRUE(h.rt.library.alerts[1].buttons.empty());
}

TEST(ScriptSystem, AlertsNeedATitleAndAMessage) {
    // The title and the message must both be texts; if either is missing or is not a text, an
    // error is reported and no alert is queued.
    for (const char* statement : {"show_alert 1 \"m\"", "show_alert \"t\" 2", "show_alert \"t\"", "show_alert"}) {
        ScriptHarness h;
        h.exec(statement);
        EXPECT_EQ(h.errors("unable to construct alert info"), 1) << statement;
        EXPECT_TRUE(h.rt.library.alerts.empty());
    }
}

TEST(ScriptSystem, StatisticsCounters) {
    ScriptHarness h;
    h.exec("log_event 4\nlog_event 6\nlog_event 5\nlog_event 3\nlog_event 15\nlog_event 15\nlog_event \"x\"\n"
           "get_flurry_log_count 4 #c4\nget_flurry_log_count 6 #c6\nget_flurry_log_count 5 #c5\n"
           "get_flurry_log_count 15 #c15\nget_flurry_log_count 3 #c3\nget_flurry_log_count 7 #c7\n"
           "get_flurry_log_count 4.4 #c44");
    // The expected counts fix how each event number is counted; the fractional query 4.4 reads the
    // same counter as 4.
    const std::pair<const char*, double> expected[] = {{"c4", 2}, {"c6", 2}, {"c5", 1}, {"c15", 2},
                                                       {"c3", 0}, {"c7", 0}, {"c44", 2}};
    for (const auto& [name, count] : expected) EXPECT_EQ(h.number(name), count) << name;
}

TEST(ScriptSystem, DeviceAndPlatformAnswers) {
    const TextCase texts[] = {
        {"get_bundle_version #r", "0"},
        {"get_device_name #r", "WIN"},
        {"get_platform_store_name #r", "WIN"},
    };
    expectTexts(texts, std::size(texts));

    // Each command overwrites the earlier 5 with the number 0 when the host gives no device data
    // and reports no connection.
    const char* zeros[] = {"set #r 5\nget_device_roll #r", "set #r 5\nget_device_pitch #r",
                           "set #r 5\nget_device_yaw #r", "set #r 5\ncheck_connection #r"};
    for (const char* statements : zeros) {
        ScriptHarness h;
        h.exec(statements);
        EXPECT_TRUE(h.get("r").isNumber()) << statements;
        EXPECT_EQ(h.number("r"), 0) << statements;
    }

    ScriptHarness h;
    // check_connection asks the host, so replacing hasConnection turns the answer into 1.
    h.rt.host.hasConnection = [] { return true; };
    h.exec("check_connection #r");
    EXPECT_EQ(h.number("r"), 1);
}

TEST(ScriptSystem, PublisherGettersGiveEmpty) {
    for (const char* getter : {"zor_get_show_splash_button", "zor_get_zor_udid", "zor_get_game_center_id",
                               "zor_get_play_session_id", "rave_get_unique_id", "rave_get_username",
                               "rave_get_facebook_id", "rave_is_facebook_connected", "rave_get_picture",
                               "rave_get_is_guest", "rave_get_friend_display_name"}) {
        ScriptHarness h;
        // #r is set to 5 first, so an empty result proves that the getter cleared the operand
        // rather than leaving it alone.
        h.exec(std::string("set #r 5\n") + getter + " #r");
        EXPECT_TRUE(h.get("r").isEmpty()) << getter;
    }
}

TEST(ScriptSystem, ServicesWithoutEffectLeaveOperandsAlone) {
    for (const char* command : {"get_saved_photo_status", "get_portrait_orientation", "get_landscape_orientation",
                                "set_portrait_orientation", "text_to_speech", "set_local_notification",
                                "abort_local_notification", "show_indicator", "zor_show_ads", "zor_open_forums",
                                "zor_did_significant_event", "log_game_event", "rave_send_gift",
                                "chartboost_show_ads", "chartboost_track_level"}) {
        ScriptHarness h;
        // The trailing set shows that execution goes on past each command, and the zero count of
        // "Script" lines shows that none of them reports anything.
        h.exec(std::string("set #r 5\n") + command + " #r\nset #after 1");
        EXPECT_EQ(h.number("r"), 5) << command;
        EXPECT_EQ(h.number("after"), 1) << command;
        EXPECT_EQ(h.log.count("Script"), 0) << command << "\n" << h.logText();
    }
}

TEST(ScriptSystem, OnlyWebAddressesAreOpened) {
    // Only refused addresses here: an accepted one would start a browser.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x"}) {
        ScriptHarness h;
        h.set("u", Value::makeText(atoms().intern(url)));
        // Both commands refuse each of these schemes, which gives two refusals per address.
        h.exec("open_url #u\nzor_show_browser_with_url #u");
        EXPECT_EQ(h.log.count("refused to open address"), 2) << url << "\n" << h.logText();
    }
    ScriptHarness h;
    // An empty text and a number are passed over without any refusal being logged.
    h.exec("open_url \"\"\nopen_url 5");
    EXPECT_EQ(h.log.count("refused"), 0) << h.logText();
}

TEST(ScriptSystem, SaveToCameraRollReadsTheFile) {
    ScriptHarness h;
    // The command tries to read the named file, so a missing path is logged with its name.
    h.exec("save_to_camera_roll \"data/no_such_photo.png\"");
    EXPECT_EQ(h.log.count("cannot open file data/no_such_photo.png"), 1) << h.logText();
}

}  // namespace
