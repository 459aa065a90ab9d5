// The registry of scenes: the interface scene "game" at index 0 and one scene
// per line of data/scenes.cfg, with names, folders, parents and kinds, and
// each scene's script object with the variables the engine shares with it.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/atom.h"
#include "core/value.h"

namespace mengine {

class MConfigurationAsset;
class ScriptRuntime;
struct ScriptObject;

struct Scene {
    Atom* name = nullptr;
    Atom* baseName = nullptr;   // the name after its last '.', for file names
    Atom* folder = nullptr;
    Scene* parent = nullptr;
    int registryIndex = 0;
    int districtIndex = 0;

    bool system = false;
    bool gameplay = false;
    bool main = false;
    bool play = false;
    bool sub = false;
    bool zoomZone = false;
    bool zoom = false;
    bool puzzle = false;
    bool matchThree = false;
    bool minishow = false;
    bool hiddenObject = false;
    bool item = false;
    bool temporary = false;

    ScriptObject* script = nullptr;

    // Camera and overlay numbers shared with the scene script.
    Value cameraX, cameraY, cameraScale, cameraScaleX, cameraScaleY;
    Value zoomScale, zoomScaleX, zoomScaleY, zoomAlpha, zoomCameraScale, zoomCameraOffset;
    Value backgroundBlacknessAlpha;
    Value pointerX, pointerY;
    Value openTime, closeTime, isOpened;
    Value isPassiveScene, noInventory, noPointer, noHud, layer, isSerializable;

    std::string folderText() const { return folder ? std::string(folder->view()) : std::string(); }
    std::string baseNameText() const { return baseName ? std::string(baseName->view()) : std::string(); }
};

// True when the build configuration holds key with a text that lists name
// enclosed in colons (":a:b:" lists a and b).
bool isListed(const MConfigurationAsset* config, std::string_view key, std::string_view name);

// The extension of scene descriptions: "mscene" with BuildSupportMScene.
const char* sceneDescriptionExtension(const MConfigurationAsset* config);

// The kind flags of a scene from its folder, names and parent.
void classifyScene(Scene& scene, const MConfigurationAsset* config);

class SceneRegistry {
public:
    // Registration: the interface scene, then data/scenes.cfg read through
    // the archives. With a runtime each scene gets its script object, its
    // own script text and its variables, and is registered as a `+` name in
    // the interface scene. The runtime may be null (tests of the model).
    void build(ScriptRuntime* rt, const MConfigurationAsset* config);

    // First scene of that name in registry order; nullptr when none.
    Scene* find(const Atom* name) const;
    Scene* find(std::string_view name) const;

    size_t size() const { return scenes_.size(); }
    Scene& at(size_t index) { return *scenes_[index]; }
    const Scene& at(size_t index) const { return *scenes_[index]; }

    Scene* interfaceScene = nullptr;
    Scene* guiImages = nullptr;
    Scene* hud = nullptr;
    Scene* overHud = nullptr;
    Scene* overlay = nullptr;
    Scene* inventory = nullptr;
    Scene* console = nullptr;
    Scene* particles = nullptr;
    Scene* loading = nullptr;
    Scene* pointers = nullptr;
    std::vector<Scene*> zoomTemplates;

    // The name of the loading scene (a restart may name another one).
    std::string loadingSceneName = "loading_se";

private:
    Scene* addScene(ScriptRuntime* rt, const MConfigurationAsset* config, std::string_view name,
                    const std::string& folder, Scene* parent);
    void registerLine(ScriptRuntime* rt, const MConfigurationAsset* config, std::string_view line);
    void bindSceneVariables(ScriptRuntime& rt, Scene& scene);

    std::deque<std::unique_ptr<Scene>> scenes_;
};

}  // namespace mengine
