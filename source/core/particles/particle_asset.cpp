// The particle system asset: one sheet per file, shared by every emitter
// that uses it, with the pictures it holds while loaded.
#include <algorithm>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/files/resource.h"
#include "core/particles/particle_system.h"
#include "platform/file_write.h"
#include "platform/log.h"

namespace mengine {

namespace {

// Whether the asset takes a picture: kept resident ones and pictures not
// loaded on demand are taken, and every one while start-up loading runs.
bool takesImage(const AssetManager& manager, const MImageAsset& image) {
    return image.dynamic || !image.onDemand || !manager.ready;
}

}  // namespace

MParticleSystemAsset::MParticleSystemAsset(std::string path, AssetManager* manager)
    : MAsset(AssetParticleSystem, std::move(path)), manager_(manager) {}

MParticleSystemAsset::~MParticleSystemAsset() { releaseImages(); }

bool MParticleSystemAsset::load() {
    releaseImages();
    std::string text;
    if (!resources().readText(path(), text) || text.empty()) {
        sheet.loaded = false;
        return false;
    }
    readParticleText(sheet, text, path(), manager_);
    holdImages();
    return true;
}

void MParticleSystemAsset::loadFromText(std::string_view text) {
    releaseImages();
    readParticleText(sheet, text, path(), manager_);
    holdImages();
}

void MParticleSystemAsset::freePayload() {
    releaseImages();
    sheet.loaded = false;
}

void MParticleSystemAsset::holdImages() {
    if (!manager_) return;
    std::vector<MImageAsset*> wanted;
    auto want = [&](MImageAsset* image) {
        if (image && takesImage(*manager_, *image)) wanted.push_back(image);
    };
    want(sheet.image);
    for (MImageAsset* texture : sheet.textures) want(texture);
    // Take the new ones before giving back the old, so a picture in both
    // lists is not unloaded in between.
    for (MImageAsset* image : wanted) manager_->acquire(image, false);
    releaseImages();
    held_ = std::move(wanted);
}

void MParticleSystemAsset::releaseImages() {
    if (manager_)
        for (MImageAsset* image : held_) manager_->release(image);
    held_.clear();
}

MParticleSystemAsset* getParticleSystem(AssetManager& manager, const std::string& path) {
    AssetManager* owner = &manager;
    MAsset* asset = manager.getOrCreate(AssetParticleSystem, path, [owner](const std::string& p) {
        return std::make_unique<MParticleSystemAsset>(p, owner);
    });
    auto* system = dynamic_cast<MParticleSystemAsset*>(asset);
    if (system) manager.acquire(system, true);
    return system;
}

bool saveParticleFile(const ParticleSheet& sheet, const std::string& fileSystemPath) {
    const std::string folder = parentFolder(fileSystemPath);
    if (!folder.empty() && !createFolders(folder)) {
        report(LogError, "Particles", "cannot create the folder of %s", fileSystemPath.c_str());
        return false;
    }
    return writeFileAtomically(fileSystemPath, particleFileText(sheet));
}

}  // namespace mengine
