#include "core/assets/asset_manager.h"

#include <array>
#include <climits>
#include <string_view>

#include "core/base/atom.h"
#include "core/assets/config.h"
#include "core/assets/image_asset.h"
#include "core/assets/path_storage.h"
#include "platform/log.h"

namespace mengine {

namespace {

constexpr int kKindCount = 6;
constexpr size_t kBucketCount = 100;
constexpr size_t kAssetsPerPoolBlock = 100;
// A loading step stops right after the counted asset that takes it above
// this many, so one frame handles at most 11.
constexpr int kCountedAssetsPerStep = 10;
// Holders are counted in 16 bits.
constexpr int32_t kMaxUseCount = INT16_MAX;
// Atlas regions point at their page; a page is never a region itself, so a
// longer chain can only come from a broken atlas list (or a loop).
constexpr int kMaxPageDepth = 4;

constexpr uint8_t kPendingMarks = AssetChangePending | AssetPendingIsUnload;

struct RegistryEntry {
    std::string_view path;  // in the manager's path storage
    MAsset* asset;
};

struct Registry {
    std::array<std::vector<RegistryEntry>, kBucketCount> buckets;
};

// Owns the assets of one kind in blocks of 100, so registering a path
// rarely grows a container.
struct AssetPool {
    std::vector<std::vector<std::unique_ptr<MAsset>>> blocks;

    MAsset* adopt(std::unique_ptr<MAsset> asset) {
        if (blocks.empty() || blocks.back().size() == kAssetsPerPoolBlock) {
            blocks.emplace_back();
            blocks.back().reserve(kAssetsPerPoolBlock);
        }
        blocks.back().push_back(std::move(asset));
        return blocks.back().back().get();
    }
};

bool isKnownKind(int kind) { return kind >= 1 && kind <= kKindCount; }

size_t bucketOf(std::string_view path) {
    int32_t length = path.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(path.size());
    return superFastHash(path.data(), length) % kBucketCount;
}

bool isReleasedInBackground(const MAsset* asset) {
    // A region has no content of its own: its page is dropped and restored.
    return (asset->kind() == AssetImage || asset->kind() == AssetConfiguration) && asset->useCount > 0 &&
           asset->loadTarget() == nullptr;
}

void loadNow(MAsset* asset) {
    asset->flags &= static_cast<uint8_t>(~kPendingMarks);
    asset->load();  // each kind reports its own failure
}

void unloadNow(MAsset* asset) {
    asset->flags &= static_cast<uint8_t>(~kPendingMarks);
    asset->unload();
}

// Carries out a marked change. A pending unload whose asset was taken back,
// or a pending load whose asset lost its last holder, leaves it as it was.
void carryOutPending(MAsset* asset) {
    bool isUnload = (asset->flags & AssetPendingIsUnload) != 0;
    if (isUnload && asset->useCount <= 0)
        unloadNow(asset);
    else if (!isUnload && asset->useCount > 0)
        loadNow(asset);
    else
        asset->flags &= static_cast<uint8_t>(~kPendingMarks);
}

// The asset whose content is really loaded for this one: the atlas page of a
// region, else the asset itself.
MAsset* contentHolderOf(MAsset* asset) {
    for (int depth = 0; depth < kMaxPageDepth; ++depth) {
        MAsset* page = asset->loadTarget();
        if (page == nullptr || page == asset) return asset;
        asset = page;
    }
    return asset;
}

AssetManager* g_current = nullptr;

}  // namespace

AssetManager* currentAssetManager() { return g_current; }
void setCurrentAssetManager(AssetManager* manager) { g_current = manager; }

struct AssetManager::Impl {
    PathStorage paths;
    std::array<Registry, kKindCount> registries;  // index: kind - 1
    std::array<AssetPool, kKindCount> pools;
    std::vector<MAsset*> all;  // creation order
    size_t loadingCursor = 0;
    bool releasedInBackground = false;
    std::vector<std::function<void()>> backgroundReleaseHooks;
    std::vector<std::function<void()>> backgroundRestoreHooks;

    MAsset* lookup(AssetKind kind, std::string_view path) const {
        for (const RegistryEntry& entry : registries[kind - 1].buckets[bucketOf(path)])
            if (entry.path == path) return entry.asset;
        return nullptr;
    }
};

AssetManager::AssetManager() : impl_(std::make_unique<Impl>()) {}

AssetManager::~AssetManager() {
    // Payloads first: a payload may still name another asset (a particle
    // system its pictures), and every asset must be alive while it goes.
    for (size_t i = 0; i < impl_->all.size(); ++i) impl_->all[i]->freePayload();
    if (g_current == this) g_current = nullptr;
    impl_.reset();
}

MAsset* AssetManager::getOrCreate(AssetKind kind, const std::string& path,
                                  const std::function<std::unique_ptr<MAsset>(const std::string&)>& make) {
    if (!isKnownKind(kind)) {
        report(LogError, "Assets", "unknown asset kind %d for %s", static_cast<int>(kind), path.c_str());
        return nullptr;
    }
    if (MAsset* found = impl_->lookup(kind, path)) {
        if (found->kind() == kind) return found;
        report(LogError, "Assets", "%s is registered as another kind of asset", path.c_str());
        return nullptr;
    }
    std::unique_ptr<MAsset> made = make ? make(path) : nullptr;
    if (!made) {
        report(LogError, "Assets", "could not create an asset for %s", path.c_str());
        return nullptr;
    }
    // Every asset in a kind's registry is of that kind, so lookups can trust
    // what they find.
    if (made->kind() != kind) {
        report(LogError, "Assets", "%s was made as an asset of kind %d for the registry of kind %d", path.c_str(),
               static_cast<int>(made->kind()), static_cast<int>(kind));
        return nullptr;
    }
    std::string_view stored = impl_->paths.store(path);
    MAsset* asset = impl_->pools[kind - 1].adopt(std::move(made));
    impl_->registries[kind - 1].buckets[bucketOf(stored)].push_back({stored, asset});
    impl_->all.push_back(asset);
    return asset;
}

MAsset* AssetManager::find(AssetKind kind, const std::string& path) const {
    if (!isKnownKind(kind)) return nullptr;
    MAsset* found = impl_->lookup(kind, path);
    return found && found->kind() == kind ? found : nullptr;
}

MImageAsset* AssetManager::getImage(const std::string& path, bool acquireIt, bool immediate) {
    MAsset* asset =
        getOrCreate(AssetImage, path, [](const std::string& p) { return std::make_unique<MImageAsset>(p); });
    auto* image = dynamic_cast<MImageAsset*>(asset);
    if (asset && !image) {
        report(LogError, "Assets", "%s is registered as another kind of asset", path.c_str());
        return nullptr;
    }
    if (image && acquireIt) acquire(image, immediate);
    return image;
}

MConfigurationAsset* AssetManager::getConfiguration(const std::string& path, bool acquireIt, bool immediate) {
    MAsset* asset = getOrCreate(AssetConfiguration, path,
                                [](const std::string& p) { return std::make_unique<MConfigurationAsset>(p); });
    auto* config = dynamic_cast<MConfigurationAsset*>(asset);
    if (asset && !config) {
        report(LogError, "Assets", "%s is registered as another kind of asset", path.c_str());
        return nullptr;
    }
    if (config && acquireIt) acquire(config, immediate);
    return config;
}

void AssetManager::acquire(MAsset* asset, bool immediate) {
    for (int depth = 0; asset != nullptr; ++depth) {
        if (asset->useCount >= kMaxUseCount) {
            report(LogError, "Assets", "use count of %s is at its limit of %d", asset->path().c_str(),
                   static_cast<int>(kMaxUseCount));
            return;
        }
        asset->useCount += 1;
        if (asset->useCount > 1) {
            // A holder that needs the content now cannot wait for a marked load.
            if (immediate) {
                MAsset* holder = contentHolderOf(asset);
                if (holder->flags & AssetChangePending) carryOutPending(holder);
            }
            return;
        }
        MAsset* page = asset->loadTarget();
        if (page == nullptr) break;
        // A region keeps its own count; its page is what gets loaded.
        asset->flags |= AssetCountedThisStep;
        if (depth + 1 >= kMaxPageDepth || page == asset) {
            report(LogError, "Assets", "atlas pages of %s nest too deep", asset->path().c_str());
            return;
        }
        asset = page;
    }
    if (asset == nullptr) return;
    if (immediate || !loadingMode)
        loadNow(asset);
    else if (!(asset->flags & AssetChangePending))
        asset->flags = static_cast<uint8_t>((asset->flags | AssetChangePending) & ~AssetPendingIsUnload);
    asset->flags |= AssetCountedThisStep;
}

void AssetManager::release(MAsset* asset) {
    for (int depth = 0; asset != nullptr; ++depth) {
        if (asset->useCount <= 0) {
            report(LogError, "Assets", "%s was released more often than acquired", asset->path().c_str());
            asset->useCount = 0;
            return;
        }
        asset->useCount -= 1;
        if (asset->useCount > 0) return;
        asset->flags &= static_cast<uint8_t>(~AssetCountedThisStep);
        MAsset* page = asset->loadTarget();
        if (page == nullptr) break;
        // Mirrors acquire, which stopped at the same depth.
        if (depth + 1 >= kMaxPageDepth || page == asset) return;
        asset = page;
    }
    if (asset == nullptr) return;
    if (!loadingMode)
        unloadNow(asset);
    else if (!(asset->flags & AssetChangePending))
        asset->flags |= kPendingMarks;
}

void AssetManager::applyPendingChanges() {
    // By index: a load may register further assets.
    for (size_t i = 0; i < impl_->all.size(); ++i) {
        MAsset* asset = impl_->all[i];
        if (asset->flags & AssetChangePending) carryOutPending(asset);
        asset->flags &= static_cast<uint8_t>(~(kPendingMarks | AssetCountedThisStep));
    }
}

bool AssetManager::loadPendingStep(int& loadedCount) {
    const int countAtStart = loadedCount;
    while (impl_->loadingCursor < impl_->all.size()) {
        MAsset* asset = impl_->all[impl_->loadingCursor++];
        // Unloads too: an asset dropped during loading must not stay loaded.
        if (asset->flags & AssetChangePending) carryOutPending(asset);
        if (asset->flags & AssetCountedThisStep) {
            asset->flags &= static_cast<uint8_t>(~AssetCountedThisStep);
            ++loadedCount;
            if (loadedCount - countAtStart > kCountedAssetsPerStep) return false;
        }
    }
    ready = true;
    return true;
}

void AssetManager::finishLoadingMode() {
    loadingMode = false;
    impl_->loadingCursor = 0;
}

void AssetManager::backgroundRelease() {
    if (impl_->releasedInBackground) return;
    impl_->releasedInBackground = true;
    for (size_t i = 0; i < impl_->all.size(); ++i) {
        MAsset* asset = impl_->all[i];
        if (isReleasedInBackground(asset)) asset->unload();  // the holders stay counted
    }
    for (const auto& hook : impl_->backgroundReleaseHooks) hook();
}

void AssetManager::backgroundRestore() {
    if (!impl_->releasedInBackground) return;
    impl_->releasedInBackground = false;
    for (size_t i = 0; i < impl_->all.size(); ++i) {
        MAsset* asset = impl_->all[i];
        if (isReleasedInBackground(asset)) loadNow(asset);
    }
    for (const auto& hook : impl_->backgroundRestoreHooks) hook();
}

void AssetManager::addBackgroundHooks(std::function<void()> release, std::function<void()> restore) {
    if (release) impl_->backgroundReleaseHooks.push_back(std::move(release));
    if (restore) impl_->backgroundRestoreHooks.push_back(std::move(restore));
}

const char* AssetManager::storePath(const std::string& path) { return impl_->paths.store(path).data(); }

size_t AssetManager::assetCount() const { return impl_->all.size(); }

}  // namespace mengine
