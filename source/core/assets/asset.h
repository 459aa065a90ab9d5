// Loadable assets shared by path. The manager that counts their users and
// paces their loading lives in asset_manager.h.
#pragma once

#include <cstdint>
#include <string>

namespace mengine {

enum AssetKind : uint8_t {
    AssetImage = 1,
    AssetParticleSystem = 2,
    AssetSound = 3,
    AssetVideo = 4,
    AssetSkeleton = 5,
    AssetConfiguration = 6,
};

enum AssetFlags : uint8_t {
    AssetCountedThisStep = 0x10,
    AssetChangePending = 0x40,
    AssetPendingIsUnload = 0x80,
};

class MAsset {
public:
    MAsset(AssetKind kind, std::string path) : path_(std::move(path)), kind_(kind) {}
    virtual ~MAsset() = default;
    MAsset(const MAsset&) = delete;
    MAsset& operator=(const MAsset&) = delete;

    // Frees the loaded content; the base holds none.
    virtual void freePayload() {}
    // Load always frees the old payload first.
    virtual bool load() = 0;
    // Frees the payload and leaves the asset registered.
    virtual void unload() { freePayload(); }
    // True while a payload is loaded.
    virtual bool isLoaded() const { return false; }
    // The asset that is really loaded for this one (an atlas region's page),
    // or nullptr.
    virtual MAsset* loadTarget() const { return nullptr; }

    const std::string& path() const { return path_; }
    AssetKind kind() const { return kind_; }

    int32_t useCount = 0;
    uint8_t flags = 0;
    // Images: kept loaded whatever the holding rule says (dynamic atlas
    // lists and other users that want it), and loaded only on demand.
    bool dynamic = false;
    bool onDemand = false;

protected:
    std::string path_;
    AssetKind kind_;
};

}  // namespace mengine
