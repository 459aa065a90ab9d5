#include "scene/scene_update.h"

#include "scene/scene_camera.h"
#include "scene/scene_elements.h"

namespace mengine {

// First cut: local values only, no parents. Replaced by the full update.
void updateScene(SceneRegistry& registry, Scene& scene, bool sort) {
    for (Element* e : scene.updateList) {
        if (!e) continue;
        e->absX = e->values[ValueX];
        e->absY = e->values[ValueY];
        e->absZ = e->values[ValueZ];
        e->absSx = e->values[ValueScaleX];
        e->absSy = e->values[ValueScaleY];
        e->absAngle = e->values[ValueAngle];
        e->absW = e->absSx * elementBaseWidth(*e);
        e->absH = e->absSy * elementBaseHeight(*e);
        e->effectiveAlpha = e->visible() ? static_cast<int16_t>(e->alpha * e->values[ValueAlpha]) : 0;
    }
    (void)sort;
    recomputeCamera(registry, scene, 0, 0);
    scene.sceneAlpha = 1;
    scene.blacknessAlpha = 0;
    scene.firstToDraw = -1;
    scene.updateRequested = false;
}

void setElementParent(Element& e, Element* parent) { e.parent = parent; }

}  // namespace mengine
