/*
 * Completes the hotspot polygons of an element definition once its points are read.
 * finaliseHotspot drops unfinished polygons of a bad size, caps the count, and hands each
 * unfinished one to finalisePolygon, which sets its centre, optional outward growth, closing point
 * and fan areas. It then sums the normal polygons' area, counts the exclusion polygons and sets
 * the hotspot centre in sixteenths of a pixel. The finalised flag makes later calls skip the
 * per-polygon work, so growth is applied only once, while the totals are recomputed on each call.
 */
#include "scene/hotspot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/numbers.h"

namespace mengine {

namespace {

int16_t sixteenths(float pixels) {
    // Pixels become sixteenths, rounded and clamped to ±32767 to fit int16: 10.3 gives 164.8,
    // stored as 165.
    return static_cast<int16_t>(std::clamp(roundToInt(static_cast<double>(pixels) * 16.0), -32767, 32767));
}

void finalisePolygon(HotspotPolygon& polygon, bool grow, float growth) {
    // The caller keeps only polygons of at least 3 points, so n is not 0 here and x[0] exists.
    const int n = static_cast<int>(polygon.x.size());
    polygon.pointCount = n;
    double sumX = 0, sumY = 0;
    for (int i = 0; i < n; ++i) {
        sumX += polygon.x[i];
        sumY += polygon.y[i];
    }
    polygon.centreX = static_cast<float>(sumX / n);
    polygon.centreY = static_cast<float>(sumY / n);
    // The centre is taken before growth and stays the reference for the areas. Example: point (10,
    // 0) with centre (0, 0) and growth 2 moves to (12, 0).
    if (grow && growth != 0) {
        for (int i = 0; i < n; ++i) {
            const float dx = polygon.x[i] - polygon.centreX;
            const float dy = polygon.y[i] - polygon.centreY;
            const float squared = dx * dx + dy * dy;
            // A point on the centre has no outward direction.
            if (!(squared > 0.001f)) continue;
            const float length = std::sqrt(squared);
            polygon.x[i] += dx / length * growth;
            polygon.y[i] += dy / length * growth;
        }
    }
    // The closing copy goes in after growth, so it matches the moved first point and lets the edge
    // loop read i + 1 without wrapping. pointCount was set earlier and does not count it.
    polygon.x.push_back(polygon.x[0]);
    polygon.y.push_back(polygon.y[0]);
    polygon.edgeAreas.assign(n, 0.0f);
    float total = 0;
    for (int i = 0; i < n; ++i) {
        const float ax = polygon.x[i] - polygon.centreX, ay = polygon.y[i] - polygon.centreY;
        const float bx = polygon.x[i + 1] - polygon.centreX, by = polygon.y[i + 1] - polygon.centreY;
        // This is the triangle of the centre and edge i. The mean of a convex polygon's points
        // lies inside it, so the areas sum to its area: a 2 by 2 square gives four triangles of
        // area 1, total 4.
        const float area = std::fabs(ax * by - ay * bx) * 0.5f;
        polygon.edgeAreas[i] = area;
        total += area;
    }
    polygon.area = total;
    polygon.finalised = true;
}

}  // namespace

void finaliseHotspot(ElementDefinition& definition, float growth) {
    auto& polygons = definition.polygons;
    // Unfinished polygons with too few or too many points are not kept.
    polygons.erase(std::remove_if(polygons.begin(), polygons.end(),
                                  [](const HotspotPolygon& p) {
                                      // Finished polygons are always kept, whatever their size.
                                      if (p.finalised) return false;
                                      const size_t n = std::min(p.x.size(), p.y.size());
                                      return n < 3 || n > static_cast<size_t>(kMaxPolygonPoints);
                                  }),
                   polygons.end());
    // Polygons beyond kMaxPolygons are dropped from the end.
    if (polygons.size() > static_cast<size_t>(kMaxPolygons)) polygons.resize(kMaxPolygons);

    const bool grow = !(definition.kindBits & kKindParticles);
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    bool anyNormal = false;
    definition.normalPolygonArea = 0;
    definition.exclusionPolygonCount = 0;
    for (HotspotPolygon& polygon : polygons) {
        if (!polygon.finalised) {
            const size_t n = std::min(polygon.x.size(), polygon.y.size());
            // x and y are trimmed to the same length before finishing.
            polygon.x.resize(n);
            polygon.y.resize(n);
            finalisePolygon(polygon, grow, growth);
        }
        if (polygon.exclusion) {
            ++definition.exclusionPolygonCount;
            continue;
        }
        definition.normalPolygonArea += polygon.area;
        anyNormal = true;
        // Only the real points count toward the bounding box, not the closing copy.
        for (int i = 0; i < polygon.pointCount; ++i) {
            minX = std::min(minX, polygon.x[i]);
            maxX = std::max(maxX, polygon.x[i]);
            minY = std::min(minY, polygon.y[i]);
            maxY = std::max(maxY, polygon.y[i]);
        }
    }
    definition.polygonCount = static_cast<uint8_t>(polygons.size());
    // Without a normal polygon, or with an override, the earlier centre stays.
    if (anyNormal && !definition.hotspotCentreOverride) {
        definition.hotspotCentreX = sixteenths((minX + maxX) * 0.5f);
        definition.hotspotCentreY = sixteenths((minY + maxY) * 0.5f);
    }
}

void setHotspotCentre(ElementDefinition& definition, float x, float y) {
    // The override flag keeps finaliseHotspot from replacing this centre later.
    definition.hotspotCentreOverride = true;
    definition.hotspotCentreX = sixteenths(x);
    definition.hotspotCentreY = sixteenths(y);
}

}  // namespace mengine
