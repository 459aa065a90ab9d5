// The mixer on SDL's dummy audio driver, with sine tones mounted in memory.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/files/resource.h"
#include "core/sound/mixer.h"
#include "core/sound/sound_asset.h"
#include "support/test_support.h"

namespace sound_test {

class MixerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
        ASSERT_TRUE(mengine::openAudio());
    }
    void TearDown() override {
        assets.clear();
        mengine::closeAudio();
        mengine::resources().unmountAll();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Mounts the files (path -> bytes).
    void mount(std::vector<std::pair<std::string, std::string>> files) {
        mengine::resources().mountArchive(mengine::makeMemoryArchive(std::move(files)));
    }
    // A loaded effect (or music) asset of the mounted file.
    mengine::MSoundAsset& loaded(const std::string& path, bool loop = false, bool music = false) {
        auto asset = std::make_unique<mengine::MSoundAsset>(path);
        asset->isMusic = music;
        asset->loop = loop;
        EXPECT_TRUE(asset->load()) << path;
        assets.push_back(std::move(asset));
        return *assets.back();
    }
    std::vector<std::unique_ptr<mengine::MSoundAsset>> assets;
};

}  // namespace sound_test
