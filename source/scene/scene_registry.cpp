/*
 * Builds the scene list from the interface scene and the lines of data/scenes.cfg. build reads and
 * trims each line, and registerLine finds the parent by name from the path and checks that a
 * description file exists, trying a "tools/" folder second. addScene creates the Scene, loads its
 * settings, classifies it and, with a runtime, gives it a script object whose variables the engine
 * shares. A parent is looked up by name among scenes already added, so its line must come first.
 * Afterwards build keeps pointers to well-known scenes and publishes each scene as a `+` name of
 * the interface scene.
 */
#include "scene/scene_registry.h"

#include <cstdio>

#include "core/assets/build_settings.h"
#include "core/assets/config.h"
#include "core/base/line_reader.h"
#include "core/files/resource.h"
#include "platform/log.h"
#include "script/runtime.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// Longest scenes.cfg line and most lines taken: the file is untrusted.
constexpr size_t kMaxLineLength = 1024;
constexpr size_t kMaxScenes = 4096;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A key counts as set only when its integer value is non-zero; a missing key reads as the default
// 0.
bool hasNumberKey(const MConfigurationAsset* config, const std::string& key) {
    return config && config->getInt(key, 0) != 0;
}

// A readable file of non-zero size.
bool nonEmptyFile(const std::string& path) {
    ResourceFileInfo info;
    // False when stat fails, when the path is a folder or when the file is empty.
    return resources().stat(path, info) && !info.isDirectory && info.size > 0;
}

// For example, folder "data/a" and name "b" without BuildSupportMScene give "data/a/_b.scene".
std::string descriptionPath(const std::string& folder, std::string_view name, const MConfigurationAsset* config) {
    return folder + "/_" + std::string(name) + "." + sceneDescriptionExtension(config);
}

Value textValue(std::string_view text) { return Value::makeText(atoms().intern(text)); }

}  // namespace

// Enclosing name in colons makes "a" not match inside ":ab:". The list's first and last names are
// found only when the text itself begins and ends with ':', as in ":a:b:".
bool isListed(const MConfigurationAsset* config, std::string_view key, std::string_view name) {
    if (!config) return false;
    const ConfigEntry* entry = config->find(key);
    if (!entry || !entry->value.isText() || !entry->value.atom) return false;
    std::string pattern = ":" + std::string(name) + ":";
    return contains(entry->value.atom->view(), pattern);
}

const char* sceneDescriptionExtension(const MConfigurationAsset* config) {
    return hasNumberKey(config, "BuildSupportMScene") ? "mscene" : "scene";
}

// Without a folder the view is empty, so the scene is not a system scene and becomes gameplay. The
// configuration keys below can still add gameplay to a system scene.
void classifyScene(Scene& s, const MConfigurationAsset* config) {
    std::string_view folder = s.folder ? s.folder->view() : std::string_view();
    std::string_view name = s.name->view();
    std::string_view base = s.baseName->view();
    if (folder.starts_with("data/_interface") || folder.starts_with("tools/data/_interface")) s.system = true;
    else s.gameplay = true;

    // A main scene is always a play scene as well.
    if (hasNumberKey(config, "is_main_scene_" + std::string(name))) s.main = s.play = true;
    if (isListed(config, "is_play_scene", name)) s.play = true;
    if (isListed(config, "is_gameplay_scene", name)) s.gameplay = true;
    if (hasNumberKey(config, "is_gameplay_scene_" + std::string(name))) s.gameplay = true;

    // Prefix rules on the base name: the first whose prefix matches ends the
    // search, also when its condition (gameplay, a parent) does not hold;
    // the catch-all is for other base names only, so a misfiled zoom or
    // hidden-object scene does not become a main location.
    const bool withParent = s.parent != nullptr;
    const bool oldStyle = hasNumberKey(config, "BuildSupportOldStyleScenes");
    bool wantsParent = false;
    auto puzzle = [&] {
        s.puzzle = s.play = true;
        if (base.ends_with("_ms")) s.minishow = true;
    };
    if (base.starts_with("item_")) {
        s.gameplay = s.item = true;
    } else if (base.starts_with("zz_")) {
        wantsParent = true;
        if (s.gameplay && withParent) {
            s.zoomZone = true;
            if (base.starts_with("zz_m3_")) s.matchThree = true;
        }
    } else if (base.starts_with("zs_")) {
        wantsParent = true;
        if (s.gameplay && withParent) s.zoom = s.play = true;
    } else if (base.starts_with("pz_")) {
        wantsParent = true;
        if (s.gameplay && withParent) puzzle();
    } else if (base == "ho" || base.starts_with("ho_")) {
        wantsParent = true;
        if (s.gameplay && withParent) s.play = s.hiddenObject = true;
    } else if (base.starts_with("m3_")) {
        // m3_ scenes need no parent, unlike the other gameplay prefixes.
        if (s.gameplay) s.matchThree = s.play = s.main = true;
    } else if (oldStyle && base.starts_with("mg_")) {
        wantsParent = true;
        if (s.gameplay && withParent) puzzle();
    } else if (oldStyle && base.starts_with("cs_")) {
        s.play = true;
        if (s.gameplay) s.zoom = true;
    } else if (base.starts_with("sub_")) {
        s.sub = true;
    } else if (!withParent && !s.system) {
        s.play = s.main = true;
    }
    if (wantsParent && !withParent)
        report(LogWarning, "Scene",
               "scene %s has no parent scene, so its name's prefix gives it no kind "
               "(its parent's line must come before it in data/scenes.cfg)",
               std::string(name).c_str());
}

// Compares atom pointers, not texts, and a null name finds nothing. The search is linear in
// registry order, so the first duplicate wins.
Scene* SceneRegistry::find(const Atom* name) const {
    if (!name) return nullptr;
    for (const auto& s : scenes_)
        if (s->name == name) return s.get();
    return nullptr;
}

// Compares texts, so it also finds names interned elsewhere.
Scene* SceneRegistry::find(std::string_view name) const {
    for (const auto& s : scenes_)
        if (s->name->view() == name) return s.get();
    return nullptr;
}

// The base name is the part after the last '.', so "loc.room" gives "room". Hidden-object scenes
// under a parent are registered with the parent's name as a prefix: parent "hall" and name "ho"
// give "hall_ho". A '~' cuts the rest, so "room~2" registers as "room".
Scene* SceneRegistry::addScene(ScriptRuntime* rt, const MConfigurationAsset* config, std::string_view name,
                               const std::string& folder, Scene* parent) {
    auto owned = std::make_unique<Scene>();
    Scene& s = *owned;
    s.parent = parent;
    s.folder = atoms().internPermanent(folder);
    size_t dot = name.rfind('.');
    std::string_view base = dot == std::string_view::npos ? name : name.substr(dot + 1);
    s.baseName = atoms().internPermanent(base);
    std::string registered(name);
    if (parent && (name == "ho" || name.starts_with("ho_")))
        registered = std::string(parent->name->view()) + "_" + std::string(name);
    size_t tilde = registered.find('~');
    if (tilde != std::string::npos) registered.resize(tilde);
    s.name = atoms().internPermanent(registered);
    // Settings and the own script are named after the base name, not the registered name.
    s.settings = std::make_unique<MConfigurationAsset>(folder + "/_" + std::string(base) + ".sxcfg");
    s.settings->load();
    classifyScene(s, config);
    s.districtIndex = 0;
    s.cameraScale = s.cameraScaleX = s.cameraScaleY = Value::makeNumber(1);
    s.zoomScaleX = s.zoomScaleY = Value::makeNumber(1);
    s.openTime = s.closeTime = Value::makeNumber(0.5);
    // Before the first open the scene reads as closed, as after a close.
    s.isOpened = Value::makeNumber(0);

    if (rt) {
        // The second argument is true only for the first scene added, which build makes the
        // interface scene.
        s.script = rt->createScriptObject(s.name, scenes_.empty());
        s.script->folder = folder;
        s.script->scene = makeObjectValue(KindScene, &s);
        // The own script lives in the scene's own folder under its base name.
        std::string path = folder + "/_" + std::string(base) + ".script";
        s.script->ownScriptKnown = true;
        s.script->ownScriptName = atoms().internPermanent(path);
        s.script->hasOwnScript = resources().readText(path, s.script->ownScript);
        // A failed read leaves no partial text behind.
        if (!s.script->hasOwnScript) s.script->ownScript.clear();
        bindSceneVariables(*rt, s);
    }
    // registryIndex is the scene's position in scenes_, taken before the push.
    s.registryIndex = static_cast<int>(scenes_.size());
    scenes_.push_back(std::move(owned));
    // Checks the name as listed, before the '~' cut and the "ho" prefix.
    if (name.starts_with("template_zz_")) zoomTemplates.push_back(&s);
    return &s;
}

// set assigns a value once at binding, so later flag changes on the Scene are not seen by the
// script. bindSlot hands the runtime the address of a Scene field, which the engine and the script
// then both use.
void SceneRegistry::bindSceneVariables(ScriptRuntime& rt, Scene& s) {
    ScriptObject* so = s.script;
    auto set = [&](const char* name, const Value& v) {
        VariableRef ref = rt.resolve(so, PrefixVariable, atoms().internPermanent(name), true);
        // A name the runtime does not resolve is left unset.
        if (ref.variable) *ref.variable->slot = v;
    };
    auto flag = [&](const char* name, bool on) { set(name, Value::makeNumber(on ? 1 : 0)); };
    auto bindSlot = [&](const char* name, Value* slot) {
        bindEngineVariable(rt, so, atoms().internPermanent(name), slot);
    };
    set("Parent_scene", s.parent && s.parent->script ? s.parent->script->scene : Value());
    set("Scene_name", textValue(s.name->view()));
    set("Scene_path", textValue(s.folder->view()));
    set("Scene_base_name", textValue(s.baseName->view()));
    set("District_index", Value::makeNumber(s.districtIndex));
    flag("Is_main_scene", s.main);
    flag("Is_play_scene", s.play);
    flag("Is_system_scene", s.system);
    flag("Is_gameplay_scene", s.gameplay);
    flag("Is_sub_scene", s.sub);
    flag("Is_zoom_zone", s.zoomZone);
    flag("Is_zoom_scene", s.zoom);
    flag("Is_puzzle", s.puzzle);
    flag("Is_match_three", s.matchThree);
    flag("Is_minishow", s.minishow);
    flag("Is_ho_scene", s.hiddenObject);
    flag("Is_item_scene", s.item);
    bindSlot("camera_x", &s.cameraX);
    bindSlot("camera_y", &s.cameraY);
    bindSlot("camera_scale", &s.cameraScale);
    bindSlot("camera_scale_x", &s.cameraScaleX);
    bindSlot("camera_scale_y", &s.cameraScaleY);
    bindSlot("Zoom_scale", &s.zoomScale);
    bindSlot("Zoom_scale_x", &s.zoomScaleX);
    bindSlot("Zoom_scale_y", &s.zoomScaleY);
    bindSlot("Zoom_alpha", &s.zoomAlpha);
    bindSlot("Zoom_camera_scale", &s.zoomCameraScale);
    bindSlot("Zoom_camera_offset", &s.zoomCameraOffset);
    bindSlot("Background_blackness_alpha", &s.backgroundBlacknessAlpha);
    bindSlot("Pointer_x", &s.pointerX);
    bindSlot("Pointer_y", &s.pointerY);
    bindSlot("Open_time", &s.openTime);
    bindSlot("Close_time", &s.closeTime);
    bindSlot("Is_opened", &s.isOpened);
    bindSlot("Is_passive_scene", &s.isPassiveScene);
    bindSlot("No_inventory", &s.noInventory);
    bindSlot("No_pointer", &s.noPointer);
    bindSlot("No_hud", &s.noHud);
    bindSlot("Layer", &s.layer);
    bindSlot("Is_serializable", &s.isSerializable);
}

// For "data/loc/room", the name is "room" and the parent is looked up as "loc". When the directory
// ends in "ho", the parent name is the directory above plus "_ho". So "data/hall/ho/x" looks for
// "hall_ho", the name addScene gives an "ho" scene under "hall".
void SceneRegistry::registerLine(ScriptRuntime* rt, const MConfigurationAsset* config, std::string_view line) {
    size_t slash = line.rfind('/');
    // A line without '/' is not a scene path, and one ending in '/' has no name.
    if (slash == std::string_view::npos) return;
    std::string_view name = line.substr(slash + 1);
    std::string_view dir = line.substr(0, slash);
    if (name.empty()) return;

    Scene* parent = nullptr;
    size_t dirSlash = dir.rfind('/');
    if (dirSlash != std::string_view::npos) {
        std::string_view last = dir.substr(dirSlash + 1);
        std::string parentName(last);
        if (last == "ho") {
            std::string_view above = dir.substr(0, dirSlash);
            size_t aboveSlash = above.rfind('/');
            parentName = std::string(aboveSlash == std::string_view::npos ? above : above.substr(aboveSlash + 1)) +
                         "_ho";
        }
        // Null when the parent is not registered yet; the scene then stays top-level.
        parent = find(std::string_view(parentName));
    }

    // Lines ending in _ce or _ec, or lying in such folders, are never registered.
    if (line.ends_with("_ce") || contains(line, "_ce/") || line.ends_with("_ec") || contains(line, "_ec/")) return;

    // With a parent, the folder follows the parent's registered folder, which may carry a "tools/"
    // prefix, rather than the line's own directory.
    std::string folder = parent ? std::string(parent->folder->view()) + "/" + std::string(name) : std::string(line);
    // The description is named after the base name (the part after the last
    // '.'), the same file preparation reads.
    const size_t dot = name.rfind('.');
    const std::string_view base = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (!nonEmptyFile(descriptionPath(folder, base, config))) {
        std::string tools = "tools/" + folder;
        // A scene with no non-empty description in either place is silently dropped.
        if (!nonEmptyFile(descriptionPath(tools, base, config))) return;
        folder = tools;
    }
    // Dev scenes are dropped even when their description exists.
    if (isListed(config, "is_dev_scene", name)) return;
    addScene(rt, config, name, folder, parent);
}

// Rebuilds from scratch. Clearing scenes_ frees every Scene from a previous build, and the
// interface scene always takes index 0.
void SceneRegistry::build(ScriptRuntime* rt, const MConfigurationAsset* config) {
    runtime = rt;
    this->config = config;
    preloadSounds = config && readBuildSettings(*config).preloadSounds;
    scenes_.clear();
    zoomTemplates.clear();
    interfaceScene = addScene(rt, config, "game", "data/_interface", nullptr);

    std::string text;
    if (resources().readText("data/scenes.cfg", text)) {
        // The shared line reader: CR, LF and CR LF all end a line.
        LineReader lines(text.data(), text.size());
        bool warned = false;
        int listed = 0;
        while (char* start = lines.next()) {
            std::string_view line(start, lines.length());
            // A NUL ends the line's text, as in the other line formats.
            line = line.substr(0, line.find('\0'));
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            if (line.empty()) continue;
            // The scene limit includes the interface scene. Past either limit every further line
            // is skipped, with one report in all.
            if (line.size() > kMaxLineLength || scenes_.size() >= kMaxScenes) {
                if (!warned)
                    report(LogError, "Engine", "data/scenes.cfg: line too long or too many scenes; skipped");
                warned = true;
                continue;
            }
            // Counts lines passed on to registerLine, which may still reject them.
            ++listed;
            // Game data may use '\' for '/'.
            std::string normalized(line);
            for (char& c : normalized)
                if (c == '\\') c = '/';
            registerLine(rt, config, normalized);
        }
        // A list that gives nothing is most likely damaged (a wrong encoding,
        // NUL bytes), not meant.
        if (scenes_.size() == 1)
            report(LogWarning, "Engine", "data/scenes.cfg: no scene registered (%d lines listed)", listed);
    }

    // Each well-known pointer is nullptr when its scene is not registered.
    guiImages = find(std::string_view("gui_images"));
    hud = find(std::string_view("hud"));
    overHud = find(std::string_view("over_hud"));
    overlay = find(std::string_view("overlay"));
    inventory = find(std::string_view("inventory"));
    console = find(std::string_view("console"));
    particles = find(std::string_view("particles"));
    // The loading scene name is read now, so a later change needs a new build.
    loading = find(std::string_view(loadingSceneName));
    pointers = find(std::string_view("pointers"));

    // Without a runtime or interface script, no `+` names are bound.
    if (!rt || !interfaceScene->script) return;
    // Every scene is a `+` name of the interface scene; with two of one
    // name the first keeps it.
    for (const auto& s : scenes_) {
        // A scene whose name is found earlier in the list is skipped.
        if (find(s->name) != s.get()) continue;
        VariableRef ref = rt->resolve(interfaceScene->script, PrefixScene, s->name, true);
        if (ref.variable) *ref.variable->slot = s->script->scene;
    }
}

}  // namespace mengine
