// A hand-written skeleton and atlas whose numbers the tests work out by
// hand: bones root → hip (x 10, y 20, turned 90°) → arm (x 5, scale x 2),
// and free (only translation) on hip; slots body (region), glow (trimmed
// region, additive), shade (mesh, multiply), skin (weighted mesh) and box
// (bounding box).
#pragma once

#include <string>

namespace skeleton_fixture {

// Page 64 × 32: square at 0,0 (16 × 16), tall stored turned at 16,0
// (8 × 16, taking 16 × 8 of the page), trimmed at 32,0 (10 × 12 of an
// original 16 × 16, offset 2,1).
inline const std::string kAtlas =
    "\n"
    "page.png\n"
    "size: 64,32\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "square\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 16, 16\n"
    "  orig: 16, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "tall\n"
    "  rotate: true\n"
    "  xy: 16, 0\n"
    "  size: 8, 16\n"
    "  orig: 8, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "trimmed\n"
    "  rotate: false\n"
    "  xy: 32, 0\n"
    "  size: 10, 12\n"
    "  orig: 16, 16\n"
    "  offset: 2, 1\n"
    "  index: -1\n";

// Spine-format skeleton JSON read together with kAtlas. The weighted mesh lists, per vertex, a
// bone count and then bone index, x, y and weight per bone. Vertex 0 is hip's origin at weight 1,
// vertex 1 is hip's (2, 0) and arm's origin at 0.5 each, and vertex 2 is root's (3, 4). ed_idle
// and ed_walk are the names the default animation queue plays. later_curves gives a bezier as
// curve, c2, c3 and c4 fields, equal_times puts two keys at time 1, and frozen has one key and so
// a length of 0.
inline const std::string kSkeleton = R"({
"skeleton": { "hash": "fixture", "spine": "3.6.53", "width": 40, "height": 40 },
"bones": [
  { "name": "root" },
  { "name": "hip", "parent": "root", "x": 10, "y": 20, "rotation": 90 },
  { "name": "arm", "parent": "hip", "x": 5, "scaleX": 2 },
  { "name": "free", "parent": "hip", "transform": "onlyTranslation" }
],
"slots": [
  { "name": "body", "bone": "hip", "color": "ff800080", "attachment": "square" },
  { "name": "glow", "bone": "arm", "attachment": "trimmed", "blend": "additive" },
  { "name": "shade", "bone": "root", "attachment": "mesh", "blend": "multiply" },
  { "name": "skin", "bone": "root", "attachment": "weighted" },
  { "name": "box", "bone": "root", "attachment": "hit" }
],
"skins": { "default": {
  "body": { "square": { "width": 16, "height": 16 } },
  "glow": {
    "trimmed": { "width": 16, "height": 16 },
    "tall": { "width": 8, "height": 16 }
  },
  "shade": { "mesh": { "type": "mesh", "path": "square", "uvs": [ 0, 0, 1, 0, 1, 1, 0, 1 ],
    "triangles": [ 0, 1, 2, 0, 2, 3 ], "vertices": [ -5, 5, 5, 5, 5, -5, -5, -5 ], "hull": 4 } },
  "skin": { "weighted": { "type": "mesh", "path": "trimmed", "uvs": [ 0, 0, 1, 0, 0, 1 ],
    "triangles": [ 0, 1, 2 ],
    "vertices": [ 1, 1, 0, 0, 1,  2, 1, 2, 0, 0.5, 2, 0, 0, 0.5,  1, 0, 3, 4, 1 ], "hull": 3 } },
  "box": { "hit": { "type": "boundingbox", "vertexCount": 3, "vertices": [ 0, 0, 1, 0, 0, 1 ] } }
} },
"animations": {
  "ed_idle": { "bones": { "hip": { "rotate": [
    { "time": 0, "angle": 30, "curve": "stepped" },
    { "time": 1, "angle": 90 },
    { "time": 2, "angle": 0, "curve": [ 0.25, 0, 0.75, 1 ] },
    { "time": 3, "angle": 90 } ] } } },
  "ed_walk": { "bones": {
    "hip": { "translate": [ { "time": 0, "x": 0, "y": 0 }, { "time": 1, "x": 10, "y": -4 } ] },
    "arm": { "scale": [ { "time": 0, "x": 1, "y": 1 }, { "time": 1, "x": 3, "y": 2 } ] } } },
  "colours": {
    "slots": {
      "body": { "color": [ { "time": 0, "color": "ffffffff" }, { "time": 1, "color": "00000000" } ] },
      "glow": { "attachment": [ { "time": 0.5, "name": "tall" }, { "time": 1.5, "name": null } ] } },
    "drawOrder": [ { "time": 0.5, "offsets": [ { "slot": "box", "offset": -4 } ] }, { "time": 1.5 } ] },
  "later_curves": { "bones": { "hip": { "rotate": [
    { "time": 0, "angle": 0, "curve": 0.25, "c2": 0, "c3": 0.75, "c4": 1 },
    { "time": 1, "angle": 90 } ] } } },
  "equal_times": { "bones": { "hip": { "rotate": [
    { "time": 0, "angle": 0 }, { "time": 1, "angle": 10 }, { "time": 1, "angle": 20 },
    { "time": 2, "angle": 20 } ] } } },
  "frozen": { "bones": { "hip": { "rotate": [ { "time": 0, "angle": 45 } ] } } }
}
})";

}  // namespace skeleton_fixture
