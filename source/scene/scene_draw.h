// Drawing a scene: the occluder that stops drawing behind it, then every
// element back to front with its camera, clip rectangle, alpha and tint:
// pictures (one quad, wave strips or the nine-cell stretch), videos,
// skeletons, particle emitters, texts and script renderers.
#pragma once

#include <SDL_pixels.h>

#include <functional>
#include <string>

#include "core/display/renderer.h"
#include "scene/scene_registry.h"

namespace mengine {

struct LocalizationTable;
class MImageAsset;

// A text's box on the game screen (scene coordinates, before the camera).
struct TextBox {
    float x = 0, y = 0, width = 0, height = 0;
};

enum TextLineAlign : int {
    TextLineLeft = 0,
    TextLineCentre = 1,
    TextLineRight = 2,
};

// How element texts are measured and drawn; the fonts answer. Without
// measure and draw no text is drawn.
struct ElementTextHooks {
    // False when no font of that index exists (empty: every font exists).
    std::function<bool(int font)> fontExists;
    // The laid-out size of text in a box of boxWidth. lineHeight 0 is the
    // font's own.
    std::function<void(int font, const char* text, float boxWidth, float lineHeight, float scaleX, float scaleY,
                       float& width, float& height)>
        measure;
    // charsShown < 0 shows every character.
    std::function<void(Renderer& renderer, int font, const char* text, const TextBox& box, SDL_Color colour,
                       TextLineAlign align, int charsShown, float lineHeight, float scaleX, float scaleY)>
        draw;
};

// Media drawn by the video, skeleton and particle layers: the video slots
// are filled by the game layer's installVideo, the particle slots by
// installParticles, the skeleton slot by installSkeletons.
struct ElementMediaHooks {
    // The element's current video frame into the quad (x, y pairs of the
    // top-left, top-right, bottom-right, bottom-left corners).
    std::function<void(Renderer&, Element&, const float quad[8], SDL_Color colour, int blend)> drawVideo;
    // The size of the element's current video frame; false when it has none.
    std::function<bool(const Element&, float& width, float& height)> videoFrameSize;
    // The element's skeleton at its absolute values.
    std::function<void(Renderer&, Element&, SDL_Color colour)> drawSkeleton;
    // The element's particle emitter, with the scene alpha.
    std::function<void(Renderer&, Element&, float sceneAlpha)> drawEmitter;
    // The free particle systems of a scene, after its elements, with
    // alpha 1.
    std::function<void(Renderer&, Scene&)> drawFreeParticles;
};

struct SceneDrawSettings {
    bool fontScaling = false;        // BuildFontScaling: texts follow the element's scale
    float globalFontScaling = 1.0f;  // BuildGlobalFontScaling
    bool mergeTextKeyAndText = true; // BuildMergeTextKeyAndText
};

// Everything drawing needs besides the scene; one per engine run.
struct SceneDrawer {
    Renderer* renderer = nullptr;
    SceneDrawSettings settings;
    ElementTextHooks text;
    ElementMediaHooks media;
    const LocalizationTable* localization = nullptr;
    // The pointer's current click target: its text outline is half its
    // text colour.
    const Element* clickTarget = nullptr;

    // Reused from frame to frame so drawing does not allocate.
    std::string textScratch;
    CameraTransform camera;
};

// Sets the alpha and blackness a scene is drawn with and finds its first
// element to draw: the frontmost opaque, unrotated, screen-covering element
// that is named "clipping", shows the engine's black or white image, or
// plays a video without stacked alpha.
void setSceneAlphaAndBlackness(SceneRegistry& registry, Scene& scene, float alpha, float blackness);

// The occluder test alone.
bool isOccluder(const SceneRegistry& registry, const Element& e);

// Draws the scene: blackness, the elements from the first to draw down to
// index 0, then its free particle systems. Flushes the renderer's batch.
void drawScene(SceneDrawer& drawer, SceneRegistry& registry, Scene& scene);

// The scene whose camera draws the element: the one it names, else its own
// (else the given one).
const Scene& drawingScene(SceneRegistry& registry, const Scene& scene, const Element& e);

// The texture of a picture and its frame's rectangle, in texture fractions
// (u0, v0 top-left; u1, v1 bottom-right) and in page pixels.
struct PictureFrame {
    SDL_Texture* texture = nullptr;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    float left = 0, top = 0, right = 0, bottom = 0;
    float pageWidth = 1, pageHeight = 1;
    float imageWidth = 0, imageHeight = 0;
};

// The texture and frame rectangle of a picture at time ticks; false while
// it has no texture.
bool pictureFrame(const MImageAsset& image, int64_t ticks, PictureFrame& out);

// Draws the current frame of the element's picture into the quad (x, y
// pairs of the top-left, top-right, bottom-right, bottom-left corners).
void drawElementPicture(Renderer& r, const Element& e, const float quad[8], SDL_Color colour, int blend);

// The text an element shows: its localized text_key and/or its text
// property (an array's strings joined by CR LF). Empty when none.
void elementText(const SceneDrawer& drawer, const Element& e, std::string& out);

}  // namespace mengine
