#include "scene/image_commands.h"

#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "scene/element_properties.h"
#include "scene/hit_test.h"
#include "scene/scene_draw.h"
#include "scene/scene_elements.h"
#include "script/commands.h"
#include "script/registry.h"

namespace mengine {

namespace {

// The size an element shows: its current video frame when it plays a
// video, else its picture; false when it has neither.
bool shownSize(const SceneRegistry& registry, const Element& e, float& width, float& height) {
    const ElementDefinition* d = e.definition;
    if (d && d->video && registry.drawer && registry.drawer->media.videoFrameSize &&
        registry.drawer->media.videoFrameSize(e, width, height))
        return true;
    const MImageAsset* image = elementImage(e);
    if (!image) return false;
    width = static_cast<float>(image->width());
    height = static_cast<float>(image->height());
    return true;
}

// get_image_w / get_image_h dest element: 0 for an element without a picture.
uint32_t measureImage(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given, bool height) {
    const Element* e = given > 1 ? elementOf(args[1]) : nullptr;
    if (!e) return 0;
    float w = 0, h = 0;
    if (!shownSize(registry, *e, w, h)) w = h = 0;
    args[0] = Value::makeNumber(height ? h : w);
    return 1;
}

uint32_t cmdGetImageW(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) { return measureImage(registry, rt, args, given, false); }
uint32_t cmdGetImageH(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) { return measureImage(registry, rt, args, given, true); }

// render_image element [x] [y] [w] [h] [r] [g] [b] [a] [blend] [angle]
// [pivot x] [pivot y]: the element's picture as a turned quad, drawn now.
// The place, size, angle and pivot become the element's absolute values,
// so hit tests and later draws agree with what was drawn.
uint32_t cmdRenderImage(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) {
    Element* e = given > 0 ? elementOf(args[0]) : nullptr;
    if (!e) return 0;
    float imageW = 0, imageH = 0;
    if (!shownSize(registry, *e, imageW, imageH)) imageW = imageH = 0;
    e->absX = static_cast<float>(argNumber(args, given, 1, e->absX));
    e->absY = static_cast<float>(argNumber(args, given, 2, e->absY));
    e->absW = static_cast<float>(argNumber(args, given, 3, imageW));
    e->absH = static_cast<float>(argNumber(args, given, 4, imageH));
    e->absAngle = static_cast<float>(argNumber(args, given, 10, 0.0));
    e->anchorX = static_cast<float>(argNumber(args, given, 11, 0.5));
    e->anchorY = static_cast<float>(argNumber(args, given, 12, 0.5));
    if (!registry.drawer || !registry.drawer->renderer) return 0;
    const SDL_Color colour{argColourByte(args, given, 5), argColourByte(args, given, 6), argColourByte(args, given, 7),
                           argColourByte(args, given, 8)};
    const int blendArg = given > 9 && args[9].isNumber() ? roundToInt(args[9].number) : 0;
    const int blend = blendArg == 1 ? BlendAdditive : blendArg == 2 ? BlendModulate : BlendAlpha;
    float quad[8];
    elementQuad(*e, quad);
    drawElementPicture(*registry.drawer->renderer, *e, quad, colour, blend);
    return 0;
}

}  // namespace

void installImageCommands(SceneRegistry& registry, ScriptRuntime& rt) {
    registerCommand(rt, 66, "get_image_w", bindState<cmdGetImageW>(registry), 3, 0);
    registerCommand(rt, 67, "get_image_h", bindState<cmdGetImageH>(registry), 3, 0);
    registerCommand(rt, 118, "render_image", bindState<cmdRenderImage>(registry), 13, 0);
}

}  // namespace mengine
