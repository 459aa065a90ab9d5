// Time, hashing, addresses, game properties, alerts, statistics and the
// device, publisher and social services a desktop build answers for itself.
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/numbers.h"
#include "core/files/resource.h"
#include "platform/log.h"
#include "platform/system.h"
#include "script/commands.h"

namespace mengine {

namespace {

// Interns the text, so each result refers to a shared atom rather than owning a string.
Value textValue(std::string_view text) { return Value::makeText(atoms().intern(text)); }

// Body of the natives that have no effect on this platform: it writes no argument and returns 0.
uint32_t nothing(ScriptRuntime&, Value*, int) { return 0; }

// Getters of services this platform does not have: the result is empty.
uint32_t emptyFirst(ScriptRuntime&, Value* args, int given) {
    if (given < 1) return 0;
    args[0] = Value();
    return 1;
}

// Roll, pitch and yaw all read 0. The value goes in args[0], which is why the function returns 1.
uint32_t zeroFirst(ScriptRuntime&, Value* args, int) {
    args[0] = Value::makeNumber(0);
    return 1;
}

// The device name and the store name both read as the fixed text "WIN".
uint32_t winFirst(ScriptRuntime&, Value* args, int) {
    args[0] = textValue("WIN");
    return 1;
}

// --- time ---

struct TimeFields {
    // The fields run in calendar order from year down to second, within the ranges that
    // readTimeText and cmdGetLocalTime clamp to.
    int year, month, day, hour, minute, second;
};

// Compares before narrowing, so a long outside the int range still lands on lo or hi.
int clampInt(long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : static_cast<int>(v); }

// Up to six ':'-separated numbers read from the end (seconds last); missing
// fields count as 0 and every field is clamped to its range.
TimeFields readTimeText(std::string_view text) {
    // Splits at every ':'. A text with no colon gives one part, and "::" gives empty parts that
    // read as 0.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    long f[6] = {};
    int field = 5;
    // Walks the parts from the last, filling fields from seconds upward, and ignores any parts
    // beyond six at the front. For "12:30" this gives minute 12 and second 30. Year, month, day
    // and hour read 0 and are clamped to 1900, 1, 1 and 0.
    for (size_t i = parts.size(); i-- > 0 && field >= 0; --field) {
        std::string_view part = parts[i];
        bool negative = !part.empty() && part[0] == '-';
        // Only leading digits count, so "7x" reads 7. Once n reaches 100000000 further digits are
        // dropped, which keeps n from overflowing before the clamp.
        long n = 0;
        for (size_t k = negative ? 1 : 0; k < part.size() && part[k] >= '0' && part[k] <= '9'; ++k)
            if (n < 100000000) n = n * 10 + (part[k] - '0');
        f[field] = negative ? -n : n;
    }
    return {clampInt(f[0], 1900, 2999), clampInt(f[1], 1, 12), clampInt(f[2], 1, 31),
            clampInt(f[3], 0, 23),      clampInt(f[4], 0, 59), clampInt(f[5], 0, 59)};
}

// The text is local wall-clock time: tm_isdst = -1 lets the C library decide
// whether summer time applies, so a summer time is never shifted by an hour.
std::string normalisedLocalTime(const TimeFields& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    // mktime normalises the fields in place, so day 31 of month 2 rolls over into month 3, and the
    // normalised fields are what get printed.
    std::mktime(&tm);
    char out[64];
    // Prints year:month:day:hour:minute:second with zero padding, then "+1" when summer time
    // applies to that moment and "+0" otherwise.
    std::snprintf(out, sizeof out, "%.4d:%.2d:%.2d:%.2d:%.2d:%.2d+%.1d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_isdst > 0 ? 1 : 0);
    return out;
}

uint32_t cmdGetLocalTime(ScriptRuntime& rt, Value* args, int given) {
    TimeFields t;
    // A text second argument is parsed and normalised in place of the clock.
    if (given > 1 && args[1].isText()) {
        t = readTimeText(args[1].atom->view());
    } else {
        // The host's clock is used when one is installed; otherwise the system clock is read.
        std::time_t now = rt.host.currentTime ? static_cast<std::time_t>(rt.host.currentTime()) : std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        t = {clampInt(tm.tm_year + 1900L, 1900, 2999), clampInt(tm.tm_mon + 1L, 1, 12), clampInt(tm.tm_mday, 1, 31),
             clampInt(tm.tm_hour, 0, 23), clampInt(tm.tm_min, 0, 59), clampInt(tm.tm_sec, 0, 59)};
    }
    args[0] = textValue(normalisedLocalTime(t));
    return 1;
}

// --- hashing ---

uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::string sha1Hex(std::string_view data) {
    // The standard SHA-1 initial state. The result is 40 lowercase hex digits.
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string message(data);
    uint64_t bitLength = static_cast<uint64_t>(data.size()) * 8;
    // Padding is one 0x80 byte, then zeros up to 56 bytes mod 64, then the bit length as eight
    // big-endian bytes. An empty text makes one 64-byte block; 55 bytes still fit in one block,
    // while 56 bytes need two.
    message += '\x80';
    while (message.size() % 64 != 56) message += '\0';
    for (int i = 7; i >= 0; --i) message += static_cast<char>((bitLength >> (8 * i)) & 0xFF);
    for (size_t block = 0; block < message.size(); block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + 4 * i);
            // Message words are read big-endian.
            w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t next = rotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = next;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    char out[41];
    // Each snprintf writes eight digits and a terminator, and the next call overwrites that
    // terminator. The last terminator lands in out[40], outside the 40 characters returned.
    for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", h[i]);
    return std::string(out, 40);
}

uint32_t cmdGetSha1(ScriptRuntime&, Value* args, int) {
    // A non-text argument gives an empty result rather than a hash.
    args[0] = args[1].isText() ? textValue(sha1Hex(args[1].atom->view())) : Value();
    return 1;
}

// --- addresses ---

uint32_t cmdUrlEncode(ScriptRuntime&, Value* args, int) {
    // Letters, digits, '-', '_' and '.' are copied as they are. Every other byte, including each
    // byte of a multi-byte character, becomes '%' plus two uppercase hex digits, so a space
    // becomes "%20". A non-text argument yields a text of length zero.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (args[1].isText()) {
        for (unsigned char c : args[1].atom->view()) {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.';
            if (plain) {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    }
    args[0] = textValue(out);
    return 1;
}

// Serves both open_url and the browser native. A text of length zero is ignored, and nothing is
// returned.
uint32_t cmdOpenUrl(ScriptRuntime&, Value* args, int) {
    if (args[0].isText() && args[0].atom->length > 0) openAddress(std::string(args[0].atom->view()));
    return 0;
}

// --- game properties ---

uint32_t cmdGetGameProperty(ScriptRuntime& rt, Value* args, int) {
    // The result goes in args[1] and is cleared first, so an unknown name or a non-text key reads
    // as empty. The return of 2 matches the other commands here that write args[1].
    args[1] = Value();
    if (args[0].isText()) {
        auto it = rt.library.gameProperties.find(std::string(args[0].atom->view()));
        if (it != rt.library.gameProperties.end())
            args[1] = it->second.isText ? textValue(it->second.text) : Value::makeNumber(it->second.number);
    }
    return 2;
}

// A property is created on first set, and both forms are stored: the text form only for text
// values, the number form as numberOr0 of the value. When the host installs a saver, it is called
// after every set.
uint32_t cmdSetGameProperty(ScriptRuntime& rt, Value* args, int) {
    if (!args[0].isText()) return 0;
    GameProperty& p = rt.library.gameProperties[std::string(args[0].atom->view())];
    p.isText = args[1].isText();
    p.text = p.isText ? std::string(args[1].atom->view()) : std::string();
    p.number = numberOr0(args[1]);
    if (rt.host.saveGameProperties) rt.host.saveGameProperties(rt);
    return 0;
}

// --- alerts ---

bool isObjectValue(const Value& v) { return !v.isEmpty() && !v.isNumber() && !v.isText(); }

// Arguments after the title and message come in text and callback pairs. With given 7, (7 - 2) / 2
// gives two buttons and the odd trailing argument is dropped. A pair member of the wrong kind
// leaves that part of the button at its default.
uint32_t cmdShowAlert(ScriptRuntime& rt, Value* args, int given) {
    if (given < 2 || !args[0].isText() || !args[1].isText()) {
        report(LogError, "Script", "unable to construct alert info");
        return 0;
    }
    ScriptAlert alert;
    // Pre-increment, so the first alert is numbered 1.
    alert.number = ++rt.library.alertCounter;
    alert.title = args[0].atom->view();
    alert.message = args[1].atom->view();
    int buttons = (given - 2) / 2;
    for (int i = 0; i < buttons; ++i) {
        ScriptAlert::Button& b = alert.buttons.emplace_back();
        const Value& text = args[2 + 2 * i];
        const Value& callback = args[3 + 2 * i];
        if (text.isText()) b.text = text.atom->view();
        // Only object values (not empty, number or text) are kept as callbacks, copied with
        // copyValue.
        if (isObjectValue(callback)) b.callback = copyValue(callback);
    }
    // The alert is queued in the library; this command shows nothing itself.
    rt.library.alerts.push_back(std::move(alert));
    return 0;
}

// --- statistics ---

int statisticsCounter(const Value& n) {
    if (!n.isNumber()) return -1;
    // The number is rounded first. 4 and 6 share one counter, and any other number or a non-number
    // gives -1.
    switch (roundToInt(n.number)) {
        case 4:
        case 6: return StatisticsEvent4And6;
        case 5: return StatisticsEvent5;
        case 7: return StatisticsEvent7;
        case 8: return StatisticsEvent8;
        case 9: return StatisticsEvent9;
        case 15: return StatisticsEvent15;
        default: return -1;
    }
}

// An event number that has no counter is ignored.
uint32_t cmdLogEvent(ScriptRuntime& rt, Value* args, int) {
    int counter = statisticsCounter(args[0]);
    if (counter >= 0) ++rt.library.statistics[counter];
    return 0;
}

uint32_t cmdGetFlurryLogCount(ScriptRuntime& rt, Value* args, int) {
    int counter = statisticsCounter(args[0]);
    // Reads 0 for an event number that has no counter.
    args[1] = Value::makeNumber(counter >= 0 ? static_cast<double>(rt.library.statistics[counter]) : 0.0);
    return 2;
}

// --- device ---

uint32_t cmdCheckConnection(ScriptRuntime& rt, Value* args, int) {
    // Without a host hook the answer is 0, meaning no connection.
    args[0] = Value::makeNumber(rt.host.hasConnection && rt.host.hasConnection() ? 1 : 0);
    return 1;
}

uint32_t cmdGetBundleVersion(ScriptRuntime&, Value* args, int) {
    // The bundle version is always the text "0".
    args[0] = textValue("0");
    return 1;
}

// The file is read (so a missing one is reported) and nothing is kept.
uint32_t cmdSaveToCameraRoll(ScriptRuntime&, Value* args, int) {
    if (!args[0].isText()) return 0;
    std::string path(args[0].atom->view());
    std::vector<uint8_t> bytes;
    if (!resources().readBytes(path, bytes))
        report(LogWarning, "Script", "save_to_camera_roll: cannot open file %s", path.c_str());
    return 0;
}

// Opcodes and declared counts for the two commands this file implements itself.
const CommandSpec kCommands[] = {
    {119, "get_local_time", cmdGetLocalTime, 2, 0},
    {120, "get_sha1", cmdGetSha1, 2, 0},
};

// Natives are registered by name only. Those bound to nothing, emptyFirst or zeroFirst answer with
// no effect, an empty result or 0.
const NativeSpec kNatives[] = {
    {"show_indicator", nothing, 2},
    {"hide_indicator", nothing, 0},
    {"save_to_camera_roll", cmdSaveToCameraRoll, 1},
    {"get_saved_photo_status", nothing, 1},
    {"check_connection", cmdCheckConnection, 1},
    {"get_bundle_version", cmdGetBundleVersion, 1},
    {"set_portrait_orientation", nothing, 1},
    {"get_portrait_orientation", nothing, 1},
    {"set_landscape_orientation", nothing, 1},
    {"get_landscape_orientation", nothing, 1},
    {"get_device_roll", zeroFirst, 1},
    {"get_device_pitch", zeroFirst, 1},
    {"get_device_yaw", zeroFirst, 1},
    {"get_device_name", winFirst, 1},
    {"get_platform_store_name", winFirst, 1},
    {"display_memory_usage", nothing, 0},
    {"get_flurry_log_count", cmdGetFlurryLogCount, 2},
    {"show_alert", cmdShowAlert, 8},
    {"text_to_speech", nothing, 4},
    {"set_local_notification", nothing, 2},
    {"abort_local_notification", nothing, 1},
    {"get_game_property", cmdGetGameProperty, 2},
    {"set_game_property", cmdSetGameProperty, 2},
    {"open_url", cmdOpenUrl, 1},
    {"url_encode", cmdUrlEncode, 2},
    {"zor_show_privacy", nothing, 0},
    {"zor_show_support", nothing, 0},
    {"zor_show_terms", nothing, 0},
    {"zor_show_ads", nothing, 1},
    {"zor_hide_ads", nothing, 0},
    {"zor_show_newsletter", nothing, 0},
    {"zor_set_splash_image", nothing, 1},
    {"zor_set_splash_image_h", nothing, 1},
    {"zor_did_significant_event", nothing, 1},
    {"zor_give_feedback", nothing, 0},
    {"zor_show_strategy_guide", nothing, 2},
    {"zor_open_forums", nothing, 1},
    {"zor_log_game_placement", nothing, 1},
    {"zor_register_push_notifications", nothing, 0},
    {"log_game_event", nothing, 17},
    {"zor_get_show_splash_button", emptyFirst, 1},
    {"zor_get_zor_udid", emptyFirst, 1},
    {"zor_get_game_center_id", emptyFirst, 1},
    {"zor_get_play_session_id", emptyFirst, 1},
    {"zor_show_browser_with_url", cmdOpenUrl, 1},
    {"log_event", cmdLogEvent, 2},
    {"rave_get_unique_id", emptyFirst, 1},
    {"rave_get_username", emptyFirst, 1},
    {"rave_get_facebook_id", emptyFirst, 1},
    {"rave_is_facebook_connected", emptyFirst, 1},
    {"rave_get_picture", emptyFirst, 1},
    {"rave_get_is_guest", emptyFirst, 1},
    {"rave_get_friend_display_name", emptyFirst, 2},
    {"rave_show_account_scene", nothing, 0},
    {"rave_show_friends_scene", nothing, 0},
    {"rave_show_login_scene", nothing, 0},
    {"rave_show_signup_scene", nothing, 0},
    {"rave_show_facebook_login", nothing, 0},
    {"rave_logout", nothing, 0},
    {"rave_get_friends", nothing, 0},
    {"rave_get_gift_requests", nothing, 0},
    {"rave_get_gifts", nothing, 0},
    {"rave_send_gift", nothing, 4},
    {"rave_accept_gift", nothing, 2},
    {"rave_request_gift", nothing, 2},
    {"rave_grant_gift_request", nothing, 1},
    {"rave_ignore_gift_request", nothing, 1},
    {"rave_reject_gift", nothing, 1},
    {"chartboost_show_ads", nothing, 1},
    {"chartboost_show_more_apps", nothing, 1},
    {"chartboost_show_reward_video", nothing, 1},
    {"chartboost_track_level", nothing, 4},
};

}  // namespace

// Built directly from both tables, so one group carries the commands and the natives together.
const CommandGroup kSystemCommands{kCommands, std::size(kCommands), kNatives, std::size(kNatives)};

}  // namespace mengine
