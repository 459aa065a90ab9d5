// Many short sounds started, stopped and freed while their chunks end on the
// mixer's audio thread. The ThreadSanitizer build runs these on their own
// (the test_sound_threads target); the channel table must stay consistent.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

#include "core/sound/sound_fixture.h"

using namespace mengine;
using namespace sound_test;
using testing_support::sineWav;

namespace {

using MixerThreads = MixerFixture;

// Every owner records the channel it owns, and no sound owns two.
void expectConsistentTable() {
    EXPECT_EQ(channelOwner(0), nullptr);
    for (int c = 1; c < kMixerChannels; ++c) {
        const SoundResource* owner = channelOwner(c);
        if (!owner) continue;
        EXPECT_EQ(owner->channel, c);
        for (int d = c + 1; d < kMixerChannels; ++d) EXPECT_NE(channelOwner(d), owner) << c << " " << d;
    }
}

TEST_F(MixerThreads, ShortSoundsStartStopAndEndWhileTheTableStaysConsistent) {
    constexpr int kSounds = 40;
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < kSounds; ++i) files.push_back({"s" + std::to_string(i) + ".wav", sineWav(300 + 20 * i, 4 + i % 7)});
    mount(files);
    std::vector<MSoundAsset*> sounds;
    for (int i = 0; i < kSounds; ++i) sounds.push_back(&loaded("s" + std::to_string(i) + ".wav", i % 9 == 0));
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int started = 0;
    for (int step = 0; step < 1500; ++step) {
        advanceSoundClock();
        for (int k = 0; k < 4; ++k) {
            MSoundAsset& s = *sounds[next() % kSounds];
            switch (next() % 8) {
                case 0: s.stop(); break;
                case 1: s.load(); break;  // frees the chunk, perhaps while it plays
                default: started += s.play(0.2) ? 1 : 0; break;
            }
        }
        if (step % 100 == 0) expectConsistentTable();
        if (step % 3 == 0) SDL_Delay(1);
    }
    expectConsistentTable();
    EXPECT_GT(started, 100);
    // Once every chunk has ended, only the loops own channels.
    for (MSoundAsset* s : sounds)
        if (s->loop) s->stop();
    for (int i = 0; i < 400 && Mix_Playing(-1) > 0; ++i) SDL_Delay(5);
    advanceSoundClock();
    for (int c = 0; c < kMixerChannels; ++c) EXPECT_EQ(channelOwner(c), nullptr) << c;
}

TEST_F(MixerThreads, MusicAndChunksSwitchWhileTheAudioThreadMixes) {
    mount({{"m1.wav", sineWav(300, 50)}, {"m2.wav", sineWav(400, 50)}, {"c.wav", sineWav(800, 5)}});
    MSoundAsset& m1 = loaded("m1.wav", false, true);
    MSoundAsset& m2 = loaded("m2.wav", true, true);
    MSoundAsset& chunk = loaded("c.wav");
    for (int step = 0; step < 400; ++step) {
        advanceSoundClock();
        (step % 2 ? m1 : m2).play(0.3);
        if (step % 5 == 0) (step % 2 ? m2 : m1).stop();
        chunk.play(0.5);
        if (step % 4 == 0) SDL_Delay(1);
    }
    m1.stop();
    m2.stop();
    EXPECT_EQ(musicOwner(), nullptr);
    EXPECT_FALSE(Mix_PlayingMusic());
    expectConsistentTable();
}

}  // namespace
