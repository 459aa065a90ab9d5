// Hotspot polygons of element definitions: finishing what a description
// read (centres, growth, closing, areas, the hotspot centre).
#pragma once

#include "scene/element.h"

namespace mengine {

// Finishes the definition's polygons once all points are read. Polygons
// with fewer than 3 or more than 100 points are dropped (the polygon count
// shrinks). Each polygon gets its centre (mean of its points); unless the
// definition is a particle system, points are moved `growth` pixels outward
// from that centre; the polygon is closed, its edge triangle areas and area
// computed. The hotspot centre becomes the centre of the bounding box of the
// normal polygons (×16) unless the description gave one. Polygons already
// finished are left as they are.
void finaliseHotspot(ElementDefinition& definition, float growth);

// The hotspot centre override of a description (pixels; stored ×16).
void setHotspotCentre(ElementDefinition& definition, float x, float y);

}  // namespace mengine
