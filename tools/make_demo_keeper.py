#!/usr/bin/env python3
"""Makes the lighthouse keeper of the demo: one page picture drawn with
ImageMagick, its atlas, and the skeleton (bones, slots, regions, a weighted
coat mesh, and the idle and walk animations), written by hand here as
numbers. Two exports share the art: spine_keeper idles, spine_keeper_walking
walks (its skeleton holds only the walk, which then plays at once).

Run from anywhere: python3 tools/make_demo_keeper.py
"""
import json
import os
import subprocess

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SCENE = os.path.join(ROOT, "demo", "data", "ch1", "lighthouse")

# Regions on a 128 × 128 page: name, x, y, width, height.
REGIONS = [
    ("coat", 0, 0, 56, 96),
    ("leg", 56, 0, 20, 72),
    ("arm", 76, 0, 16, 64),
    ("head", 88, 64, 40, 40),
    ("cap", 0, 96, 44, 16),
]

PAGE_DRAWING = [
    # coat: navy with a belt and brass buttons
    "-fill '#23395b' -draw 'rectangle 0,0 55,95'",
    "-fill '#4a3520' -draw 'rectangle 0,60 55,66'",
    "-fill '#d8b040' -draw 'circle 28,20 28,23' -draw 'circle 28,38 28,41' -draw 'circle 28,78 28,81'",
    # leg: trousers and a boot
    "-fill '#303030' -draw 'rectangle 56,0 75,57' -fill '#141414' -draw 'rectangle 56,58 75,71'",
    # arm: sleeve and hand
    "-fill '#2b4570' -draw 'rectangle 76,0 91,51' -fill '#e0b48a' -draw 'rectangle 77,52 90,63'",
    # head: face, white beard, eyes
    "-fill '#e8c39e' -draw 'circle 108,84 108,65'",
    "-fill '#f0f0f0' -draw 'ellipse 108,96 16,9 0,180'",
    "-fill '#202020' -draw 'circle 101,80 101,82' -draw 'circle 115,80 115,82'",
    # cap with its peak
    "-fill '#1b2a44' -draw 'rectangle 4,96 39,107' -fill '#101828' -draw 'rectangle 0,108 43,111'",
]


def atlas_text(page):
    lines = ["", page, "size: 128,128", "format: RGBA8888", "filter: Linear,Linear", "repeat: none"]
    for name, x, y, w, h in REGIONS:
        lines += [name, "  rotate: false", f"  xy: {x}, {y}", f"  size: {w}, {h}", f"  orig: {w}, {h}",
                  "  offset: 0, 0", "  index: -1"]
    return "\n".join(lines) + "\n"


def bezier(key):
    key["curve"] = [0.25, 0, 0.75, 1]
    return key


def rotate(*pairs):
    return [bezier({"time": t, "angle": a}) for t, a in pairs]


IDLE = {
    "bones": {
        "torso": {"rotate": rotate((0, 0), (1, 2), (2, 0))},
        "head": {"rotate": rotate((0, 0), (1, -4), (2, 0))},
        "arm_back": {"rotate": rotate((0, 0), (1, 4), (2, 0))},
        "arm_front": {"rotate": rotate((0, 0), (1, -4), (2, 0))},
        "hips": {"translate": [bezier({"time": 0, "x": 0, "y": 0}), bezier({"time": 1, "x": 0, "y": -2}),
                               {"time": 2, "x": 0, "y": 0}]},
    }
}

WALK = {
    "bones": {
        "leg_back": {"rotate": rotate((0, 25), (0.5, -25), (1, 25))},
        "leg_front": {"rotate": rotate((0, -25), (0.5, 25), (1, -25))},
        "arm_back": {"rotate": rotate((0, -20), (0.5, 20), (1, -20))},
        "arm_front": {"rotate": rotate((0, 20), (0.5, -20), (1, 20))},
        "torso": {"rotate": rotate((0, -3), (0.5, -1), (1, -3))},
        "hips": {"translate": [bezier({"time": t, "x": 0, "y": y})
                               for t, y in ((0, 0), (0.25, 6), (0.5, 0), (0.75, 6), (1, 0))]},
    }
}


def coat_mesh():
    # Six vertices, 56 wide and 96 tall around the torso's origin: the
    # bottom pair follows the hips, the middle pair both, the top pair the
    # torso, so the coat bends as the keeper breathes and leans.
    uvs = [0, 1, 1, 1, 0, 0.5, 1, 0.5, 0, 0, 1, 0]
    points = [(-28, -4), (28, -4), (-28, 44), (28, 44), (-28, 92), (28, 92)]
    vertices = []
    for i, (x, y) in enumerate(points):
        if i < 2:
            vertices += [1, 1, x, y, 1]  # hips (bone 1), whose origin is the torso's
        elif i < 4:
            vertices += [2, 1, x, y, 0.5, 2, x, y, 0.5]
        else:
            vertices += [1, 2, x, y, 1]  # torso (bone 2)
    return {"type": "mesh", "path": "coat", "uvs": uvs, "triangles": [0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4],
            "vertices": vertices, "hull": 6, "width": 56, "height": 96}


def skeleton(animations):
    bones = [
        {"name": "root"},
        {"name": "hips", "parent": "root", "y": 72},
        {"name": "torso", "parent": "hips"},
        {"name": "head", "parent": "torso", "y": 92},
        {"name": "leg_back", "parent": "hips", "x": -12},
        {"name": "leg_front", "parent": "hips", "x": 12},
        {"name": "arm_back", "parent": "torso", "x": -26, "y": 84},
        {"name": "arm_front", "parent": "torso", "x": 26, "y": 84},
    ]
    slots = [
        {"name": "arm_back", "bone": "arm_back", "color": "b4b4b4ff", "attachment": "arm"},
        {"name": "leg_back", "bone": "leg_back", "color": "c8c8c8ff", "attachment": "leg"},
        {"name": "leg_front", "bone": "leg_front", "attachment": "leg"},
        {"name": "coat", "bone": "torso", "attachment": "coat"},
        {"name": "head", "bone": "head", "attachment": "head"},
        {"name": "cap", "bone": "head", "attachment": "cap"},
        {"name": "arm_front", "bone": "arm_front", "attachment": "arm"},
    ]
    leg = {"leg": {"y": -36, "width": 20, "height": 72}}
    arm = {"arm": {"y": -30, "width": 16, "height": 64}}
    skin = {
        "arm_back": arm, "arm_front": arm, "leg_back": leg, "leg_front": leg,
        "coat": {"coat": coat_mesh()},
        "head": {"head": {"y": 20, "width": 40, "height": 40}},
        "cap": {"cap": {"y": 40, "width": 44, "height": 16}},
    }
    return {"skeleton": {"width": 80, "height": 212}, "bones": bones, "slots": slots,
            "skins": {"default": skin}, "animations": animations}


def write_export(name, animations):
    folder = os.path.join(SCENE, "spine_" + name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"_{name}.atlas"), "w") as f:
        f.write(atlas_text("keeper.png"))
    with open(os.path.join(folder, f"_{name}.json"), "w") as f:
        json.dump(skeleton(animations), f, indent=1)
        f.write("\n")
    command = "convert -size 128x128 xc:none " + " ".join(PAGE_DRAWING) + " -strip PNG32:'" + \
        os.path.join(folder, "keeper.png") + "'"
    subprocess.run(command, shell=True, check=True)


write_export("keeper", {"ed_idle": IDLE, "ed_walk": WALK})
write_export("keeper_walking", {"ed_walk": WALK})
