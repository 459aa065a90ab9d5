// Shares assets by path, counts their users and paces their loading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/asset.h"

namespace mengine {

class MImageAsset;
class MConfigurationAsset;

class AssetManager {
public:
    AssetManager();
    ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    // Found or created under the path; a path registered under another kind
    // in the same registry gives nullptr. With acquire set the asset is
    // acquired (immediately when immediate is set).
    MImageAsset* getImage(const std::string& path, bool acquire, bool immediate);
    MConfigurationAsset* getConfiguration(const std::string& path, bool acquire, bool immediate);
    // Other kinds register through this (sounds, videos, skeletons, particle
    // systems); make creates the asset when the path is new.
    MAsset* getOrCreate(AssetKind kind, const std::string& path,
                        const std::function<std::unique_ptr<MAsset>(const std::string&)>& make);
    // Looks up without creating.
    MAsset* find(AssetKind kind, const std::string& path) const;

    void acquire(MAsset* asset, bool immediate);
    void release(MAsset* asset);

    // Carries out marked loads and unloads at once.
    void applyPendingChanges();
    // Loading phase 8: loads marked assets, at most 11 counted assets a call.
    // Returns true when the whole list has been walked. loadedCount grows by
    // the assets counted.
    bool loadPendingStep(int& loadedCount);
    // Loading phase 7: leave loading mode and start the cursor.
    void finishLoadingMode();

    // While paused (when enabled): drop and restore the loaded pictures and
    // configuration files that still have users.
    void backgroundRelease();
    void backgroundRestore();
    // The scene layer hooks its elements in here: release runs after the
    // pictures are dropped (elements give up what they hold), restore after
    // they are loaded again (elements take their assets back).
    void addBackgroundHooks(std::function<void()> release, std::function<void()> restore);

    // Stores a path text once for the manager's life (shared path storage).
    const char* storePath(const std::string& path);

    size_t assetCount() const;

    // While set (from engine creation to loading phase 7), loads and unloads
    // are only marked and carried out later.
    bool loadingMode = false;
    // Start-up loading has finished.
    bool ready = false;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The manager of the running engine (nullptr between engines).
AssetManager* currentAssetManager();
void setCurrentAssetManager(AssetManager* manager);

}  // namespace mengine
