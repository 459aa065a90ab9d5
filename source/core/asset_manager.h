// Shares assets by path, counts their users and paces their loading.
#pragma once

namespace mengine {

class AssetManager {
public:
    AssetManager() = default;
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    // While set (from engine creation to loading phase 7), loads and unloads
    // are only marked and carried out later.
    bool loadingMode = false;
    // Start-up loading has finished.
    bool ready = false;
};

}  // namespace mengine
