// A small game made at test time: files written into a plain game folder,
// or packed with zip as data.pak, then mounted as the engine mounts them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/assets/config.h"
#include "core/files/resource.h"
#include "support/test_support.h"

namespace scene_test {

using Files = std::vector<std::pair<std::string, std::string>>;

enum class Packing { Folder, Pak };

inline const char* packingName(const testing::TestParamInfo<Packing>& info) {
    return info.param == Packing::Folder ? "Folder" : "Pak";
}

class GameFixture {
public:
    GameFixture() { mengine::resources().unmountAll(); }
    ~GameFixture() { mengine::resources().unmountAll(); }

    // Writes the files and mounts them; false (test skipped) when zip is
    // missing for a packed game.
    bool mount(const Files& files, Packing packing) {
        const std::string& root = packing == Packing::Folder ? game.path() : staging.path();
        for (const auto& [path, text] : files) testing_support::writeFile(root + "/" + path, text);
        mengine::resources().setGameFolder(game.path());
        if (packing == Packing::Folder) return true;
        if (!testing_support::haveProgram("zip")) return false;
        auto r = testing_support::runCommand("cd " + testing_support::shellQuote(staging.path()) +
                                             " && zip -q -r " + testing_support::shellQuote(game / "data.pak") +
                                             " data tools 2>/dev/null; test -f " +
                                             testing_support::shellQuote(game / "data.pak"));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        mengine::resources().mount(game / "data.pak", false, "");
        return true;
    }

    testing_support::TempDir game;
    testing_support::TempDir staging;
};

inline std::unique_ptr<mengine::MConfigurationAsset> buildConfig(const std::string& text) {
    auto config = std::make_unique<mengine::MConfigurationAsset>("data/game.cfg");
    config->loadFromText(text);
    return config;
}

}  // namespace scene_test
