#include "core/display/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.h"

namespace mengine {
namespace {

SDL_BlendMode sdlBlendMode(int blend) {
    switch (blend) {
        case BlendAdditive: return SDL_BLENDMODE_ADD;
        case BlendModulate: return SDL_BLENDMODE_MOD;
        default: return SDL_BLENDMODE_BLEND;
    }
}

// Camera (when there is one), then game units to output pixels.
void toOutput(const Renderer& r, float& x, float& y) {
    if (r.camera) applyCamera(*r.camera, r.screenWidth, r.screenHeight, x, y);
    x = gameToPixelX(r.viewport, x);
    y = gameToPixelY(r.viewport, y);
}

// Far-off or broken positions (a huge or NaN zoom) must not overflow the
// conversions to integers inside SDL or here.
float saneCoordinate(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, -1.0e9f, 1.0e9f);
}

int truncatedPixel(float value) { return static_cast<int>(saneCoordinate(value)); }

}  // namespace

bool rendererCreate(Renderer& renderer, SDL_Window* window, bool softwareOnly) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (!softwareOnly) {
        renderer.sdl = SDL_CreateRenderer(
            window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer.sdl) {
        // Machines without a GPU (and every headless run) draw in software.
        renderer.sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer.sdl) {
        report(LogError, "SDL", "renderer could not be created! SDL Error: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer.sdl, &info) == 0 && info.name) renderer.backendName = info.name;
    renderer.batch.clear();
    renderer.batch.reserve(kBatchTriangles * 3);
    renderer.batchTriangles = 0;
    renderer.batchHasState = false;
    renderer.batchTexture = nullptr;
    report(LogInfo, "Renderer", "successfully created and using: %s backend", renderer.backendName.c_str());
    return true;
}

void rendererDestroy(Renderer& renderer) {
    if (renderer.sdl) SDL_DestroyRenderer(renderer.sdl);
    renderer.sdl = nullptr;
    renderer.batch.clear();
    renderer.batchTriangles = 0;
    renderer.batchHasState = false;
    renderer.batchTexture = nullptr;
}

void rendererSetViewport(Renderer& renderer, const Viewport& viewport, float screenWidth, float screenHeight) {
    rendererFlush(renderer);  // pending triangles were placed with the old mapping
    renderer.viewport = viewport;
    renderer.screenWidth = screenWidth;
    renderer.screenHeight = screenHeight;
}

void rendererBeginFrame(Renderer& renderer) {
    renderer.batch.clear();
    renderer.batchTriangles = 0;
    renderer.batchHasState = false;
    renderer.batchTexture = nullptr;
    if (!renderer.sdl) return;
    SDL_RenderSetClipRect(renderer.sdl, nullptr);
    SDL_SetRenderDrawColor(renderer.sdl, 0, 0, 0, 255);
    SDL_RenderClear(renderer.sdl);
}

void rendererFlush(Renderer& renderer, bool keepState) {
    if (renderer.batchTriangles > 0 && renderer.sdl) {
        const SDL_BlendMode mode = sdlBlendMode(renderer.batchBlend);
        SDL_Texture* texture = renderer.batchTexture;
        if (texture) {
            SDL_SetTextureBlendMode(texture, mode);
            SDL_SetTextureColorMod(texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(texture, 255);
        } else {
            SDL_SetRenderDrawBlendMode(renderer.sdl, mode);
        }
        SDL_RenderGeometry(renderer.sdl, texture, renderer.batch.data(), renderer.batchTriangles * 3, nullptr, 0);
        ++renderer.geometryCalls;
    }
    renderer.batch.clear();
    renderer.batchTriangles = 0;
    if (!keepState) {
        renderer.batchHasState = false;
        renderer.batchTexture = nullptr;
        renderer.batchBlend = BlendAlpha;
    }
}

namespace {

// A corner in output pixels with its texture coordinates, in double so that
// clipping far-off corners (a coordinate near INT_MIN) keeps its precision.
struct ClipVertex {
    double x, y, u, v;
};

// Sutherland-Hodgman against one side of the target (x or y at least, or at
// most, `side`). New corners lie exactly on the side, so a cut rectangle
// stays an exact rectangle.
int clipAgainst(const ClipVertex* in, int count, ClipVertex* out, bool alongX, double side, bool keepAbove) {
    auto inside = [&](const ClipVertex& c) {
        const double d = (alongX ? c.x : c.y) - side;
        return keepAbove ? d : -d;
    };
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const ClipVertex& from = in[i];
        const ClipVertex& to = in[(i + 1) % count];
        const double dFrom = inside(from);
        const double dTo = inside(to);
        if (dFrom >= 0) out[kept++] = from;
        if ((dFrom >= 0) != (dTo >= 0)) {
            const double t = dFrom / (dFrom - dTo);
            ClipVertex cut{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                           from.u + (to.u - from.u) * t, from.v + (to.v - from.v) * t};
            (alongX ? cut.x : cut.y) = side;
            out[kept++] = cut;
        }
    }
    return kept;
}

// Each side adds at most one corner to a convex polygon of at most 4.
constexpr int kMaxClippedCorners = 4 + 4;

// The part of the convex polygon inside 0..width x 0..height; returns how
// many corners are left (fewer than 3: nothing to draw).
int clipToTarget(ClipVertex* polygon, int count, double width, double height) {
    ClipVertex scratch[kMaxClippedCorners];
    count = clipAgainst(polygon, count, scratch, true, 0.0, true);
    count = clipAgainst(scratch, count, polygon, true, width, false);
    count = clipAgainst(polygon, count, scratch, false, 0.0, true);
    count = clipAgainst(scratch, count, polygon, false, height, false);
    return count;
}

bool finite(const ClipVertex& c) { return std::isfinite(c.x) && std::isfinite(c.y); }

bool insideTarget(const ClipVertex& c, double width, double height) {
    return c.x >= 0 && c.x <= width && c.y >= 0 && c.y <= height;
}

// A corner in output pixels (camera, then viewport).
ClipVertex outputCorner(const Renderer& r, const float* positions, const float* texCoords, int index) {
    float x = positions[2 * index];
    float y = positions[2 * index + 1];
    toOutput(r, x, y);
    // No half-pixel shift: SDL puts pixel edges on whole numbers already, and
    // the OpenGL backends would blur every picture by half a pixel and leave
    // the top row empty.
    ClipVertex c{x, y, 0, 0};
    if (texCoords) {
        c.u = texCoords[2 * index];
        c.v = texCoords[2 * index + 1];
    }
    return c;
}

void batchTriangle(Renderer& renderer, SDL_Texture* texture, const ClipVertex& a, const ClipVertex& b,
                   const ClipVertex& c, SDL_Color colour, int blend) {
    if (renderer.batchHasState && (texture != renderer.batchTexture || blend != renderer.batchBlend))
        rendererFlush(renderer);
    if (renderer.batchTriangles >= kBatchTriangles) rendererFlush(renderer, true);
    renderer.batchTexture = texture;
    renderer.batchBlend = blend;
    renderer.batchHasState = true;
    for (const ClipVertex* corner : {&a, &b, &c}) {
        SDL_Vertex v{};
        v.position.x = static_cast<float>(corner->x);
        v.position.y = static_cast<float>(corner->y);
        v.color = colour;
        v.tex_coord.x = static_cast<float>(corner->u);
        v.tex_coord.y = static_cast<float>(corner->v);
        renderer.batch.push_back(v);
    }
    ++renderer.batchTriangles;
}

// A rectangle whose texture coordinates follow its sides (u changes along x
// only, v along y only): SDL draws the pair of triangles as a scaled copy.
bool isCopyRectangle(const ClipVertex* q) {
    const bool sidesFirst = q[0].x == q[3].x && q[1].x == q[2].x && q[0].y == q[1].y && q[2].y == q[3].y &&
                            q[0].u == q[3].u && q[1].u == q[2].u && q[0].v == q[1].v && q[2].v == q[3].v;
    const bool topFirst = q[0].x == q[1].x && q[2].x == q[3].x && q[0].y == q[3].y && q[1].y == q[2].y &&
                          q[0].u == q[1].u && q[2].u == q[3].u && q[0].v == q[3].v && q[1].v == q[2].v;
    return sidesFirst || topFirst;
}

// Cuts one axis of a copy rectangle to lo..hi: the corners at `from` (with
// texture coordinate fromT) and `to` move inwards, each cut put on a whole
// texel (of `texels` across the texture; 0 cuts exactly) and its position
// moved back to match, so the copy samples the texture where it did uncut.
void cutCopyAxis(double& from, double& fromT, double& to, double& toT, double lo, double hi, double texels) {
    const bool rising = from < to;
    double& low = rising ? from : to;
    double& lowT = rising ? fromT : toT;
    double& high = rising ? to : from;
    double& highT = rising ? toT : fromT;
    const double span = high - low, spanT = highT - lowT;
    auto snap = [&](double t, bool towardsLow) {
        if (texels <= 0) return t;
        const double texel = t * texels;
        return ((spanT > 0) == towardsLow ? std::floor(texel) : std::ceil(texel)) / texels;
    };
    if (span <= 0) return;
    // A texel wider than lo..hi itself is cut exactly instead.
    const double overshoot = hi - lo;
    if (low < lo) {
        double t = snap(lowT + (lo - low) / span * spanT, true);
        double x = spanT != 0 ? low + (t - lowT) / spanT * span : lo;
        if (x < lo - overshoot || x < low) {
            t = lowT + (lo - low) / span * spanT;
            x = lo;
        }
        low = x;
        lowT = t;
    }
    if (high > hi) {
        double t = snap(lowT + (hi - low) / span * spanT, false);
        double x = spanT != 0 ? low + (t - lowT) / spanT * span : hi;
        if (x > hi + overshoot || x > high) {
            t = lowT + (hi - low) / span * spanT;
            x = hi;
        }
        high = x;
        highT = t;
    }
}

// SDL 2.26's software renderer keeps a textured triangle's doubled area (in
// half pixels) times a texel coordinate in 32 bits, and crashes past it (a
// turned full-screen 1024 x 768 picture already does). The largest doubled
// area in pixels a triangle of this texture may have there, with a factor
// of two to spare; no limit for other renderers and plain colour.
double largestTriangleCross(const Renderer& renderer, SDL_Texture* texture) {
    if (!texture || renderer.backendName != "software") return std::numeric_limits<double>::infinity();
    int width = 0, height = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &width, &height) != 0) return std::numeric_limits<double>::infinity();
    const double texels = std::max({width, height, 1});
    return static_cast<double>(1u << 28) / texels;
}

double doubledArea(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

ClipVertex midpoint(const ClipVertex& a, const ClipVertex& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.u + b.u) / 2, (a.v + b.v) / 2};
}

// Halves a triangle across its longest side until it is small enough.
void batchSmallTriangles(Renderer& renderer, SDL_Texture* texture, const ClipVertex& a, const ClipVertex& b,
                         const ClipVertex& c, SDL_Color colour, int blend, double largestCross) {
    if (!(doubledArea(a, b, c) > largestCross)) {
        batchTriangle(renderer, texture, a, b, c, colour, blend);
        return;
    }
    auto length2 = [](const ClipVertex& p, const ClipVertex& q) {
        return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
    };
    const double ab = length2(a, b), bc = length2(b, c), ca = length2(c, a);
    if (ab >= bc && ab >= ca) {
        const ClipVertex m = midpoint(a, b);
        batchSmallTriangles(renderer, texture, a, m, c, colour, blend, largestCross);
        batchSmallTriangles(renderer, texture, m, b, c, colour, blend, largestCross);
    } else if (bc >= ca) {
        const ClipVertex m = midpoint(b, c);
        batchSmallTriangles(renderer, texture, a, b, m, colour, blend, largestCross);
        batchSmallTriangles(renderer, texture, a, m, c, colour, blend, largestCross);
    } else {
        const ClipVertex m = midpoint(c, a);
        batchSmallTriangles(renderer, texture, a, b, m, colour, blend, largestCross);
        batchSmallTriangles(renderer, texture, m, b, c, colour, blend, largestCross);
    }
}

// A copy rectangle: SDL scales the whole of it into a buffer of its size
// when it crosses the target's edge, so one that crosses is cut to the target
// on whole texels (which keeps every pixel where it was; SDL takes a copy's
// source on whole texels), reaching out at most one texel beyond a side; a
// texel wider than the target itself is cut exactly. One wholly outside is
// dropped.
void batchCopy(Renderer& renderer, SDL_Texture* texture, ClipVertex* q, SDL_Color colour, int blend,
               bool allInside) {
    const double width = renderer.viewport.outputWidth;
    const double height = renderer.viewport.outputHeight;
    if (!allInside) {
        const double left = std::min(q[0].x, q[2].x), right = std::max(q[0].x, q[2].x);
        const double top = std::min(q[0].y, q[2].y), bottom = std::max(q[0].y, q[2].y);
        if (right <= 0 || left >= width || bottom <= 0 || top >= height) {
            ++renderer.clippedPolygons;
            return;
        }
        if (left < 0 || right > width || top < 0 || bottom > height) {
            ++renderer.clippedPolygons;
            int texW = 0, texH = 0;
            if (texture) SDL_QueryTexture(texture, nullptr, nullptr, &texW, &texH);
            // Corners 0 and 2 are opposite: cut those, then set the other two
            // from them as they were laid out.
            const bool sidesFirst = q[0].y == q[1].y && q[0].x == q[3].x;
            cutCopyAxis(q[0].x, q[0].u, q[2].x, q[2].u, 0, width, texW);
            cutCopyAxis(q[0].y, q[0].v, q[2].y, q[2].v, 0, height, texH);
            const ClipVertex acrossX{q[2].x, q[0].y, q[2].u, q[0].v};
            const ClipVertex acrossY{q[0].x, q[2].y, q[0].u, q[2].v};
            q[1] = sidesFirst ? acrossX : acrossY;
            q[3] = sidesFirst ? acrossY : acrossX;
        }
    }
    batchTriangle(renderer, texture, q[0], q[1], q[2], colour, blend);
    batchTriangle(renderer, texture, q[0], q[2], q[3], colour, blend);
}

// A convex polygon in output pixels goes to the batch clipped to the render
// target: what lies inside is passed on untouched, what lies outside is
// dropped, and what crosses a side is cut there, so SDL never rasterises (nor
// allocates for) more than the target. The pieces are a fan from the first
// corner, which keeps a rectangle a rectangle (SDL draws those as copies).
void batchClippedPolygon(Renderer& renderer, SDL_Texture* texture, ClipVertex* polygon, int count,
                         SDL_Color colour, int blend) {
    const double width = renderer.viewport.outputWidth;
    const double height = renderer.viewport.outputHeight;
    bool allInside = true;
    for (int i = 0; i < count; ++i) {
        if (!finite(polygon[i])) return;  // a NaN or endless zoom: nothing sensible to draw
        allInside = allInside && insideTarget(polygon[i], width, height);
    }
    if (count == 4 && isCopyRectangle(polygon)) {
        batchCopy(renderer, texture, polygon, colour, blend, allInside);
        return;
    }
    if (!allInside) {
        ++renderer.clippedPolygons;
        const ClipVertex first = polygon[0];
        count = clipToTarget(polygon, count, width, height);
        // Start again from the corner nearest to the old first one: a cut
        // rectangle then keeps its corner order, which SDL reads as its
        // orientation (starting elsewhere makes it a flipped copy).
        int nearest = 0;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < count; ++i) {
            const double dx = polygon[i].x - first.x, dy = polygon[i].y - first.y;
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                nearest = i;
            }
        }
        std::rotate(polygon, polygon + nearest, polygon + count);
    }
    const double largest = largestTriangleCross(renderer, texture);
    for (int i = 1; i + 1 < count; ++i)
        batchSmallTriangles(renderer, texture, polygon[0], polygon[i], polygon[i + 1], colour, blend, largest);
}

}  // namespace

void rendererDrawTriangles(Renderer& renderer, SDL_Texture* texture, const float* positions,
                           const float* texCoords, int vertexCount, SDL_Color colour, int blend) {
    if (!positions || vertexCount < 3) return;
    for (int first = 0; first + 3 <= vertexCount; first += 3) {
        ClipVertex triangle[kMaxClippedCorners];
        for (int i = 0; i < 3; ++i) triangle[i] = outputCorner(renderer, positions, texCoords, first + i);
        batchClippedPolygon(renderer, texture, triangle, 3, colour, blend);
    }
}

namespace {

// Opposite corners that share a midpoint: the quad's two triangles then share
// one affine mapping, so it may be clipped as one polygon. (A rotated or
// scaled picture always is one.)
bool isParallelogram(const ClipVertex* q) {
    auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * (1.0 + std::fabs(a) + std::fabs(b)); };
    return same(q[0].x + q[2].x, q[1].x + q[3].x) && same(q[0].y + q[2].y, q[1].y + q[3].y) &&
           same(q[0].u + q[2].u, q[1].u + q[3].u) && same(q[0].v + q[2].v, q[1].v + q[3].v);
}

}  // namespace

void rendererDrawQuad(Renderer& renderer, SDL_Texture* texture, const float positions[8], const float texCoords[8],
                      SDL_Color colour, int blend) {
    ClipVertex quad[kMaxClippedCorners];
    for (int i = 0; i < 4; ++i) quad[i] = outputCorner(renderer, positions, texCoords, i);
    if (isParallelogram(quad)) {
        batchClippedPolygon(renderer, texture, quad, 4, colour, blend);
        return;
    }
    // Any other quad: its triangles 0, 1, 2 and 0, 2, 3 each keep their own
    // mapping.
    ClipVertex first[kMaxClippedCorners] = {quad[0], quad[1], quad[2]};
    ClipVertex second[kMaxClippedCorners] = {quad[0], quad[2], quad[3]};
    batchClippedPolygon(renderer, texture, first, 3, colour, blend);
    batchClippedPolygon(renderer, texture, second, 3, colour, blend);
}

void rendererFillRect(Renderer& renderer, float x, float y, float width, float height, SDL_Color colour) {
    rendererFlush(renderer);
    if (!renderer.sdl) return;
    float x0 = x, y0 = y, x1 = x + width, y1 = y + height;
    toOutput(renderer, x0, y0);
    toOutput(renderer, x1, y1);
    const int left = truncatedPixel(std::min(x0, x1));
    const int top = truncatedPixel(std::min(y0, y1));
    const int right = truncatedPixel(std::max(x0, x1));
    const int bottom = truncatedPixel(std::max(y0, y1));
    SDL_Rect rect{left, top, right - left, bottom - top};
    SDL_SetRenderDrawBlendMode(renderer.sdl, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer.sdl, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderFillRect(renderer.sdl, &rect);
}

void rendererSetClipRect(Renderer& renderer, float x, float y, float width, float height) {
    rendererFlush(renderer);
    if (!renderer.sdl) return;
    const float w = renderer.screenWidth;
    const float h = renderer.screenHeight;
    const float left = std::clamp(x, 0.0f, w);
    const float top = std::clamp(y, 0.0f, h);
    const float right = std::clamp(x + width, 0.0f, w);
    const float bottom = std::clamp(y + height, 0.0f, h);
    const int px0 = truncatedPixel(gameToPixelX(renderer.viewport, left));
    const int py0 = truncatedPixel(gameToPixelY(renderer.viewport, top));
    const int px1 = truncatedPixel(gameToPixelX(renderer.viewport, std::max(left, right)));
    const int py1 = truncatedPixel(gameToPixelY(renderer.viewport, std::max(top, bottom)));
    SDL_Rect rect{px0, py0, px1 - px0, py1 - py0};
    SDL_RenderSetClipRect(renderer.sdl, &rect);
}

void rendererClearClipRect(Renderer& renderer) {
    rendererFlush(renderer);
    if (renderer.sdl) SDL_RenderSetClipRect(renderer.sdl, nullptr);
}

}  // namespace mengine
