/*
 * Tests the sound layer in four parts: option text parsed into an asset's volume and flags, sound
 * kinds taken from a name prefix, volumes converted to the mixer's 0..128 scale, and the mixer
 * itself on SDL's dummy driver through MixerFixture. The mixer tests mount in-memory sine WAVs and
 * load MSoundAsset objects. They then check the channel table through channelOwner, music
 * ownership through musicOwner, the retrigger guard and pausing. Tests that depend on time passing
 * or on finished chunks call advanceSoundClock or reconcileChannels themselves. The last test uses
 * a nonexistent driver to check that everything stays silent.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <limits>

#include "core/sound/sound_fixture.h"

using namespace mengine;
using namespace sound_test;
using testing_support::LogCapture;
using testing_support::sineWav;

namespace {

// Each asset starts with every flag set and volume 7, so the cases check what the text clears as
// well as what it sets. A number is read only at the start, so "L0.5X" keeps volume 1. L, R, S and
// X set their flags, and lower-case letters set nothing.
TEST(SoundOptionText, SetsBaseVolumeAndFlags) {
    struct Case {
        const char* text;
        float base;
        bool loop, randomSeek, soundVolume, interScene;
    } cases[] = {
        {"", 1, false, false, false, false},
        {"0.5LX", 0.5f, true, false, false, true},
        {"L0.5X", 1, true, false, false, true},
        {"RS", 1, false, true, true, false},
        {"0.25 s l", 0.25f, false, false, false, false},  // letters are upper case
        {"1.5", 1.5f, false, false, false, false},
    };
    for (const Case& c : cases) {
        MSoundAsset a("data/x/_sounds/s.ogg");
        a.loop = a.randomSeek = a.interSceneFx = a.useSoundVolume = true;  // reset first
        a.baseVolume = 7;
        applySoundOptionText(a, c.text);
        EXPECT_FLOAT_EQ(a.baseVolume, c.base) << c.text;
        EXPECT_EQ(a.loop, c.loop) << c.text;
        EXPECT_EQ(a.randomSeek, c.randomSeek) << c.text;
        EXPECT_EQ(a.useSoundVolume, c.soundVolume) << c.text;
        EXPECT_EQ(a.interSceneFx, c.interScene) << c.text;
    }
}

// A volume above 1 is logged together with the asset's path but is not clamped.
TEST(SoundOptionText, AVolumeAboveOneIsReportedAndKept) {
    LogCapture log;
    MSoundAsset a("data/x/_sounds/loud.ogg");
    applySoundOptionText(a, "1.5");
    EXPECT_FLOAT_EQ(a.baseVolume, 1.5f);
    EXPECT_TRUE(log.contains("sound volume cannot be larger than 1 - data/x/_sounds/loud.ogg"));
}

// Only the prefixes m_, amb_ and vo_ choose a kind, so a bare "music" or "ambient" stays a plain
// effect.
TEST(SoundKinds, FollowTheNamePrefix) {
    struct Case {
        const char* name;
        bool music, ambient, voice;
    } cases[] = {{"m_theme", true, false, false}, {"amb_sea", false, true, false}, {"vo_hello", false, false, true},
                 {"click", false, false, false},  {"music", false, false, false},  {"ambient", false, false, false}};
    for (const Case& c : cases) {
        const SoundKind k = soundKindOfName(c.name);
        EXPECT_EQ(k.music, c.music) << c.name;
        EXPECT_EQ(k.ambient, c.ambient) << c.name;
        EXPECT_EQ(k.voice, c.voice) << c.name;
    }
}

// The mapping is linear up to 1, so 0.5 gives 64. Values above 1 clamp to 128, while negative
// values, negative zero and NaN all give 0.
TEST(MixerVolume, ClampsAndSilencesNotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        int out;
    } cases[] = {{0, 0}, {0.5, 64}, {1, 128}, {2, 128}, {-1, 0}, {nan, 0}, {-0.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(mixerVolume(c.in), c.out) << c.in;
}

using Mixer = MixerFixture;

// Passing -1 to Mix_AllocateChannels only queries the count. The expected device spec is 44100 Hz,
// 16-bit samples in system byte order, and stereo.
TEST_F(Mixer, OpensThirtyTwoChannels) {
    EXPECT_TRUE(audioOpen());
    EXPECT_EQ(Mix_AllocateChannels(-1), kMixerChannels);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(format, AUDIO_S16SYS);
    EXPECT_EQ(channels, 2);
}

// The failure messages carry only the file name, not the path, and they differ between effects and
// music. A file absent from every archive fails without a log line.
TEST_F(Mixer, LoadsFromTheArchivesAndNamesOnlyTheFileOnFailure) {
    mount({{"data/a/_sounds/tone.wav", sineWav(440, 200)},
           {"data/a/_sounds/bad.wav", "not a sound"},
           {"data/a/_sounds/empty.wav", ""}});
    MSoundAsset good("data/a/_sounds/tone.wav");
    EXPECT_TRUE(good.load());
    EXPECT_TRUE(good.isLoaded());
    LogCapture log;
    MSoundAsset bad("data/a/_sounds/bad.wav");
    EXPECT_FALSE(bad.load());
    EXPECT_TRUE(log.contains("could not load sound file 'bad.wav'!"));
    MSoundAsset badMusic("data/a/_sounds/bad.wav");
    badMusic.isMusic = true;
    EXPECT_FALSE(badMusic.load());
    EXPECT_TRUE(log.contains("could not load music file 'bad.wav'!"));
    MSoundAsset empty("data/a/_sounds/empty.wav");
    EXPECT_FALSE(empty.load());
    MSoundAsset missing("data/a/_sounds/none.wav");
    EXPECT_FALSE(missing.load());
    EXPECT_EQ(log.count("none.wav"), 0);  // a missing file fails silently
}

// Channel 0 never receives an owner, so the first sound takes 1 and the second takes 2. Playing at
// 0.5 sets the chunk volume to 64, as mixerVolume maps it. Stopping resets the resource's channel
// to -1 and clears the table entry.
TEST_F(Mixer, ChannelZeroIsNeverUsedAndEachSoundTakesTheFirstFreeChannel) {
    mount({{"a.wav", sineWav(440, 2000)}, {"b.wav", sineWav(550, 2000)}});
    MSoundAsset& a = loaded("a.wav");
    MSoundAsset& b = loaded("b.wav");
    ASSERT_TRUE(a.play(1));
    ASSERT_TRUE(b.play(0.5));
    EXPECT_EQ(a.resource.channel, 1);
    EXPECT_EQ(b.resource.channel, 2);
    EXPECT_EQ(channelOwner(0), nullptr);
    EXPECT_EQ(channelOwner(1), &a.resource);
    EXPECT_EQ(Mix_VolumeChunk(b.resource.chunk, -1), 64);
    EXPECT_TRUE(a.playing());
    a.stop();
    EXPECT_FALSE(a.playing());
    EXPECT_EQ(a.resource.channel, -1);
    EXPECT_EQ(channelOwner(1), nullptr);
}

// Sounds s0..s30 take channels 1..31 in order, so s5 lands on 6; all of them loop except s5. The
// extra sounds s31 and s32 are one-shots. When the table is full, a new sound may evict only a
// one-shot owner.
TEST_F(Mixer, ALooperFullMixerSkipsANewSoundUnlessAOneShotCanBeEvicted) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 33; ++i) files.push_back({"s" + std::to_string(i) + ".wav", sineWav(200 + 10 * i, 300)});
    mount(files);
    std::vector<MSoundAsset*> sounds;
    for (int i = 0; i < 33; ++i) sounds.push_back(&loaded("s" + std::to_string(i) + ".wav", i != 5 && i < 31));
    // 31 looping sounds except s5: every channel 1..31 is taken.
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(sounds[i]->play(1)) << i;
    ASSERT_EQ(sounds[5]->resource.channel, 6);
    EXPECT_TRUE(sounds[31]->play(1));  // takes the one-shot's channel
    EXPECT_EQ(sounds[31]->resource.channel, 6);
    EXPECT_EQ(sounds[5]->resource.channel, -1);
    EXPECT_FALSE(sounds[5]->playing());
    // Now all 31 owners: 30 loopers and one one-shot (s31) whose channel a
    // 33rd sound takes; a looper alone would not find one.
    EXPECT_TRUE(sounds[32]->play(1));
    EXPECT_EQ(sounds[32]->resource.channel, 6);
    sounds[32]->loop = true;
    // Eleven ticks clear the ten-tick retrigger window, so the replay below is not refused as too
    // recent.
    for (int i = 0; i < 11; ++i) advanceSoundClock();
    ASSERT_TRUE(sounds[32]->play(1));  // it restarts looping on its own channel
    EXPECT_FALSE(sounds[5]->play(1));  // every owner loops: no channel
    EXPECT_EQ(sounds[5]->resource.channel, -1);
}

// A play within ten clock ticks of startTick is refused. On the eleventh tick it succeeds and
// startTick becomes start + 11.
TEST_F(Mixer, AChunkIsNotRetriggeredWithinTenTicks) {
    mount({{"a.wav", sineWav(440, 2000)}});
    MSoundAsset& a = loaded("a.wav");
    ASSERT_TRUE(a.play(1));
    const int64_t start = a.resource.startTick;
    for (int tick = 1; tick <= 10; ++tick) {
        advanceSoundClock();
        EXPECT_FALSE(a.play(1)) << tick;
    }
    advanceSoundClock();
    EXPECT_TRUE(a.play(1));
    EXPECT_EQ(a.resource.startTick, start + 11);
    // A stopped sound is not recent: it starts at once.
    a.stop();
    EXPECT_TRUE(a.play(1));
}

// The 30 ms tone ends on the audio thread, and the loop waits up to 200 × 5 ms for that. Only
// after reconcileChannels are the table slot and the resource's channel expected to be cleared.
TEST_F(Mixer, AFinishedChannelIsReleasedWhenReconciled) {
    mount({{"short.wav", sineWav(880, 30)}});
    MSoundAsset& a = loaded("short.wav");
    ASSERT_TRUE(a.play(1));
    const int channel = a.resource.channel;
    for (int i = 0; i < 200 && Mix_Playing(channel); ++i) SDL_Delay(5);
    ASSERT_FALSE(Mix_Playing(channel));
    reconcileChannels();
    EXPECT_EQ(channelOwner(channel), nullptr);
    EXPECT_EQ(a.resource.channel, -1);
    EXPECT_FALSE(a.resource.recent);  // and it may start again at once
    EXPECT_TRUE(a.play(1));
}

// There is a single music stream: a second music takes it over at volume 64, and a stop from the
// former owner leaves it playing.
TEST_F(Mixer, ASecondMusicStopsTheFirstAndOnlyTheOwnerStopsTheStream) {
    mount({{"m1.wav", sineWav(300, 2000)}, {"m2.wav", sineWav(400, 2000)}});
    MSoundAsset& first = loaded("m1.wav", true, true);
    MSoundAsset& second = loaded("m2.wav", true, true);
    ASSERT_TRUE(first.play(1));
    EXPECT_TRUE(first.playing());
    ASSERT_TRUE(second.play(0.5));
    EXPECT_FALSE(first.playing());
    EXPECT_TRUE(second.playing());
    EXPECT_EQ(musicOwner(), &second.resource);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    first.stop();  // not the owner: the stream plays on
    EXPECT_TRUE(Mix_PlayingMusic());
    second.stop();
    EXPECT_FALSE(Mix_PlayingMusic());
}

// Pausing holds each channel and the music but keeps ownership, so playing() still reports true.
TEST_F(Mixer, PausingHoldsEveryChannelAndTheMusic) {
    mount({{"a.wav", sineWav(440, 2000)}, {"m.wav", sineWav(300, 2000)}});
    MSoundAsset& a = loaded("a.wav");
    MSoundAsset& m = loaded("m.wav", true, true);
    ASSERT_TRUE(a.play(1));
    ASSERT_TRUE(m.play(1));
    pauseAllSound();
    EXPECT_EQ(Mix_Paused(a.resource.channel), 1);
    EXPECT_EQ(Mix_PausedMusic(), 1);
    EXPECT_TRUE(a.playing());  // a paused channel keeps its owner
    resumeAllSound();
    EXPECT_EQ(Mix_Paused(a.resource.channel), 0);
    EXPECT_EQ(Mix_PausedMusic(), 0);
}

// This test runs without the fixture, so it initialises and shuts down SDL audio itself. With no
// device, opening fails with a log line, and load and play both return false.
TEST(MixerWithoutDevice, StaysSilentAndSaysSo) {
    SDL_setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    LogCapture log;
    EXPECT_FALSE(openAudio());
    EXPECT_TRUE(log.contains("could not initialize! SDL_Error:"));
    EXPECT_FALSE(audioOpen());
    resources().mountArchive(makeMemoryArchive({{"a.wav", sineWav(440, 100)}}));
    MSoundAsset a("a.wav");
    EXPECT_FALSE(a.load());
    EXPECT_FALSE(a.play(1));
    EXPECT_FALSE(a.playing());
    resources().unmountAll();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The driver is set back to dummy so that later tests in the same process can still open
    // audio.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
