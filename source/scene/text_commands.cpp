/*
 * Provides script commands that measure and draw text and that start or stop platform text input.
 * The measuring commands read an element's text through the scene drawer and measure it in a box
 * wide enough that nothing wraps, scaled as the drawer settings require. render_text draws a value
 * in the default font with a one-pixel black outline on four diagonals. Each command that needs
 * the scene registry is bound to it by installTextCommands.
 */
#include "scene/text_commands.h"

#include <algorithm>
#include <string>

#include "core/base/numbers.h"
#include "core/base/utf8.h"
#include "platform/text_input.h"
#include "scene/scene_camera.h"
#include "scene/scene_draw.h"
#include "scene/scene_elements.h"
#include "script/commands.h"
#include "script/registry.h"
#include "script/values.h"

namespace mengine {

namespace {

// Texts are measured in a box this wide, so nothing wraps.
constexpr float kUnwrappedWidth = 100000;

// The first count characters of a UTF-8 text; colour tags count nothing.
std::string firstCharacters(const std::string& text, int count) {
    // Continuation bytes are not counted, so multibyte characters stay whole. A '{' opens a tag
    // only when a '}' follows somewhere later. For example, "{red}ab" with count 1 stops at 'b'
    // and gives "{red}a". A tag right after the last counted character is kept.
    size_t i = 0;
    int seen = 0;
    bool inTag = false;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!inTag && c == '{' && text.find('}', i) != std::string::npos) inTag = true;
        else if (inTag && c == '}') inTag = false;
        else if (!inTag && !isUtf8ContinuationByte(text[i])) {
            if (seen == count) break;
            ++seen;
        }
        ++i;
    }
    return text.substr(0, i);
}

// get_text_w / get_text_h dest element [chars]
uint32_t measureElementText(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given, bool height) {
    // The result is set to 0 first, so a missing drawer, element or measure function returns 0.
    Element* e = given > 1 ? elementOf(args[1]) : nullptr;
    args[0] = Value::makeNumber(0);
    if (!registry.drawer || !e || !registry.drawer->text.measure) return 1;
    SceneDrawer& drawer = *registry.drawer;
    std::string text;
    elementText(drawer, *e, text);
    // A character count that is negative or not a number is ignored; otherwise it is rounded.
    if (given > 2 && args[2].isNumber() && args[2].number >= 0) text = firstCharacters(text, roundToInt(args[2].number));
    // The global font scaling applies always; the element's absolute scale is added only when
    // fontScaling is on.
    float scaleX = drawer.settings.globalFontScaling, scaleY = drawer.settings.globalFontScaling;
    if (drawer.settings.fontScaling) {
        scaleX *= e->absSx;
        scaleY *= e->absSy;
    }
    float w = 0, h = 0;
    drawer.text.measure(e->font, text.c_str(), kUnwrappedWidth, 0, scaleX, scaleY, w, h);
    args[0] = Value::makeNumber(height ? h : w);
    return 1;
}

uint32_t cmdGetTextW(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) { return measureElementText(registry, rt, args, given, false); }
uint32_t cmdGetTextH(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) { return measureElementText(registry, rt, args, given, true); }

// render_text text [x] [y] [align] [r] [g] [b] [a]: the default font, a
// black outline of the same alpha.
uint32_t cmdRenderText(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) {
    // Nothing is drawn without a drawer, an argument, a renderer, measure and draw functions, an
    // existing font 0 (when that check is available) or non-empty text.
    if (!registry.drawer || given < 1) return 0;
    SceneDrawer& drawer = *registry.drawer;
    if (!drawer.renderer || !drawer.text.measure || !drawer.text.draw) return 0;
    if (drawer.text.fontExists && !drawer.text.fontExists(0)) return 0;
    const std::string text = printValue(rt, args[0]);
    if (text.empty()) return 0;
    // Position defaults to the screen centre, and alignment defaults to 22, centred on both axes.
    const float x = static_cast<float>(argNumber(args, given, 1, registry.screenWidth / 2));
    const float y = static_cast<float>(argNumber(args, given, 2, registry.screenHeight / 2));
    const int alignment = given > 3 && args[3].isNumber() ? roundToInt(args[3].number) : 22;
    const SDL_Color colour{argColourByte(args, given, 4), argColourByte(args, given, 5),
                           argColourByte(args, given, 6), argColourByte(args, given, 7)};
    float w = 0, h = 0;
    drawer.text.measure(0, text.c_str(), kUnwrappedWidth, 0, 1, 1, w, h);
    // Units digit: 2 centred on x, 3 ending at x, else starting at x; tens
    // digit: 2 centred on y, 3 ending at y, else starting at y.
    const int units = alignment % 10, tens = (alignment / 10) % 10;
    TextBox box;
    box.x = units == 2 ? x - w / 2 : units == 3 ? x - w : x;
    box.y = tens == 2 ? y - h / 2 : tens == 3 ? y - h : y;
    box.width = w;
    box.height = h;
    // Line alignment inside the box follows the horizontal digit.
    const TextLineAlign lines = units == 2 ? TextLineCentre : units == 3 ? TextLineRight : TextLineLeft;
    const SDL_Color outline{0, 0, 0, colour.a};
    // The four shifted outline copies are drawn first, so the coloured text lies on top.
    const float shifts[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto& s : shifts) {
        TextBox shifted = box;
        shifted.x += s[0];
        shifted.y += s[1];
        drawer.text.draw(*drawer.renderer, 0, text.c_str(), shifted, outline, lines, -1, 0, 1, 1);
    }
    drawer.text.draw(*drawer.renderer, 0, text.c_str(), box, colour, lines, -1, 0, 1, 1);
    return 0;
}

// show_ios_keyboard [element]: text input with the element's box in window
// pixels as the input area; without an element, text input stops.
uint32_t cmdShowKeyboard(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) {
    // Text input stops without an element or when the element has no scene.
    const Element* e = given > 0 ? elementOf(args[0]) : nullptr;
    if (!e || !e->scene) {
        textInputStop();
        return 0;
    }
    Viewport viewport;
    // Without a renderer, a default viewport is used.
    if (registry.drawer && registry.drawer->renderer) viewport = registry.drawer->renderer->viewport;
    const SDL_Rect area = elementWindowRect(registry, drawingScene(registry, *e->scene, *e), *e, viewport);
    textInputStart(area.x, area.y, area.w, area.h);
    return 0;
}

// Needs no registry, so it is registered without binding.
uint32_t cmdHideKeyboard(ScriptRuntime&, Value*, int) {
    textInputStop();
    return 0;
}

}  // namespace

void installTextCommands(SceneRegistry& registry, ScriptRuntime& rt) {
    // The measuring commands take up to 3 arguments and render_text up to 8, matching the argument
    // lists they read.
    registerCommand(rt, 68, "get_text_w", bindState<cmdGetTextW>(registry), 3, 0);
    registerCommand(rt, 69, "get_text_h", bindState<cmdGetTextH>(registry), 3, 0);
    registerCommand(rt, 117, "render_text", bindState<cmdRenderText>(registry), 8, 0);
    registerNative(rt, "show_ios_keyboard", bindState<cmdShowKeyboard>(registry), 1);
    registerNative(rt, "hide_ios_keyboard", cmdHideKeyboard, 0);
}

}  // namespace mengine
