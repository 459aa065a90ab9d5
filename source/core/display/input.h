// Keyboard, mouse and the pointer position as the engine reads them each
// frame.
#pragma once

#include <cstdint>

#include "core/display/viewport.h"

union SDL_Event;
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

namespace mengine {

constexpr int kKeyCount = 256;
constexpr int kKeyTableSize = 102;  // engine key indexes 1..102
constexpr int kButtonCount = 8;
enum MouseButton { ButtonLeft = 0, ButtonRight = 1, ButtonMiddle = 2 };

// Engine key index (1..102) of an SDL scancode, 0 when the key is not used.
int keyIndexOfScancode(int scancode);
// SDL scancode of an engine key index, 0 when out of range.
int scancodeOfKeyIndex(int index);

struct Input {
    int pointerX = -100000;  // game units; outside until something moves it
    int pointerY = -100000;
    uint8_t keys[kKeyCount] = {};
    uint8_t buttons[kButtonCount] = {};
    // Presses and releases seen since the engine last read the state, so a
    // press and release inside one frame are both noticed.
    uint8_t keyDownSeen[kKeyCount] = {};
    uint8_t keyUpSeen[kKeyCount] = {};
    uint8_t buttonDownSeen[kButtonCount] = {};
    uint8_t buttonUpSeen[kButtonCount] = {};
    bool cursorHidden = false;
    SDL_Joystick* joystick = nullptr;  // the accelerometer, where there is one
};

// Window coordinates of input events to game units.
struct PointerMapping {
    Viewport viewport;
    float pixelRatioX = 1.0f;  // output pixels per window coordinate
    float pixelRatioY = 1.0f;
};

// Clears the state and opens the accelerometer joystick when there is one.
void inputCreate(Input& input);
void inputDestroy(Input& input);

// Presses and releases given directly (replayed input, tests).
void inputSetKey(Input& input, int keyIndex, bool down);
void inputSetButton(Input& input, int button, bool down);
void inputSetPointer(Input& input, float windowX, float windowY, const PointerMapping& mapping);

// The messages input posts for the game logic. A key of the key table posts
// minus its index at once; typed text and the wheel only once the engine has
// started.
void inputPostKeyCharacter(int keyIndex);
void inputPostText(const char* utf8, bool engineStarted);
void inputPostWheel(int steps, bool engineStarted);

// The first UTF-16 code unit of a UTF-8 text (the high surrogate for
// characters beyond the basic plane); -1 for empty or malformed text.
int firstUtf16CodeUnit(const char* utf8);

// Applies one SDL event to the input state and posts its messages.
void inputHandleEvent(Input& input, const SDL_Event& event, const PointerMapping& mapping, bool engineStarted);

}  // namespace mengine
