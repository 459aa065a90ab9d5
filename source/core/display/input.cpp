/*
 * Turns SDL input events into engine state and messages. Key presses and mouse buttons set flags
 * in Input, and pointer positions are mapped from window coordinates into game units through a
 * PointerMapping. Typed text, key characters and wheel steps are posted as system messages. Keys
 * use engine indexes from 1, given by the position of their scancode in the key table. Text and
 * wheel messages are posted only once the engine has started.
 */
#include "core/display/input.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "core/base/numbers.h"
#include "core/base/utf8.h"
#include "platform/log.h"
#include "platform/system.h"

namespace mengine {
namespace {

// Engine key indexes, in order from 1.
const SDL_Scancode kKeyTable[kKeyTableSize] = {
    SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_SPACE,
    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RETURN, SDL_SCANCODE_RCTRL,
    SDL_SCANCODE_LCTRL, SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4,
    SDL_SCANCODE_F5, SDL_SCANCODE_F6, SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9,
    SDL_SCANCODE_F10, SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_TAB,
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D,
    SDL_SCANCODE_E, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_J,
    SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_M, SDL_SCANCODE_N, SDL_SCANCODE_O, SDL_SCANCODE_P,
    SDL_SCANCODE_Q, SDL_SCANCODE_R, SDL_SCANCODE_S, SDL_SCANCODE_T, SDL_SCANCODE_U, SDL_SCANCODE_V,
    SDL_SCANCODE_W, SDL_SCANCODE_X, SDL_SCANCODE_Y, SDL_SCANCODE_Z, SDL_SCANCODE_0, SDL_SCANCODE_1,
    SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7,
    SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2,
    SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
    SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9,
    // The keypad's multiply, memory-add, minus, period and divide keys (the
    // keypad's plus has its own place further on).
    SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MEMADD, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_PERIOD,
    SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_CLEAR, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT,
    SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_NUMLOCKCLEAR,
    SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_COMMA,
    SDL_SCANCODE_MINUS, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH, SDL_SCANCODE_GRAVE,
    SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_RIGHTBRACKET,
    SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_END, SDL_SCANCODE_HOME, SDL_SCANCODE_DELETE,
    SDL_SCANCODE_INSERT, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN,
};

// Window coordinates are scaled by the pixel ratio into output pixels before the viewport turns
// them into game units. The result is truncated with saturation, so NaN gives 0.
int toGameX(float windowX, const PointerMapping& m) {
    return truncateToInt(pixelToGameX(m.viewport, windowX * m.pixelRatioX));
}
int toGameY(float windowY, const PointerMapping& m) {
    return truncateToInt(pixelToGameY(m.viewport, windowY * m.pixelRatioY));
}

int buttonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return ButtonLeft;
        case SDL_BUTTON_RIGHT: return ButtonRight;
        case SDL_BUTTON_MIDDLE: return ButtonMiddle;
        // Extra mouse buttons give -1; the caller ignores them but still moves the pointer.
        default: return -1;
    }
}

}  // namespace

int keyIndexOfScancode(int scancode) {
    // Linear search. Table position i is engine key i + 1, leaving 0 to mean no key:
    // SDL_SCANCODE_LEFT gives 1 and SDL_SCANCODE_UP gives 2.
    for (int i = 0; i < kKeyTableSize; ++i)
        if (kKeyTable[i] == scancode) return i + 1;
    return 0;
}

int scancodeOfKeyIndex(int index) {
    // Out of range gives 0, which is SDL_SCANCODE_UNKNOWN.
    if (index < 1 || index > kKeyTableSize) return 0;
    return kKeyTable[index - 1];
}

void inputSetKey(Input& input, int keyIndex, bool down) {
    // Index 0 means no key, so it is refused along with anything from kKeyCount on.
    if (keyIndex < 1 || keyIndex >= kKeyCount) return;
    input.keys[keyIndex] = down ? 1 : 0;
    (down ? input.keyDownSeen : input.keyUpSeen)[keyIndex] = 1;
}

void inputSetButton(Input& input, int button, bool down) {
    if (button < 0 || button >= kButtonCount) return;
    input.buttons[button] = down ? 1 : 0;
    (down ? input.buttonDownSeen : input.buttonUpSeen)[button] = 1;
}

void inputCreate(Input& input) {
    // Resets every field to its default before any device is opened.
    input = Input();
    // Set before the joystick count is read and the first joystick opened, so an accelerometer can
    // be listed as a joystick; failing to open one is only reported at info level.
    SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "1");
    input.joystick = SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : nullptr;
    if (!input.joystick) report(LogInfo, "Input", "no accelerometer device found! SDL Error: %s", SDL_GetError());
}

void inputDestroy(Input& input) {
    if (input.joystick) SDL_JoystickClose(input.joystick);
    input.joystick = nullptr;
}

void inputSetPointer(Input& input, float windowX, float windowY, const PointerMapping& mapping) {
    input.pointerX = toGameX(windowX, mapping);
    input.pointerY = toGameY(windowY, mapping);
}

void inputPostKeyCharacter(int keyIndex) {
    if (keyIndex < 1 || keyIndex > kKeyTableSize) return;
    SystemMessage message;
    message.kind = MessageCharacter;
    // Key characters carry the negated key index (-5 for Space), while text characters carry code
    // units of 0 or more, so the handler can tell them apart.
    message.code = -keyIndex;
    systemServices().postMessage(std::move(message));
}

void inputPostText(const char* utf8, bool engineStarted) {
    if (!engineStarted) return;
    // Only the first character of the text is posted; a negative result means nothing usable was
    // found.
    int code = firstUtf16CodeUnit(utf8);
    if (code < 0) return;
    SystemMessage message;
    message.kind = MessageCharacter;
    message.code = code;
    systemServices().postMessage(std::move(message));
}

void inputPostWheel(int steps, bool engineStarted) {
    if (!engineStarted || steps == 0) return;
    SystemMessage message;
    message.kind = MessageScroll;
    // The handler takes a signed 16-bit amount.
    message.code = static_cast<int>(std::clamp<int64_t>(int64_t{steps} * 32, INT16_MIN, INT16_MAX));
    systemServices().postMessage(std::move(message));
}

int firstUtf16CodeUnit(const char* utf8) {
    // Null or empty text gives -1, as does any sequence the strict check rejects.
    if (!utf8 || utf8[0] == 0) return -1;
    // Strict: anything but the shortest form of a Unicode scalar is dropped.
    const Utf8Decoded decoded = decodeUtf8(utf8);
    if (!isStrictUtf8(decoded)) return -1;
    const uint32_t cp = decoded.code;
    // Outside the basic plane only the high surrogate is returned: U+1F600 gives 0xD83D, from
    // (0x1F600 - 0x10000) >> 10 = 0x3D.
    if (cp >= 0x10000) return static_cast<int>(0xD800 + ((cp - 0x10000) >> 10));
    return static_cast<int>(cp);
}

void inputHandleEvent(Input& input, const SDL_Event& event, const PointerMapping& mapping, bool engineStarted) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int index = keyIndexOfScancode(event.key.keysym.scancode);
            if (index == 0) break;
            // Repeats post characters (a held Backspace) but are no new press.
            if (!event.key.repeat) inputSetKey(input, index, event.type == SDL_KEYDOWN);
            if (event.type == SDL_KEYDOWN) inputPostKeyCharacter(index);
            break;
        }
        case SDL_TEXTINPUT:
            inputPostText(event.text.text, engineStarted);
            break;
        case SDL_MOUSEMOTION:
            inputSetPointer(input, static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), mapping);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int b = buttonIndex(event.button.button);
            // The pointer moves to the click position before the button state changes, so a press
            // is read where it happened.
            inputSetPointer(input, static_cast<float>(event.button.x), static_cast<float>(event.button.y), mapping);
            if (b >= 0) inputSetButton(input, b, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: {
            int steps = event.wheel.y;
            // Flipped wheels report reversed values; negating them gives the same sign for the
            // same physical direction.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            inputPostWheel(steps, engineStarted);
            break;
        }
        default:
            break;
    }
}

}  // namespace mengine
