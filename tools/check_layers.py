#!/usr/bin/env python3
"""Checks that includes run one way through the layers of source/.

A file may include headers of its own layer and of the layers below it,
never of a layer above. The order, lowest first, is the list below; the
core's parts are layers of their own. The script layer binds engine
variables through hooks, so it does not include the run loop either.
Prints each wrong include and exits 1 when there is one.
"""
import os
import re
import sys

ORDER = [
    "platform",
    "core/base", "core/save", "core/files", "core/pictures", "core/assets", "core/particles", "core/text", "core/display",
    "core/sound", "core/video", "core/skeleton", "core/net", "core/run",
    "script", "scene", "game",
    "entry",
]
# Includes that the order alone would allow but that must not be.
FORBIDDEN = {
    "script": ["core/run"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    for layer in sorted(ORDER, key=len, reverse=True):
        if path == layer or path.startswith(layer + "/"):
            return layer
    return None


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "source")
    root = os.path.normpath(root)
    faults = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".c", ".inc")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            own = layer_of(path)
            if own is None:
                faults.append(f"{path}: not in any layer ({', '.join(ORDER)})")
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                target = layer_of(included)
                if target is None:
                    if "/" in included:
                        faults.append(f"{path}: includes {included}, which is in no layer")
                    continue
                if ORDER.index(target) > ORDER.index(own):
                    faults.append(f"{path}: {own} includes {included} of the higher layer {target}")
                for banned in FORBIDDEN.get(own, []):
                    if target == banned:
                        faults.append(f"{path}: {own} must not include {included} ({banned})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} wrong include(s); order, lowest first: {' < '.join(ORDER)}")
        return 1
    print("check_layers: includes run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
