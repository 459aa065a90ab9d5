// System messages that reach the game's scripts once the engine has
// started: typed characters and keys, the wheel, device and platform
// notices, answered alerts and the social service's results.
#pragma once

namespace mengine {

class ScriptRuntime;
struct Atom;
struct SystemMessage;
struct CharacterTable;

enum NotificationKind : int {
    NotifyCharacter = 1,
    NotifyScroll = 2,
    NotifyOrientation = 6,
    NotifyShaken = 7,
    NotifyAlertAnswered = 8,
    NotifyPhotoSaved = 9,
    NotifyPlatformNotice1 = 10,
    NotifyPlatformNotice2 = 11,
    NotifyMainMenu = 14,
    NotifyLibraries = 15,
};

struct NotificationState {
    // Set by a main-menu request; the tick calls goto_main_menu when the
    // game is neither paused nor waiting.
    bool mainMenuRequested = false;
};

// Handles one message; false when the kind is not one of the game's (the
// message is then not consumed). characters filters typed characters
// (nullptr lets every character through).
bool handlePlatformNotification(ScriptRuntime& rt, NotificationState& state, const CharacterTable* characters,
                                SystemMessage& message);

// The root function of that name with no arguments, when a script defines it.
void callRootFunction(ScriptRuntime& rt, Atom* name);

}  // namespace mengine
