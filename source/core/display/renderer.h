// The SDL renderer and a batch of textured triangles in game units. Triangles
// that share a texture and blend kind go out in one geometry call.
#pragma once

#include <SDL_render.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/display/viewport.h"

namespace mengine {

enum BlendKind : int {
    BlendAlpha = 0,     // also every value that is not 1 or 2
    BlendAdditive = 1,
    BlendModulate = 2,
};

constexpr int kBatchTriangles = 4096;

struct Renderer {
    SDL_Renderer* sdl = nullptr;
    std::string backendName;
    // The view transform of the scene being drawn (owned by the scene layer);
    // nullptr draws without one.
    const CameraTransform* camera = nullptr;
    // Copied from the display after every viewport change.
    Viewport viewport;
    float screenWidth = 640.0f;  // game units
    float screenHeight = 480.0f;

    // The pending batch: its texture and blend kind, and three vertices (in
    // output pixels) per triangle.
    SDL_Texture* batchTexture = nullptr;
    int batchBlend = BlendAlpha;
    bool batchHasState = false;
    int batchTriangles = 0;
    std::vector<SDL_Vertex> batch;

    int64_t geometryCalls = 0;    // batches drawn so far (diagnostics, tests)
    int64_t clippedPolygons = 0;  // triangles or quads cut to the target so far
};

// Creates the renderer for the window: accelerated with vertical sync first,
// the software one when that fails or softwareOnly is set (headless).
// Failure is reported (category "SDL").
bool rendererCreate(Renderer& renderer, SDL_Window* window, bool softwareOnly);
void rendererDestroy(Renderer& renderer);

// The mapping from game units to output pixels used from now on.
void rendererSetViewport(Renderer& renderer, const Viewport& viewport, float screenWidth, float screenHeight);

// Start of a frame: no clip rectangle, opaque black everywhere.
void rendererBeginFrame(Renderer& renderer);

// Adds vertexCount / 3 triangles: positions and texCoords hold x, y (or u, v)
// pairs; texture may be nullptr for plain colour. Every triangle and quad is
// clipped to the output before it is batched (what lies outside is dropped),
// so SDL never draws or allocates for more than the output, however large or
// far off the geometry is.
void rendererDrawTriangles(Renderer& renderer, SDL_Texture* texture, const float* positions,
                           const float* texCoords, int vertexCount, SDL_Color colour, int blend);
// A quad of corners 0..3, as the triangles 0, 1, 2 and 0, 2, 3.
void rendererDrawQuad(Renderer& renderer, SDL_Texture* texture, const float positions[8],
                      const float texCoords[8], SDL_Color colour, int blend);
// The rectangle through the camera, alpha blended.
void rendererFillRect(Renderer& renderer, float x, float y, float width, float height, SDL_Color colour);
// Clips to a game-screen rectangle (clamped to the screen, without camera).
void rendererSetClipRect(Renderer& renderer, float x, float y, float width, float height);
void rendererClearClipRect(Renderer& renderer);

// Draws the pending triangles. keepState leaves the batch's texture and
// blend kind in place (a full batch going on); otherwise they are forgotten.
void rendererFlush(Renderer& renderer, bool keepState = false);

}  // namespace mengine
