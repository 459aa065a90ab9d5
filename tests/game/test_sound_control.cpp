// Music, ambience, effects and voice tick by tick on SDL's dummy audio
// driver: what each tick leaves in the mixer's channels and music stream.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/assets/config.h"
#include "core/sound/mixer.h"
#include "core/sound/sound_asset.h"
#include "game/game_services.h"
#include "game/sound_control.h"
#include "scene/scene_fixture.h"
#include "scene/scene_prepare.h"
#include "scene/scene_loading.h"
#include "scene/scene_sounds.h"
#include "scene/script_module.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/script_object.h"
#include "script/values.h"
#include "support/test_support.h"

using namespace mengine;
using namespace scene_test;
using testing_support::sineWav;

namespace {

// One sound per line, option text after the equals sign. The tests rely on hum being a loop,
// soft's 0.5 being its base volume, wide being an inter-scene effect and loud_hum reporting
// use_sound_volume 1; m_jingle is the only music without L and ends on its own.
const char* kSoundTable =
    "click=\n"
    "hum=L\n"
    "soft=0.5\n"
    "wide=X\n"
    "loud_hum=LS\n"
    "step_1=\n"
    "step_2=\n"
    "amb_sea=L\n"
    "amb_wind=L\n"
    "vo_hello=\n"
    "vo_bye=\n"
    "m_title=L\n"
    "m_play=L\n"
    "m_jingle=\n";

// Each test builds its game with load(), drives it with run() and tick(), and reads the mixer back
// through playing() and volume().
class SoundControlTest : public testing::Test {
protected:
    void SetUp() override {
        // SDL's dummy driver needs no sound device, so the mixer opens on any test machine.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
        ASSERT_TRUE(openAudio());
        setCurrentAssetManager(&assets);
    }
    void TearDown() override {
        // Sounds are stopped while the scripts and services still exist; then the scripts are
        // freed, the asset manager is cleared and audio is closed last.
        stopAllSounds(services.sound);
        scripts.reset();
        setCurrentAssetManager(nullptr);
        closeAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // build is appended to the configuration text and roomScript becomes room's script. Each sound
    // gets a long sine wav (3000) at its own pitch, 50 apart from 200 up, except m_jingle, whose
    // short one (40) lets it end quickly.
    void load(const std::string& build = "", const std::string& roomScript = "") {
        Files files = {{"data/scenes.cfg", "data/startup\ndata/ch1/room\n"},
                       {"data/_interface/_scripts/common_all.script", ""},
                       {"data/_interface/_scripts/common_all_post.script", ""},
                       {"data/_interface/_sounds/_sounds.cfg", kSoundTable},
                       {"data/startup/_startup.scene", "O root\n"},
                       {"data/startup/_startup.script", ""},
                       {"data/ch1/room/_room.scene", "O root\n"},
                       {"data/ch1/room/_room.script", roomScript}};
        double frequency = 200;
        for (const char* name : {"click", "hum", "soft", "wide", "loud_hum", "step_1", "step_2", "amb_sea",
                                 "amb_wind", "vo_hello", "vo_bye", "m_title", "m_play"}) {
            files.push_back({std::string("data/_interface/_sounds/") + name + ".wav", sineWav(frequency, 3000)});
            frequency += 50;
        }
        files.push_back({"data/_interface/_sounds/m_jingle.wav", sineWav(1000, 40)});
        files.push_back({"data/startup/_sounds/_sounds.cfg", "wind=L\n"});
        files.push_back({"data/startup/_sounds/wind.wav", sineWav(1100, 3000)});
        files.push_back({"data/ch1/room/_sounds/_sounds.cfg", "drip=L\n"});
        files.push_back({"data/ch1/room/_sounds/drip.wav", sineWav(1200, 3000)});
        ASSERT_TRUE(game.mount(files, Packing::Folder));
        // Both sounds and music are looked up with the wav extension.
        config = buildConfig("BuildSoundsExtensions=wav\nBuildMusicExtensions=wav\n" + build);
        scripts = std::make_unique<SceneScripts>();
        buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
        installGameServices(services, *scripts, config.get());
        // Each step walks the registry from a cursor, so the cursor is reset to 0 before every
        // step; the order is prepare, ready, compile, then link.
        size_t cursor = 0;
        prepareScenesStep(registry(), cursor, nullptr);
        cursor = 0;
        readyScenesStep(registry(), cursor, nullptr);
        cursor = 0;
        compileSceneScriptsStep(*scripts, cursor, nullptr);
        linkSceneScripts(*scripts);
        // Goes to the first scene and ticks once; after that, startup is the play scene, which the
        // music-volume and close-up tests rely on.
        gotoScene(services.flow, nullptr, nullptr, 0);
        tick();
        services.flow.progress = 1;  // no transition fade in the volumes
        services.flow.transitionState = TransitionNone;
    }

    SceneRegistry& registry() { return scripts->registry; }
    ScriptRuntime& rt() { return scripts->rt; }
    SoundControl& control() { return services.sound; }
    // After every game tick, progress is pinned at 1 again, so no transition ever scales the
    // volumes unless a test sets progress itself.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            runGameTick(services.flow, false, false, 0, 0);
            services.flow.progress = 1;
        }
    }
    // Runs statements once as an init block in the global script, swapping its top level only for
    // the declare and init pass.
    void run(const std::string& statements) {
        ScriptObject* so = rt().global();
        Block added;
        compileSource(rt(), so, atoms().intern("test"), "init {\n" + statements + "\n}\n", nullptr, added, 1);
        Block saved = so->topLevel;
        so->topLevel = added;
        declare(rt(), so);
        runInitPass(rt(), so);
        so->topLevel = saved;
    }
    // Searches every scene's sound list, the interface scene included, for the first sound with
    // that name; an unknown name fails the test and returns null.
    SceneSound* sound(const char* name) {
        for (size_t i = 0; i < registry().size(); ++i)
            for (SceneSound* s : registry().at(i).sounds)
                if (s->name->view() == name) return s;
        ADD_FAILURE() << "no sound " << name;
        return nullptr;
    }
    // Stores the sound in the scene script's ambient variable, creating the variable if needed;
    // the scene-switch test compares these to see whether the ambience changes.
    void setAmbient(Scene* scene, const char* name) {
        Variable* v = rt().resolve(scene->script, PrefixVariable, nm::ambient, true).variable;
        ASSERT_NE(v, nullptr);
        *v->slot = makeObjectValue(KindSound, sound(name));
    }
    MSoundAsset* asset(const char* name) { return soundAssetOf(*sound(name)); }
    bool playing(const char* name) { return asset(name)->playing(); }
    // The chunk's mixer volume (0..128) while it plays; -1 when silent.
    int volume(const char* name) {
        MSoundAsset* a = asset(name);
        if (!a->playing()) return -1;
        // Music is read from the mixer's music volume, a chunk from its own volume; passing -1
        // only queries without changing it.
        return a->resource.music ? Mix_VolumeMusic(-1) : Mix_VolumeChunk(a->resource.chunk, -1);
    }
    Value global(Atom* name) {
        Variable* v = rt().findVariable(rt().global(), PrefixVariable, name);
        return v ? *v->slot : Value();
    }

    void checkResidency(bool preload);

    AssetManager assets;
    GameFixture game;
    std::unique_ptr<MConfigurationAsset> config;
    GameServices services;  // outlives the scripts, which point into it
    std::unique_ptr<SceneScripts> scripts;
};

// sound *click 0.5 starts click at once at half volume, 64 of 128, on mixer channel 1. soft,
// requested with a 0.5 second delay, stays silent for 49 ticks and starts on the 50th, so one
// second is 100 ticks.
TEST_F(SoundControlTest, AnEffectPlaysAtItsVolumeAndADelayedOneStartsFiftyTicksLater) {
    load();
    run("sound *click 0.5");
    EXPECT_TRUE(playing("click"));
    EXPECT_EQ(volume("click"), 64);
    EXPECT_EQ(asset("click")->resource.channel, 1);
    run("sound *soft 1 0.5");
    for (int t = 1; t < 50; ++t) {
        tick();
        ASSERT_FALSE(playing("soft")) << t;
    }
    tick();
    EXPECT_TRUE(playing("soft"));
    EXPECT_EQ(volume("soft"), 64);  // base volume 0.5 from its option text
}

// Volume is the product of the option, build and script factors for the sound's category, times
// the transition progress, and is worked out again on every tick.
TEST_F(SoundControlTest, EveryFactorMultipliesOnceAndIsReappliedEachTick) {
    load("global_sound_volume=0.5\nglobal_music_volume=0.5\n");
    const Value half = Value::makeNumber(0.5);
    control().optionVolumes[CategorySound] = &half;
    run("sound *click\nsound *hum");
    tick();
    EXPECT_EQ(volume("click"), 32);  // 0.5 option x 0.5 build
    run("set #Global_sound_volume 0.5");
    tick();
    // The script factor halves it again: 0.5 x 0.5 x 0.5 x 128 = 16, for the loop hum as well.
    EXPECT_EQ(volume("click"), 16);
    EXPECT_EQ(volume("hum"), 16);
    // In the voice category the sound factors no longer apply, and with every voice factor at 1
    // hum plays at 128.
    run("set *hum.volume_type \"voice\"");
    tick();
    EXPECT_EQ(volume("hum"), 128);  // the voice factors are all 1
    // The transition's progress scales every sound but inter-scene effects.
    run("sound *wide");
    // Half progress halves hum to 64 but leaves the inter-scene wide at 16.
    services.flow.progress = 0.5;
    runGameTick(services.flow, false, false, 0, 0);
    EXPECT_EQ(volume("hum"), 64);
    EXPECT_EQ(volume("wide"), 16);  // 0.5 option x 0.5 build x 0.5 script, no progress
    // A volume that works out negative or not a number is silence.
    run("set #Global_voice_volume -1");
    tick();
    EXPECT_EQ(volume("hum"), 0);
}

// A one-second fade moves the asset volume linearly by 0.01 per tick, from 0 to 1 in 100 ticks,
// with the mixer following mixerVolume of it. A two-second fade to 0 keeps hum playing for 199
// ticks, then stops it and clears the playing list on the 200th.
TEST_F(SoundControlTest, ALoopFadesInAndOutLinearlyAndStopsAtTheEndOfAFadeToSilence) {
    load();
    run("sound *hum 1 0 1");  // fade in over 100 ticks from 0
    EXPECT_TRUE(playing("hum"));
    for (int t = 1; t <= 100; ++t) {
        tick();
        ASSERT_NEAR(asset("hum")->volume, t / 100.0, 1e-5) << t;
        ASSERT_EQ(volume("hum"), mixerVolume(asset("hum")->volume)) << t;
    }
    run("sound *hum 0 0 2");  // fade out over 200 ticks
    for (int t = 1; t < 200; ++t) {
        tick();
        ASSERT_TRUE(playing("hum")) << t;
    }
    tick();
    EXPECT_FALSE(playing("hum"));
    EXPECT_TRUE(control().playing.empty());
}

// Asking three times for a playing sound keeps one entry; volume 0 stops it at once and removes
// it.
TEST_F(SoundControlTest, ThePlayingListHoldsASoundOnce) {
    load();
    run("sound *hum\nsound *hum 0.5\nsound *hum 0.7 0 1");
    EXPECT_EQ(control().playing.size(), 1u);
    run("sound *hum 0");
    EXPECT_FALSE(playing("hum"));
    EXPECT_TRUE(control().playing.empty());
}

// A music request takes effect on the next tick, with the global Music empty until then. Without a
// fade, new music starts at factor 0 and reaches 1 on the following tick; a switch takes one tick
// to stop the old music and another to start the new.
TEST_F(SoundControlTest, MusicSwitchesOverTwoTicksWithoutAFadeAndFadesOtherwise) {
    load();
    run("music *m_title");
    EXPECT_TRUE(global(nm::Music).isEmpty());
    tick();  // starts silent ...
    EXPECT_TRUE(playing("m_title"));
    EXPECT_EQ(sceneSoundOf(global(nm::Music)), sound("m_title"));
    EXPECT_EQ(control().musicFactor, 0);
    EXPECT_EQ(volume("m_title"), 0);
    tick();  // ... and without a fade is at the wanted level on the next tick
    EXPECT_EQ(control().musicFactor, 1);
    EXPECT_EQ(volume("m_title"), 128);
    run("music *m_play");
    tick();  // the old music stops
    EXPECT_FALSE(playing("m_title"));
    EXPECT_TRUE(global(nm::Music).isEmpty());
    EXPECT_EQ(control().musicState, MusicIdle);
    tick();  // the new one starts
    EXPECT_TRUE(playing("m_play"));
    EXPECT_EQ(control().musicState, MusicPlaying);
    tick();

    // With a fade of one second the music fades out over 100 ticks, ...
    run("music *m_title 1");
    // After 50 of the 100 fade-out ticks the factor is 0.5, and the mixer volume follows it.
    tick(50);
    EXPECT_EQ(control().musicState, MusicFadingOut);
    EXPECT_NEAR(control().musicFactor, 0.5, 1e-9);
    EXPECT_EQ(volume("m_play"), mixerVolume(control().musicFactor));
    // ... and asking for it again cancels the fade-out.
    run("music *m_play 1");
    // Requesting the music that is already playing cancels the fade-out; the factor climbs back
    // one 0.01 step, from 0.5 to 0.51, on this tick.
    tick();
    EXPECT_EQ(control().musicState, MusicPlaying);
    EXPECT_NEAR(control().musicFactor, 0.51, 1e-9);
    EXPECT_TRUE(playing("m_play"));
    // A fade-out that ends stops the music at 0.01 and the request follows.
    run("music *m_title 1");
    // From 0.51, 49 ticks bring the factor to 0.02 with m_play still playing; within the next two
    // it reaches 0.01 and m_play stops, and one tick later m_title starts.
    tick(49);
    EXPECT_TRUE(playing("m_play"));
    tick(2);
    EXPECT_FALSE(playing("m_play"));
    tick();
    EXPECT_TRUE(playing("m_title"));
}

// startup's music_volume caps the music factor: a one-second fade from 0 rises 0.01 per tick,
// reaches 0.25 after 25 ticks and stays there.
TEST_F(SoundControlTest, MusicFollowsThePlaySceneMusicVolume) {
    load();
    run("set +startup::#music_volume 0.25\nmusic *m_title 1");
    tick();  // starts at factor 0
    for (int t = 1; t <= 25; ++t) tick();
    EXPECT_NEAR(control().musicFactor, 0.25, 1e-9);
    tick(10);
    EXPECT_NEAR(control().musicFactor, 0.25, 1e-9);
    EXPECT_EQ(volume("m_title"), mixerVolume(0.25));
}

// The test waits up to 400 x 5 ms for the mixer to finish the short jingle; the next tick notices
// the end, clears Music, goes idle and sets is_played on the sound.
TEST_F(SoundControlTest, ANonLoopingMusicThatEndsIsMarkedPlayed) {
    load();
    run("music *m_jingle");
    tick();
    ASSERT_TRUE(playing("m_jingle"));
    for (int i = 0; i < 400 && Mix_PlayingMusic(); ++i) SDL_Delay(5);
    ASSERT_FALSE(Mix_PlayingMusic());
    tick();
    EXPECT_TRUE(global(nm::Music).isEmpty());
    EXPECT_EQ(control().musicState, MusicIdle);
    Value played;
    run("set #p *m_jingle.is_played");
    played = global(atoms().intern("p"));
    EXPECT_EQ(numberOr0(played), 1);
}

// The array's auto-play index is 1-based and stored as a member. Each call plays the entry at the
// index, or nothing when that entry isn't a sound, then advances the index, wrapping from 3 back
// to 1.
TEST_F(SoundControlTest, SoundArraysCycleTheirAutoPlayIndex) {
    load();
    ArrayRecord steps;
    steps.items = {makeObjectValue(KindSound, sound("step_1")), Value::makeNumber(5),
                   makeObjectValue(KindSound, sound("step_2"))};
    const Value array = makeObjectValue(KindArray, &steps);
    auto index = [&] { return numberOr0(*steps.members.find(nm::Sound_auto_play_index)); };
    playSoundCommand(control(), array, 1, 0, 0, false);
    EXPECT_TRUE(playing("step_1"));
    EXPECT_EQ(index(), 2);
    playSoundCommand(control(), array, 1, 0, 0, false);  // not a sound: nothing plays, the index moves on
    EXPECT_EQ(index(), 3);
    EXPECT_FALSE(playing("step_2"));
    playSoundCommand(control(), array, 1, 0, 0, false);
    EXPECT_TRUE(playing("step_2"));
    EXPECT_EQ(index(), 1);
    struct Case {
        Value stored;
        const char* plays;
    } cases[] = {{Value::makeNumber(0), "step_1"},
                 {Value::makeNumber(4), "step_1"},
                 {Value::makeText(atoms().intern("x")), "step_1"},
                 {Value::makeNumber(3), "step_2"}};
    // A stored index of 0, of 4 (past the end) or of text starts again at entry 1; 3 plays entry
    // 3.
    for (const Case& c : cases) {
        stopAllSounds(control());
        steps.members.getOrCreate(nm::Sound_auto_play_index) = c.stored;
        playSoundCommand(control(), array, 1, 0, 0, false);
        EXPECT_TRUE(playing(c.plays));
    }
    ArrayRecord empty;
    // An empty array plays nothing and gets no index member.
    playSoundCommand(control(), makeObjectValue(KindArray, &empty), 1, 0, 0, false);
    EXPECT_EQ(empty.members.find(nm::Sound_auto_play_index), nullptr);
}

// sound ignores a music sound. voice and ambient each keep one current sound and stop the previous
// one when a new one starts; given music, they stop the current one and set it to null.
TEST_F(SoundControlTest, SoundIgnoresMusicAndVoiceAndAmbientStopWhatTheyReplace) {
    load();
    run("sound *m_title");
    EXPECT_FALSE(playing("m_title"));
    run("voice *vo_hello");
    EXPECT_TRUE(playing("vo_hello"));
    EXPECT_EQ(control().voice, sound("vo_hello"));
    run("voice *vo_bye");
    EXPECT_FALSE(playing("vo_hello"));
    EXPECT_TRUE(playing("vo_bye"));
    run("voice *m_title");
    EXPECT_FALSE(playing("vo_bye"));
    EXPECT_EQ(control().voice, nullptr);
    run("ambient *amb_sea");
    EXPECT_TRUE(playing("amb_sea"));
    run("ambient *m_title");
    EXPECT_FALSE(playing("amb_sea"));
    EXPECT_EQ(control().ambience, nullptr);
}

// room and startup share amb_sea, so going to room flags no ambience change and amb_sea plays on.
// The loop hum and the voice stop, the inter-scene wide carries on and the delayed click is
// dropped.
TEST_F(SoundControlTest, ASceneSwitchStopsLoopsAndTheVoiceButKeepsInterSceneSoundsAndTheSameAmbience) {
    load();
    Scene* room = registry().find(std::string_view("room"));
    Scene* startup = registry().find(std::string_view("startup"));
    setAmbient(room, "amb_sea");
    setAmbient(startup, "amb_sea");
    run("ambient *amb_sea\nsound *hum\nsound *wide\nvoice *vo_hello\nsound *click 1 1");
    gotoScene(services.flow, room, nullptr, 0);
    EXPECT_FALSE(services.flow.ambienceChangePending);
    switchScene(services.flow);
    EXPECT_FALSE(playing("hum"));
    EXPECT_FALSE(playing("vo_hello"));
    EXPECT_TRUE(playing("wide"));
    EXPECT_TRUE(playing("amb_sea"));
    EXPECT_TRUE(control().delayed.empty());
    // A different ambience starts at the switch.
    setAmbient(startup, "amb_wind");
    gotoScene(services.flow, startup, nullptr, 0);
    EXPECT_TRUE(services.flow.ambienceChangePending);
    switchScene(services.flow);
    EXPECT_FALSE(playing("amb_sea"));
    EXPECT_TRUE(playing("amb_wind"));
    EXPECT_EQ(control().ambience, sound("amb_wind"));
}

// soft is held while it waits 300 ticks on the delayed list (a 3 second delay). The countdown does
// not release a sound the predicate reports in use; with the delayed list cleared and no
// predicate, exactly kSoundReleaseTicks calls release it, unload the asset and bring its use count
// to 0.
TEST_F(SoundControlTest, ASilentSoundIsReleasedAfterItsCountdownUnlessStillInUse) {
    load();
    run("sound *soft 1 3");  // waits 300 ticks on the delayed list
    SceneSound* soft = sound("soft");
    EXPECT_TRUE(soft->held);
    EXPECT_TRUE(asset("soft")->isLoaded());
    Scene& ui = *registry().interfaceScene;
    for (int t = 0; t < 600; ++t) countDownSilentSounds(ui, [&](const SceneSound& s) { return soundInUse(control(), s); });
    EXPECT_TRUE(soft->held);  // the delayed list still uses it
    control().delayed.clear();
    // One call short of kSoundReleaseTicks keeps soft held; the next call releases it.
    for (int t = 1; t < kSoundReleaseTicks; ++t) countDownSilentSounds(ui, nullptr);
    EXPECT_TRUE(soft->held);
    countDownSilentSounds(ui, nullptr);
    EXPECT_FALSE(soft->held);
    EXPECT_FALSE(asset("soft")->isLoaded());
    EXPECT_EQ(asset("soft")->useCount, 0);
}

// Activation: the room's ambience is acquired; the interface scene's
// effects only with BuildPreloadSounds, never its music or ambience.
void SoundControlTest::checkResidency(bool preload) {
    // Deactivates and reactivates room, then the interface scene, applying pending asset changes
    // before each use-count and load check.
    load(preload ? "BuildPreloadSounds=1\n" : "");
    Scene* room = registry().find(std::string_view("room"));
    setAmbient(room, "amb_wind");
    deactivateScene(registry(), *room);
    activateScene(registry(), *room, true);
    assets.applyPendingChanges();
    EXPECT_EQ(asset("amb_wind")->useCount, 1);
    EXPECT_TRUE(asset("amb_wind")->isLoaded());
    deactivateScene(registry(), *room);
    EXPECT_EQ(asset("amb_wind")->useCount, 0);
    Scene& ui = *registry().interfaceScene;
    deactivateScene(registry(), ui);
    activateScene(registry(), ui, true);
    assets.applyPendingChanges();
    // The interface scene's effect click is acquired only with preloading, its music and ambience
    // in neither case; deactivation returns the count to 0.
    EXPECT_EQ(asset("click")->useCount, preload ? 1 : 0);
    EXPECT_EQ(asset("m_title")->useCount, 0);
    EXPECT_EQ(asset("amb_sea")->useCount, 0);
    deactivateScene(registry(), ui);
    EXPECT_EQ(asset("click")->useCount, 0);
}

TEST_F(SoundControlTest, AnActiveSceneKeepsItsAmbienceLoaded) { checkResidency(false); }
TEST_F(SoundControlTest, BuildPreloadSoundsAlsoLoadsTheEffectsOfAnActiveScene) { checkResidency(true); }

// Audio is closed before load, so nothing can sound. The music request still becomes current and
// stays in the playing state, is never marked played, gives way to the next request, and logs
// nothing.
TEST_F(SoundControlTest, WithoutAudioTheMusicStaysCurrentSilentlyUntilTheNextRequest) {
    closeAudio();
    load();
    testing_support::LogCapture log;
    run("music *m_title");
    tick(20);
    EXPECT_EQ(sceneSoundOf(global(nm::Music)), sound("m_title"));
    EXPECT_EQ(control().musicState, MusicPlaying);
    EXPECT_EQ(numberOr0(sound("m_title")->properties.getOrCreate(nm::is_played)), 0);
    run("music *m_play");
    tick(2);
    EXPECT_EQ(sceneSoundOf(global(nm::Music)), sound("m_play"));
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

// With background_volume 0.5 and the zoom slot showing room at progress 0.25, room's loop drip
// plays at 0.25 and the play scene's wind at 1 - 0.25 x 0.5 = 0.875. The interface loop, the
// ambience and the inter-scene effect stay at full volume.
TEST_F(SoundControlTest, ACloseUpScalesLoopsOfItsSceneAndLowersTheOthers) {
    load("background_volume=0.5\n");
    for (const char* name : {"wind", "drip", "hum", "amb_sea", "wide"})
        playSoundCommand(control(), makeObjectValue(KindSound, sound(name)), 1, 0, 0, false);
    OverlaySlot* slot = zoomSlotOf(services.flow, *services.flow.playScene);
    ASSERT_NE(slot, nullptr);
    slot->current = registry().find(std::string_view("room"));
    slot->progress = 0.25f;
    tick();
    EXPECT_EQ(volume("drip"), mixerVolume(0.25));           // the close-up's own loop
    EXPECT_EQ(volume("wind"), mixerVolume(1 - 0.25 * 0.5));  // the play scene's, lowered
    EXPECT_EQ(volume("hum"), 128);                          // the interface scene's
    EXPECT_EQ(volume("amb_sea"), 128);                      // ambience
    EXPECT_EQ(volume("wide"), 128);                         // inter-scene
    slot->current = nullptr;
}

// Script properties of a sound read and write the asset: volume 0.3 is stored, loop 2 reads back
// as 1 and inter_scene_fx -1 as 0. loud_hum's use_sound_volume and m_title's is_music read 1, and
// click, never played, has is_playing 0.
TEST_F(SoundControlTest, SoundPropertiesLiveOnTheAsset) {
    load();
    run("set *click.volume 0.3\nset *click.loop 2\nset *click.random_seek 1\nset *click.inter_scene_fx -1\n"
        "set #v *click.volume\nset #l *click.loop\nset #r *click.random_seek\nset #x *click.inter_scene_fx\n"
        "set #s *loud_hum.use_sound_volume\nset #m *m_title.is_music\nset #p *click.is_playing");
    EXPECT_NEAR(asset("click")->volume, 0.3, 1e-6);
    EXPECT_TRUE(asset("click")->loop);
    struct Case {
        const char* name;
        double value;
    } cases[] = {{"v", 0.3}, {"l", 1}, {"r", 1}, {"x", 0}, {"s", 1}, {"m", 1}, {"p", 0}};
    for (const Case& c : cases) EXPECT_NEAR(numberOr0(global(atoms().intern(c.name))), c.value, 1e-6) << c.name;
}

}  // namespace
