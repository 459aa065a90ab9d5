/*
 * Answers geometric questions about elements from their abs position, scale, size, anchor and
 * angle, all in scene coordinates. elementQuad and placePoint rotate local offsets into the scene
 * using table sine and cosine, and shapeTest applies the inverse rotation to bring a point back
 * into the element's frame. hitTest adds the crop element and the hotspot element, converting
 * points between scenes. checkHitPoints samples another element's points through hitTest, and
 * checkCollision runs a separating-axis test over pairs of convex shapes. The two script commands
 * read their arguments from args and write 1 or 0 into args[0].
 */
#include "scene/hit_test.h"

#include <algorithm>
#include <cmath>

#include "core/base/angle_tables.h"
#include "core/base/numbers.h"
#include "scene/scene_camera.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/values.h"

namespace mengine {

namespace {

// A rotation held as its cosine and sine; the defaults are no rotation.
struct Turn {
    float c = 1, s = 0;
};

Turn turnOf(float degrees) {
    const uint16_t index = angleIndex(degrees);
    return {tableCos(index), tableSin(index)};
}

// The real points of a polygon: the closing copy is not counted, and a
// polygon whose arrays disagree with its count uses what is there.
int realPointCount(const HotspotPolygon& p) {
    // Example: pointCount 5 with 6 x and 6 y values, the closing copy included, gives 5. A
    // negative count gives 0.
    size_t n = static_cast<size_t>(std::max(0, p.pointCount));
    n = std::min({n, p.x.size(), p.y.size(), static_cast<size_t>(kMaxPolygonPoints)});
    return static_cast<int>(n);
}

bool usablePolygon(const HotspotPolygon& p) { return realPointCount(p) >= 3; }

// Inside when no edge has the point on its negative side.
bool insidePolygon(const HotspotPolygon& p, float lx, float ly) {
    const int n = realPointCount(p);
    for (int i = 0; i < n; ++i) {
        // The last edge wraps to point 0, so the closing copy is not needed. A point on an edge
        // gives cross 0 and counts as inside. The test matches the polygon only for a convex one
        // wound so that its interior gives non-negative crosses.
        const int j = i + 1 < n ? i + 1 : 0;
        const float cross = (p.y[j] - p.y[i]) * (lx - p.x[i]) - (ly - p.y[i]) * (p.x[j] - p.x[i]);
        if (cross < 0) return false;
    }
    return true;
}

bool hasNormalPolygon(const ElementDefinition* d) {
    if (!d) return false;
    for (const HotspotPolygon& p : d->polygons)
        if (!p.exclusion && usablePolygon(p)) return true;
    return false;
}

bool hasExclusionPolygon(const ElementDefinition* d) {
    if (!d) return false;
    for (const HotspotPolygon& p : d->polygons)
        if (p.exclusion && usablePolygon(p)) return true;
    return false;
}

// A polygon point placed in the element's scene with its abs values.
void placePoint(const Element& k, const Turn& t, float px, float py, float& x, float& y) {
    // The point is scaled first, then rotated with elementQuad's axes, x along (c, -s) and y along
    // (s, c), then moved to the abs position. shapeTest undoes exactly this.
    const float sx = px * k.absSx, sy = py * k.absSy;
    x = k.absX + sx * t.c + sy * t.s;
    y = k.absY + sy * t.c - sx * t.s;
}

const Element* hotspotOrSelf(const Element& e) {
    const Element* k = elementOf(e.hotspot);
    return k ? k : &e;
}

void convertPoint(const SceneRegistry& registry, const Scene* from, const Scene* to, float& x, float& y) {
    if (from && to && from != to) convertBetweenScenes(registry, *from, *to, x, y);
}

// A convex shape of at most kMaxPolygonPoints points.
struct Shape {
    float x[kMaxPolygonPoints];
    float y[kMaxPolygonPoints];
    int count = 0;
};

// Every shape of a side, placed in its scene and converted into target's
// scene: each polygon, or the quad when there is none. Calls visit(shape)
// until it returns true; returns whether one did.
template <class Visit>
bool forEachShape(const SceneRegistry& registry, const Element& k, const Scene* target, Shape& shape,
                  Visit&& visit) {
    const ElementDefinition* d = k.definition;
    bool any = false;
    if (d) {
        const Turn t = turnOf(k.absAngle);
        for (const HotspotPolygon& p : d->polygons) {
            // Exclusion polygons are visited too; checkCollision rules them out before calling
            // this.
            if (!usablePolygon(p)) continue;
            any = true;
            shape.count = realPointCount(p);
            for (int i = 0; i < shape.count; ++i) {
                placePoint(k, t, p.x[i], p.y[i], shape.x[i], shape.y[i]);
                convertPoint(registry, k.scene, target, shape.x[i], shape.y[i]);
            }
            if (visit(shape)) return true;
        }
    }
    // The quad is only a fallback: once any usable polygon was visited, a refusal of every one of
    // them means no match.
    if (any) return false;
    float q[8];
    elementQuad(k, q);
    shape.count = 4;
    for (int i = 0; i < 4; ++i) {
        shape.x[i] = q[2 * i];
        shape.y[i] = q[2 * i + 1];
        convertPoint(registry, k.scene, target, shape.x[i], shape.y[i]);
    }
    return visit(shape);
}

void project(const Shape& s, float nx, float ny, float& lo, float& hi) {
    // Shapes here always have at least 3 points, so s.x[0] exists.
    lo = hi = s.x[0] * nx + s.y[0] * ny;
    for (int i = 1; i < s.count; ++i) {
        const float d = s.x[i] * nx + s.y[i] * ny;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
}

// The projections of a and b overlap (touching counts) on the normal of
// every edge of a.
bool axisTest(const Shape& a, const Shape& b) {
    for (int i = 0; i < a.count; ++i) {
        const int j = i + 1 < a.count ? i + 1 : 0;
        const float nx = -(a.y[j] - a.y[i]);
        const float ny = a.x[j] - a.x[i];
        // A repeated point gives a zero-length edge, which has no normal to project on.
        if (nx == 0 && ny == 0) continue;
        float aLo, aHi, bLo, bHi;
        project(a, nx, ny, aLo, aHi);
        project(b, nx, ny, bLo, bHi);
        // The comparisons are strict, so intervals that only touch still overlap.
        if (aHi < bLo || bHi < aLo) return false;
    }
    return true;
}

uint32_t setResult(Value* args, bool result) {
    args[0] = Value::makeNumber(result ? 1 : 0);
    return 1;
}

// check_hit(result, element, x, y) or check_hit(result, element, other, n).
uint32_t cmdCheckHit(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) {
    // args[0] is the result slot. Arguments not given read as an empty Value, so missing
    // coordinates become 0.
    const Element* e = given > 1 ? elementOf(args[1]) : nullptr;
    if (!e) return setResult(args, false);
    const Value none;
    const Value& third = given > 2 ? args[2] : none;
    const Value& fourth = given > 3 ? args[3] : none;
    // Example: check_hit(r, a, b, -1) is true when at most one of b's points misses a.
    if (const Element* f = elementOf(third))
        return setResult(args, checkHitPoints(registry, *e, *f, roundToInt(numberOr0(fourth))));
    const float x = static_cast<float>(numberOr0(third));
    const float y = static_cast<float>(numberOr0(fourth));
    return setResult(args, hitTest(registry, *e, x, y));
}

uint32_t cmdCheckCollision(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int given) {
    const Element* e = given > 1 ? elementOf(args[1]) : nullptr;
    const Element* f = given > 2 ? elementOf(args[2]) : nullptr;
    if (!e || !f) return setResult(args, false);
    return setResult(args, checkCollision(registry, *e, *f));
}

}  // namespace

void elementQuad(const Element& e, float corners[8]) {
    const Turn t = turnOf(e.absAngle);
    const float w = e.absW, h = e.absH;
    // The top-left corner is found by stepping back from the anchor point at absX, absY: w*anchorX
    // along the rotated x axis (c, -s) and h*anchorY along the y axis (s, c). Example: angle 0,
    // position 100, 50, size 40 by 20 and anchor 0.5, 0.5 give the corners (80,40), (120,40),
    // (120,60), (80,60).
    const float left = e.absX - t.c * w * e.anchorX - t.s * h * e.anchorY;
    const float top = e.absY + t.s * w * e.anchorX - t.c * h * e.anchorY;
    corners[0] = left;
    corners[1] = top;
    corners[2] = left + t.c * w;
    corners[3] = top - t.s * w;
    corners[4] = corners[2] + t.s * h;
    corners[5] = corners[3] + t.c * h;
    corners[6] = left + t.s * h;
    corners[7] = top + t.c * h;
}

bool coversScreen(const SceneRegistry& registry, const Element& e) {
    // Rotated elements never count, because the test below treats the element as an axis-aligned
    // rectangle.
    if (std::fabs(e.absAngle) >= 0.001f) return false;
    // Example on a 640-wide screen: left -100 with width 640 passes the width test but reaches
    // only 540, so the far-edge test fails.
    const float left = e.absX - e.anchorX * e.absW;
    const float top = e.absY - e.anchorY * e.absH;
    // The far edges count too: a screen-wide element pushed aside covers
    // nothing at the other side.
    return left <= 0.5f && top <= 0.5f && e.absW >= registry.screenWidth - 0.5f &&
           e.absH >= registry.screenHeight - 0.5f && left + e.absW >= registry.screenWidth - 0.5f &&
           top + e.absH >= registry.screenHeight - 0.5f;
}

bool shapeTest(const Element& e, float x, float y) {
    const Turn t = turnOf(e.absAngle);
    const float dx = x - e.absX, dy = y - e.absY;
    // This is the inverse of placePoint's rotation: rx, ry is the point relative to the anchor in
    // the element's unrotated frame. Polygons divide it by the abs scale, giving 0 when the scale
    // is 0. The rectangle uses rx, ry as they are.
    const float rx = dx * t.c - dy * t.s;
    const float ry = dy * t.c + dx * t.s;
    const ElementDefinition* d = e.definition;
    bool normalPolygons = false;
    if (d && !d->polygons.empty()) {
        const float lx = e.absSx != 0 ? rx / e.absSx : 0.0f;
        const float ly = e.absSy != 0 ? ry / e.absSy : 0.0f;
        bool insideNormal = false;
        for (const HotspotPolygon& p : d->polygons) {
            if (!usablePolygon(p)) continue;
            if (!p.exclusion) normalPolygons = true;
            if (!insidePolygon(p, lx, ly)) continue;
            // An exclusion polygon that contains the point wins whatever the order, even after a
            // normal one has matched.
            if (p.exclusion) return false;
            insideNormal = true;
        }
        if (insideNormal) return true;
    }
    // With normal polygons, missing all of them is a miss. With only exclusion polygons, the
    // rectangle decides.
    if (normalPolygons) return false;
    const float u = rx + e.anchorX * e.absW;
    const float v = ry + e.anchorY * e.absH;
    // The test is half-open: the right and bottom edges are outside.
    return u >= 0 && u < e.absW && v >= 0 && v < e.absH;
}

bool hitTest(const SceneRegistry& registry, const Element& e, float x, float y) {
    // The crop element is tested with the point as given, in e's scene.
    if (e.cropElement && !shapeTest(*e.cropElement, x, y)) return false;
    if (const Element* k = elementOf(e.hotspot)) {
        convertPoint(registry, e.scene, k->scene, x, y);
        return shapeTest(*k, x, y);
    }
    return shapeTest(e, x, y);
}

bool checkHitPoints(const SceneRegistry& registry, const Element& e, const Element& f, int n) {
    // Points come from f's hotspot element. When that has no normal polygon, f's own quad corners
    // in f's scene are used instead.
    const Element& k = *hotspotOrSelf(f);
    int passed = 0, failed = 0;
    // True when the answer is known after this point.
    bool decided = false, result = false;
    // Each point is converted into e's scene and goes through the full hitTest, including e's crop
    // and hotspot. Example: n = 2 returns true at the second hit, n = 0 returns false at the first
    // miss, and n = -1 returns false at the second miss.
    auto test = [&](float x, float y, const Scene* from) {
        convertPoint(registry, from, e.scene, x, y);
        const bool hit = hitTest(registry, e, x, y);
        if (n > 0) {
            if (hit && ++passed >= n) decided = result = true;
        } else if (!hit && ++failed > -n) {
            decided = true;
            result = false;
        }
        return decided;
    };
    if (hasNormalPolygon(k.definition)) {
        const Turn t = turnOf(k.absAngle);
        for (const HotspotPolygon& p : k.definition->polygons) {
            if (p.exclusion || !usablePolygon(p)) continue;
            const int count = realPointCount(p);
            for (int i = 0; i < count; ++i) {
                float x, y;
                placePoint(k, t, p.x[i], p.y[i], x, y);
                if (test(x, y, k.scene)) return result;
            }
        }
    } else {
        float q[8];
        elementQuad(f, q);
        for (int i = 0; i < 4; ++i)
            if (test(q[2 * i], q[2 * i + 1], f.scene)) return result;
    }
    // When every point was tried without a decision, n > 0 means too few passed and n <= 0 means
    // too few failed.
    return n <= 0;
}

bool checkCollision(const SceneRegistry& registry, const Element& e, const Element& f) {
    const Element& k = *hotspotOrSelf(e);
    const Element& l = *hotspotOrSelf(f);
    // Any usable exclusion polygon on either hotspot element means no collision, and this is
    // decided before any shape is built.
    if (hasExclusionPolygon(k.definition) || hasExclusionPolygon(l.definition)) return false;
    Shape a, b;
    // l's shapes are converted into k's scene. Every pair of shapes is tested, and the first
    // overlapping pair ends both loops.
    return forEachShape(registry, k, k.scene, a, [&](const Shape& shapeA) {
        return forEachShape(registry, l, k.scene, b, [&](const Shape& shapeB) {
            // Separated when an edge of either shape gives a separating
            // axis; touching still collides.
            return axisTest(shapeA, shapeB) && axisTest(shapeB, shapeA);
        });
    });
}

void installHitCommands(SceneRegistry& registry, ScriptRuntime& rt) {
    // Through the registry, so the `&check_hit` function values call the
    // same code as the statements.
    if (rt.global()) {
        registerCommand(rt, 64, "check_hit", bindState<cmdCheckHit>(registry), 4, 0);
        registerCommand(rt, 65, "check_collision", bindState<cmdCheckCollision>(registry), 3, 0);
    }
    // The implementations are bound whether or not registration ran, so the same slots always call
    // into this registry.
    rt.commands[64].implementation = bindState<cmdCheckHit>(registry);
    rt.commands[65].implementation = bindState<cmdCheckCollision>(registry);
}

}  // namespace mengine
