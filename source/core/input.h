// Keyboard, mouse and the pointer position as the engine reads them each
// frame.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;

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
    int wheelSteps = 0;           // accumulated since last read
    std::string typedText;        // UTF-8 typed since last read
    bool cursorHidden = false;
};

// Pixel-to-game-unit mapping used for pointer positions.
struct PointerMapping {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int viewportX = 0;
    int viewportY = 0;
    float pixelRatioX = 1.0f;  // output pixels per window coordinate
    float pixelRatioY = 1.0f;
};

// Presses and releases given directly (replayed input, tests).
void inputSetKey(Input& input, int keyIndex, bool down);
void inputSetButton(Input& input, int button, bool down);

// Applies one SDL event to the input state.
void inputHandleEvent(Input& input, const SDL_Event& event, const PointerMapping& mapping);

}  // namespace mengine
