// System messages reaching the scripts: characters through the character
// table, the wheel as a signed amount, answered alerts and their callbacks,
// the social notices with their arguments, and kinds that are not ours.
#include <gtest/gtest.h>

#include "core/text/font.h"
#include "game/platform_notifications.h"
#include "platform/system.h"
#include "script/script_harness.h"

using namespace mengine;
using script_test::ScriptHarness;

namespace {

// Fills in kind, code and value only, and leaves the texts at their defaults.
SystemMessage message(int kind, int code = 0, int value = 0) {
    SystemMessage m;
    m.kind = kind;
    m.code = code;
    m.value = value;
    return m;
}

TEST(PlatformNotifications, CharactersPassTheTableKeysAlways) {
    ScriptHarness h;
    h.load("fun on_char_event %c {\n set_str #typed #typed \" \" %c\n}\ninit {\n set #typed \"\"\n}\n");
    CharacterTable characters;
    // Only 'a' is marked allowed in the character table.
    characters.allowed['a'] = 1;
    NotificationState state;
    for (int code : {int{'a'}, int{'b'}, -3}) {
        SystemMessage m = message(NotifyCharacter, code);
        EXPECT_TRUE(handlePlatformNotification(h.rt, state, &characters, m));
    }
    // 'a' (97) reaches on_char_event and 'b' (98) is dropped, while the negative code -3 passes as
    // well. Every call still reports the message as handled, and no script error is logged.
    EXPECT_EQ(h.text("typed"), " 97 -3");
    EXPECT_EQ(h.log.all().find("[Script]"), std::string::npos) << h.logText();
}

TEST(PlatformNotifications, WheelAmountsAreSigned16Bit) {
    ScriptHarness h;
    h.load("fun on_scroll %n {\n set #wheel %n\n}\n");
    NotificationState state;
    // 0xFFFE read as a signed 16-bit amount is -2.
    SystemMessage m = message(NotifyScroll, 0xFFFE);
    handlePlatformNotification(h.rt, state, nullptr, m);
    EXPECT_EQ(h.number("wheel"), -2);
}

TEST(PlatformNotifications, AnAnsweredAlertRunsItsButtonOnceAndLeavesTheQueue) {
    ScriptHarness h;
    h.load("fun yes {\n add #yes 1\n}\non !no_signal {\n add #no 1\n}\n"
           "init {\n set #yes 0\n set #no 0\n show_alert \"Quit?\" \"Really?\" \"Yes\" &yes \"No\" !no_signal\n"
           " show_alert \"Two\" \"Second\" \"Ok\" &yes\n}\n");
    ASSERT_EQ(h.rt.library.alerts.size(), 2u);
    NotificationState state;
    // Value 1 picks the alert's second button, so buttons count from 0. That button is bound to
    // !no_signal, not to the yes function.
    SystemMessage no = message(NotifyAlertAnswered, h.rt.library.alerts[0].number, 1);
    handlePlatformNotification(h.rt, state, nullptr, no);
    EXPECT_EQ(h.number("no"), 1);
    EXPECT_EQ(h.number("yes"), 0);
    // Answering removes that alert from the queue, leaving the second one.
    ASSERT_EQ(h.rt.library.alerts.size(), 1u);
    // The same answer again finds no alert; a button past the end runs nothing.
    handlePlatformNotification(h.rt, state, nullptr, no);
    EXPECT_TRUE(h.log.contains("not waiting")) << h.logText();
    SystemMessage past = message(NotifyAlertAnswered, h.rt.library.alerts[0].number, 5);
    // An answer with button 5 is past the end of the second alert's single button. It runs nothing
    // but still removes the alert.
    handlePlatformNotification(h.rt, state, nullptr, past);
    EXPECT_EQ(h.number("yes"), 0);
    EXPECT_TRUE(h.rt.library.alerts.empty());
}

TEST(PlatformNotifications, SocialNoticesCarryTheirArgumentsAndOtherKindsAreNotOurs) {
    ScriptHarness h;
    h.load("fun rave_on_send_gift %a %b %n {\n set_str #gift %a \"/\" %b \"/\" %n\n}\n"
           "fun rave_on_get_gifts %a %n {\n set_str #gifts %a \"/\" %n\n}\n");
    NotificationState state;
    SystemMessage gift = message(28, 3);
    gift.texts[0] = "ann";
    gift.texts[1] = "shell";
    // Kind 28 passes texts 0 and 1 and then the code to rave_on_send_gift, giving "ann/shell/3".
    EXPECT_TRUE(handlePlatformNotification(h.rt, state, nullptr, gift));
    EXPECT_EQ(h.text("gift"), "ann/shell/3");
    SystemMessage gifts = message(33, 2);
    gifts.texts[0] = "list";
    // Kind 33 passes text 0 and the code to rave_on_get_gifts.
    handlePlatformNotification(h.rt, state, nullptr, gifts);
    EXPECT_EQ(h.text("gifts"), "list/2");
    // A notice without a handler is consumed quietly; unknown kinds are not.
    SystemMessage login = message(25, 1);
    EXPECT_TRUE(handlePlatformNotification(h.rt, state, nullptr, login));
    SystemMessage menu = message(NotifyMainMenu);
    EXPECT_TRUE(handlePlatformNotification(h.rt, state, nullptr, menu));
    // The main menu notice is handled by setting a flag in the notification state.
    EXPECT_TRUE(state.mainMenuRequested);
    SystemMessage unknown = message(40);
    // Kind 40 is not recognised, so the call returns false and the message is left for other
    // handlers.
    EXPECT_FALSE(handlePlatformNotification(h.rt, state, nullptr, unknown));
}

}  // namespace
