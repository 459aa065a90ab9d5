// Staging records of a scene's saved state (changed elements, groups, sounds,
// script state, tick counter, overlay scene) and their transfer routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/save_script.h"

namespace mengine {

struct SavedElementRef {
    std::string scene;  // empty: none
    std::string name;
    bool operator==(const SavedElementRef&) const = default;
};

// One changed element: the mask says which parts are present.
struct SavedElement {
    std::string name;
    int32_t mask = 0;
    float time = 0;
    int32_t animationFrom = 0, animationTo = 0;
    float speed = 1;
    float previousTime = 0;
    float x = 0, y = 0, z = 0, angle = 0;
    int32_t fadeElapsed = 0, fadeDuration = 0;
    int32_t blendElapsed = 0, blendDuration = 0;
    int16_t alpha = 1024;
    uint8_t tint[3] = {0, 0, 0};
    SavedElementRef parent;
    float offset[3] = {0, 0, 0};
    float typingCount = 0;
    int16_t typingSpeed = 0;
    SavedElementRef hotspot, imageSource, crop;
    float width = 0, height = 0;
    float scale[3] = {1, 1, 1};
    SavedPropertyList properties;
    bool has(uint32_t bit) const { return (static_cast<uint32_t>(mask) & bit) != 0; }
};
bool operator==(const SavedElement& a, const SavedElement& b);

struct SavedScene {
    std::string name;
    std::vector<SavedElement> elements;
    std::vector<SavedNamedProperties> groups;
    std::vector<SavedNamedProperties> sounds;
    SavedScriptState script;
    int32_t tickCounter = 0;
    std::string overlayScene;  // empty: none
};
bool operator==(const SavedScene& a, const SavedScene& b);

// The element record after the element's name.
void transfer(SaveStream& s, SavedElement& e);
// The scene record after the scene's name.
void transfer(SaveStream& s, SavedScene& scene);

}  // namespace mengine
