/*
 * Loads a skeleton asset from the folder its path names. It reads the atlas and JSON files there
 * within a size cap and parses them into one record. It then loads the page textures and starts a
 * fixed idle, walk and run sequence with mixes between them. advanceSkeleton moves time, animation
 * state and world pose each frame. freePayload releases the textures before dropping the record.
 */
#include "core/skeleton/skeleton_asset.h"

#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {

namespace {

// Empty when the path has no slash, so pages load by bare name.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool readFile(const std::string& path, std::string& out, std::string& reason) {
    ResourceFileInfo info;
    // The size cap applies only when stat succeeds; otherwise readText alone decides.
    if (resources().stat(path, info) && info.size > static_cast<int64_t>(kMaxSkeletonFileBytes)) {
        reason = path + " is too large";
        return false;
    }
    if (!resources().readText(path, out)) {
        reason = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace

std::string skeletonFile(const std::string& assetPath, const char* extension) {
    const size_t slash = assetPath.find_last_of('/');
    const std::string last = assetPath.substr(slash + 1);
    // Drops the last part's first six characters: "assets/spine_hero" with "json" gives
    // "assets/spine_hero/_hero.json". Six or fewer characters give an empty name. With no slash,
    // the whole path is the last part.
    const std::string name = last.size() > 6 ? last.substr(6) : std::string();
    return assetPath + "/_" + name + "." + extension;
}

bool readSkeletonRecord(SkeletonRecord& record, std::string_view atlasText, std::string_view jsonText,
                        std::string& reason, const std::string& path) {
    // The atlas is parsed first because the JSON read takes the atlas.
    if (!readAtlasText(atlasText, record.atlas, reason)) {
        reason = "atlas: " + reason;
        return false;
    }
    if (!readSkeletonJson(jsonText, record.atlas, record.data, reason, path)) {
        reason = "Unable to read skeleton file: " + reason;
        return false;
    }
    skeletonCreate(record.skeleton, record.data);
    return true;
}

void loadAtlasPages(Atlas& atlas, const std::string& folder) {
    for (AtlasPage& page : atlas.pages) {
        std::string name = page.name;
        // Backslashes in page names become slashes before the folder is joined.
        for (char& c : name)
            if (c == '\\') c = '/';
        loadImage(page.image, folder.empty() ? name : folder + "/" + name, "");
    }
}

void freeAtlasPages(Atlas& atlas) {
    for (AtlasPage& page : atlas.pages) destroyTexture(page.image);
}

void startSkeleton(SkeletonRecord& record) {
    Skeleton& s = record.skeleton;
    setBonesToSetupPose(s);
    setSlotsToSetupPose(s);
    updateWorldTransform(s);
    const SkeletonData& d = record.data;
    const Animation *idle = d.findAnimation("ed_idle"), *walk = d.findAnimation("ed_walk"),
                    *run = d.findAnimation("ed_run");
    // Each pair gets a 0.5 s mix only when both animations exist.
    const std::pair<const Animation*, const Animation*> pairs[] = {{idle, walk}, {walk, run}, {run, walk}, {walk, idle}};
    for (const auto& [from, to] : pairs)
        if (from && to) setMix(record.state, from, to, 0.5f);
    if (idle) setAnimation(record.state, idle, true);
    // Each delay counts from the start of the entry before: walk at 3 s, run 3 s later, walk 6 s
    // later, idle 6 s later. Missing animations are skipped.
    const std::pair<const Animation*, float> queued[] = {{walk, 3}, {run, 3}, {walk, 6}, {idle, 6}};
    for (const auto& [animation, delay] : queued)
        if (animation) addAnimation(record.state, animation, true, delay);
}

void advanceSkeleton(SkeletonRecord& record, float seconds) {
    // State update comes before apply, and the world transform comes last, so it sees the new
    // local pose.
    record.skeleton.time += seconds;
    updateAnimationState(record.state, seconds);
    applyAnimationState(record.state, record.skeleton);
    updateWorldTransform(record.skeleton);
}

bool MSpineAsset::load() {
    // Any earlier record is freed first, so a failed reload leaves none.
    freePayload();
    if (path_.find('/') == std::string::npos) return false;
    auto made = std::make_unique<SkeletonRecord>();
    const std::string atlasPath = skeletonFile(path_, "atlas"), jsonPath = skeletonFile(path_, "json");
    std::string atlasText, jsonText, reason;
    if (!readFile(atlasPath, atlasText, reason) || !readFile(jsonPath, jsonText, reason) ||
        !readSkeletonRecord(*made, atlasText, jsonText, reason, jsonPath)) {
        report(LogError, "MSpineAsset", "missing or invalid files for spine project: %s", path_.c_str());
        report(LogInfo, "MSpineAsset", "%s: %s", path_.c_str(), reason.c_str());
        return false;
    }
    // Textures load only after both files parse.
    loadAtlasPages(made->atlas, folderOf(atlasPath));
    startSkeleton(*made);
    record = std::move(made);
    return true;
}

void MSpineAsset::freePayload() {
    if (!record) return;
    freeAtlasPages(record->atlas);
    record.reset();
    // Resets advancedTick to -1 along with the record.
    advancedTick = -1;
}

}  // namespace mengine
