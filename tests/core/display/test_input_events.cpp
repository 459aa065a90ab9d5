// SDL events into input state and the character and scroll messages they
// post; pointer positions through the viewport and high-DPI ratio.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "core/display/input.h"
#include "platform/system.h"

using namespace mengine;

namespace {

// Takes every posted message off the queue.
class MessageRecorder : public MEventListener {
public:
    // Messages left on the queue by earlier code are cleared first, so take() sees only what this
    // test posts.
    MessageRecorder() {
        systemServices().clearMessages();
        systemServices().addListener(this);
    }
    // The listener is removed before the recorder is destroyed, because systemServices holds this
    // pointer. The queue is cleared so later tests do not receive leftovers.
    ~MessageRecorder() override {
        systemServices().removeListener(this);
        systemServices().clearMessages();
    }
    bool onSystemMessage(SystemMessage& message) override {
        seen.push_back({message.kind, message.code});
        return true;
    }
    // The record is cleared before dispatching, so each take returns only the messages posted
    // since the previous take, in the order they were delivered.
    std::vector<std::pair<int, int>> take() {
        seen.clear();
        systemServices().dispatchMessages();
        return seen;
    }
    std::vector<std::pair<int, int>> seen;
};

using Messages = std::vector<std::pair<int, int>>;

SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event textEvent(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event was zero-filled and at most size-1 bytes are copied, so the last byte stays NUL
    // even for over-long text.
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

SDL_Event wheelEvent(int y, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// A is index 26. A key press sets the held state, latches keyDownSeen, and posts MessageCharacter
// with the negated index, even though the last argument says the engine has not started.
TEST(InputEvents, KeysOfTheTableSetStateAndPostTheirIndex) {
    MessageRecorder messages;
    Input input;
    PointerMapping mapping;
    const int a = keyIndexOfScancode(SDL_SCANCODE_A);
    ASSERT_EQ(a, 26);

    inputHandleEvent(input, keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A), mapping, false);
    EXPECT_EQ(input.keys[a], 1);
    EXPECT_EQ(input.keyDownSeen[a], 1);
    // Key characters go out before the engine has started too.
    EXPECT_EQ(messages.take(), (Messages{{MessageCharacter, -26}}));

    // A held key repeats its character but is no new press.
    input.keyDownSeen[a] = 0;
    // A repeat event posts the character again but does not latch keyDownSeen, which was reset
    // just above.
    inputHandleEvent(input, keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, true), mapping, true);
    EXPECT_EQ(input.keyDownSeen[a], 0);
    EXPECT_EQ(messages.take(), (Messages{{MessageCharacter, -26}}));

    // Releasing clears the held state, latches keyUpSeen, and posts nothing.
    inputHandleEvent(input, keyEvent(SDL_KEYUP, SDL_SCANCODE_A), mapping, true);
    EXPECT_EQ(input.keys[a], 0);
    EXPECT_EQ(input.keyUpSeen[a], 1);
    EXPECT_TRUE(messages.take().empty());

    // Keys outside the table are ignored.
    inputHandleEvent(input, keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F13), mapping, true);
    EXPECT_TRUE(messages.take().empty());

    // The keypad's operator keys have their own places, plus comes later.
    const std::pair<SDL_Scancode, int> keypad[] = {
        {SDL_SCANCODE_KP_MULTIPLY, 72}, {SDL_SCANCODE_KP_MEMADD, 73}, {SDL_SCANCODE_KP_MINUS, 74},
        {SDL_SCANCODE_KP_PERIOD, 75},   {SDL_SCANCODE_KP_DIVIDE, 76}, {SDL_SCANCODE_KP_PLUS, 86},
        {SDL_SCANCODE_LEFT, 1},         {SDL_SCANCODE_PAGEDOWN, 102},
    };
    // Each key posts its negated table index, for example PageDown posts -102.
    for (auto [scancode, index] : keypad) {
        inputHandleEvent(input, keyEvent(SDL_KEYDOWN, scancode), mapping, true);
        EXPECT_EQ(messages.take(), (Messages{{MessageCharacter, -index}})) << SDL_GetScancodeName(scancode);
    }
}

// The last argument of inputHandleEvent gates text and wheel messages. With false, neither posts
// anything.
TEST(InputEvents, TextAndWheelPostOnlyOnceTheEngineHasStarted) {
    MessageRecorder messages;
    Input input;
    PointerMapping mapping;
    inputHandleEvent(input, textEvent("x"), mapping, false);
    inputHandleEvent(input, wheelEvent(1), mapping, false);
    EXPECT_TRUE(messages.take().empty());

    inputHandleEvent(input, textEvent("xy"), mapping, true);
    inputHandleEvent(input, wheelEvent(3), mapping, true);
    inputHandleEvent(input, wheelEvent(2, true), mapping, true);
    inputHandleEvent(input, wheelEvent(5000), mapping, true);  // kept to 16 bits
    inputHandleEvent(input, wheelEvent(-5000), mapping, true);
    inputHandleEvent(input, wheelEvent(0), mapping, true);     // a sideways scroll
    // "xy" posts only its first character. Each wheel step is worth 32: 3 gives 96 and 2 flipped
    // gives -64. 5000 × 32 = 160000 is clamped to 32767, and -5000 to -32768. A zero y posts
    // nothing.
    EXPECT_EQ(messages.take(), (Messages{{MessageCharacter, 'x'},
                                         {MessageScroll, 96},
                                         {MessageScroll, -64},
                                         {MessageScroll, 32767},
                                         {MessageScroll, -32768}}));
}

// Only the first character is decoded, and anything that is not strict UTF-8 gives -1. Beyond
// U+FFFF the high surrogate is returned: U+1F600 − 0x10000 = 0xF600, and 0xD800 + (0xF600 >> 10) =
// 0xD800 + 0x3D = 0xD83D.
TEST(InputEvents, TypedTextGivesItsFirstUtf16CodeUnit) {
    const std::pair<const char*, int> cases[] = {
        {"A", 'A'},
        {"\xC3\xA9t\xC3\xA9", 0xE9},               // é, then more text
        {"\xE2\x82\xAC", 0x20AC},                  // €
        {"\xF0\x9F\x98\x80", 0xD83D},              // an emoji: its high surrogate
        {"", -1},
        {"\x80", -1},                              // a lone continuation byte
        {"\xC3", -1},                              // cut short
        {"\xE2\x82", -1},
        {"\xC0\x80", -1},                          // overlong NUL
        {"\xE0\x80\xAF", -1},                      // overlong '/'
        {"\xED\xA0\x80", -1},                      // an encoded surrogate
        {"\xF4\x90\x80\x80", -1},                  // beyond U+10FFFF
        {"\xFF", -1},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(firstUtf16CodeUnit(text), expected) << text;
    EXPECT_EQ(firstUtf16CodeUnit(nullptr), -1);

    MessageRecorder messages;
    // The engine counts as started here, so nothing is posted only because the text is broken.
    inputPostText("\xC3", true);  // nothing for broken text
    EXPECT_TRUE(messages.take().empty());
}

// Window coordinates are multiplied by the pixel ratio, then mapped through the viewport. With
// aspect mode 1, 1024x768 in 1920x1080 scales by 1080/768 = 1.40625 to 1440 wide, with x offset
// 240. So 100 maps to (100−240)/1.40625 = −99.6, reported as −99. With ratio 2, window 840,540
// becomes 1680,1080, which maps to 1024,768. Mode 2 scales by 1.875 to 1440 high at y −180, so
// window y 0 maps to game y 96.
TEST(InputEvents, PointerGoesThroughPixelRatioAndViewport) {
    struct Case {
        const char* name;
        Viewport viewport;
        float ratio;
        int windowX, windowY;
        int gameX, gameY;
    };
    const Case cases[] = {
        {"one to one", computeViewport(640, 480, 640, 480, 1), 1, 100, 50, 100, 50},
        {"scaled", computeViewport(640, 480, 1280, 960, 1), 1, 100, 50, 50, 25},
        // A high-DPI window reports half the pixels: 100 is pixel 200.
        {"high DPI", computeViewport(640, 480, 1280, 960, 1), 2, 100, 50, 100, 50},
        {"bars at the sides", computeViewport(1024, 768, 1920, 1080, 1), 1, 240, 0, 0, 0},
        {"in the left bar", computeViewport(1024, 768, 1920, 1080, 1), 1, 100, 0, -99, 0},
        {"top cut off", computeViewport(1024, 768, 1920, 1080, 2), 1, 0, 0, 0, 96},
        {"high DPI with bars", computeViewport(1024, 768, 1920, 1080, 1), 2, 840, 540, 1024, 768},
    };
    for (const Case& c : cases) {
        Input input;
        PointerMapping mapping;
        mapping.viewport = c.viewport;
        mapping.pixelRatioX = mapping.pixelRatioY = c.ratio;
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = c.windowX;
        e.motion.y = c.windowY;
        inputHandleEvent(input, e, mapping, true);
        EXPECT_EQ(input.pointerX, c.gameX) << c.name;
        EXPECT_EQ(input.pointerY, c.gameY) << c.name;
    }

    // Buttons move the pointer too and latch their press.
    Input input;
    PointerMapping mapping;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 7;
    e.button.y = 9;
    // A default PointerMapping passes 7,9 through unchanged, which the position checks below rely
    // on.
    inputHandleEvent(input, e, mapping, true);
    EXPECT_EQ(input.buttons[ButtonRight], 1);
    EXPECT_EQ(input.buttonDownSeen[ButtonRight], 1);
    EXPECT_EQ(input.pointerX, 7);
    EXPECT_EQ(input.pointerY, 9);
    e.type = SDL_MOUSEBUTTONUP;
    inputHandleEvent(input, e, mapping, true);
    EXPECT_EQ(input.buttons[ButtonRight], 0);
    EXPECT_EQ(input.buttonUpSeen[ButtonRight], 1);
}

}  // namespace
