/*
 * Turns platform system messages into calls to the game's root script functions.
 * handlePlatformNotification switches on the message kind and passes its code, value and texts as
 * script arguments through callRoot, or sets root variables through setGlobalNumber. Alert answers
 * go through answerAlert, which takes the stored callback for that alert. A main-menu request only
 * sets a flag in NotificationState, so the script call happens later on the tick. Kinds the switch
 * does not know return false and stay with the caller.
 */
#include "game/platform_notifications.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/font.h"
#include "platform/log.h"
#include "platform/system.h"
#include "script/names.h"
#include "script/runtime.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// One argument of a root call: a number or a text.
struct Argument {
    bool isText = false;
    double number = 0;
    // Not owned: it points at the caller's string, which must live until callRoot has built its
    // values. The helpers below are used inside a single call expression, so this holds for them.
    const std::string* text = nullptr;
};

// Does nothing without a root script object or a name. Each argument becomes a script value in
// list order, with texts interned as atoms, and the handler gets them as one vector.
void callRoot(ScriptRuntime& rt, Atom* name, std::initializer_list<Argument> arguments) {
    if (!rt.global() || !name) return;
    std::vector<Value> args;
    args.reserve(arguments.size());
    for (const Argument& a : arguments)
        args.push_back(a.isText ? Value::makeText(atoms().intern(*a.text)) : Value::makeNumber(a.number));
    callHandler(rt, rt.global(), name, args);
}

// Builders for callRoot's list; text keeps only the address of its string.
Argument number(double n) { return Argument{false, n, nullptr}; }
Argument text(const std::string& t) { return Argument{true, 0, &t}; }

// Writes only when the variable resolves to a slot; otherwise the number is dropped silently.
void setGlobalNumber(ScriptRuntime& rt, Atom* name, double n) {
    if (!rt.global()) return;
    VariableRef ref = rt.resolve(rt.global(), PrefixVariable, name, true);
    if (ref.variable && ref.variable->slot) *ref.variable->slot = Value::makeNumber(n);
}

// takeAlertAnswer yields the callback stored for this alert number and button. A false result,
// such as a repeated or unknown answer, only logs a warning.
void answerAlert(ScriptRuntime& rt, int number, int button) {
    Value callback;
    if (!takeAlertAnswer(rt, number, button, callback)) {
        report(LogWarning, "Engine", "an answer came for alert %d, which is not waiting", number);
        return;
    }
    // A signal is emitted, anything else is called.
    callScript(rt, ScriptCallContext{.scriptObject = rt.global()}, callback);
}

}  // namespace

void callRootFunction(ScriptRuntime& rt, Atom* name) { callHandler(rt, rt.global(), name); }

// True for every kind handled here, including kinds consumed with no action.
bool handlePlatformNotification(ScriptRuntime& rt, NotificationState& state, const CharacterTable* characters,
                                SystemMessage& m) {
    // The numbered cases read up to three texts, t[0] to t[2], so messages of those kinds must
    // carry that many.
    const std::string* t = m.texts;
    switch (m.kind) {
        case NotifyCharacter:
            // Keys of the key table come as minus their index and always pass.
            if (m.code >= 0 && characters && !characters->isAllowed(static_cast<uint32_t>(m.code))) return true;
            callRoot(rt, nm::on_char_event, {number(m.code)});
            return true;
        case NotifyScroll:
            // The wheel delta is the low 16 bits read as signed, so a code of 0xFFFF reaches
            // on_scroll as -1.
            callRoot(rt, nm::on_scroll, {number(static_cast<int16_t>(m.code))});
            return true;
        case NotifyOrientation:
            setGlobalNumber(rt, nm::ACTUAL_ORIENTATION, m.code);
            // ACTUAL_ORIENTATION always follows the device. ORIENTATION follows it only when the
            // message's value is non-zero.
            if (m.value != 0) setGlobalNumber(rt, nm::ORIENTATION, m.code);
            callRoot(rt, nm::on_orientation_changed, {});
            return true;
        case NotifyShaken: callRoot(rt, nm::on_device_shaked, {}); return true;
        case NotifyAlertAnswered: answerAlert(rt, m.code, m.value); return true;
        case NotifyPhotoSaved: callRootFunction(rt, nm::saved_photo_status); return true;
        case NotifyPlatformNotice1:
        // Consumed with no script call.
        case NotifyPlatformNotice2: return true;
        // Deferred: only the flag is set here, and no script runs now.
        case NotifyMainMenu: state.mainMenuRequested = true; return true;
        case NotifyLibraries: callRootFunction(rt, nm::libs_status_updated); return true;
        // Kinds from 25 upward are not named in NotificationKind and are matched by number. Each
        // calls one rave_* root handler.
        case 25: callRoot(rt, nm::rave_on_login_completed, {number(m.code)}); return true;
        case 26: callRoot(rt, nm::rave_on_logout_completed, {}); return true;
        case 27: callRoot(rt, nm::rave_on_friends_loaded, {text(t[0])}); return true;
        // The gift kinds pass two texts followed by the code.
        case 28: callRoot(rt, nm::rave_on_send_gift, {text(t[0]), text(t[1]), number(m.code)}); return true;
        case 30: callRoot(rt, nm::rave_on_request_gift, {text(t[0]), text(t[1]), number(m.code)}); return true;
        case 31: callRoot(rt, nm::rave_on_grant_gift_request, {text(t[0]), text(t[1]), number(m.code)}); return true;
        case 32: callRoot(rt, nm::rave_on_accept_gift, {text(t[0]), text(t[1]), number(m.code)}); return true;
        case 36: callRoot(rt, nm::rave_on_ignore_gift_request, {text(t[0]), text(t[1]), number(m.code)}); return true;
        case 37: callRoot(rt, nm::rave_on_reject_gift, {text(t[0]), text(t[1]), number(m.code)}); return true;
        // These two pass a single text and the code.
        case 29: callRoot(rt, nm::rave_on_get_gift_requests, {text(t[0]), number(m.code)}); return true;
        case 33: callRoot(rt, nm::rave_on_get_gifts, {text(t[0]), number(m.code)}); return true;
        // Three texts and no number.
        case 38: callRoot(rt, nm::rave_on_profile_update, {text(t[0]), text(t[1]), text(t[2])}); return true;
        default: return false;
    }
}

}  // namespace mengine
