// Whole-engine runs whose sound is recorded through SDL's disk audio driver:
// sine tones made with sox at distinct frequencies, measured per band, show
// each sound's effective volume as an amplitude ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

constexpr int kRate = 44100;
constexpr int kWindow = 4410;  // 100 ms

// The amplitude of one frequency in a window of samples (Goertzel).
double bandAmplitude(const std::vector<double>& samples, size_t start, int count, double frequency) {
    const double w = 2 * M_PI * frequency / kRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s = samples[start + i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / count;
}

// The left channel of a recording in the device's format (16-bit stereo).
std::vector<double> leftChannel(const std::string& raw) {
    std::vector<double> out(raw.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        int16_t v;
        std::memcpy(&v, raw.data() + i * 4, 2);
        out[i] = v / 32768.0;
    }
    return out;
}

class SoundRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveProgram("sox")) GTEST_SKIP() << "sox not installed";
    }
    void tone(const std::string& name, int frequency) {
        const std::string path = game / ("data/_interface/_sounds/" + name + ".wav");
        writeFile(path, "");
        CommandResult r = runCommand("sox -n -r 44100 -c 1 -b 16 " + shellQuote(path) + " synth 2 sine " +
                                     std::to_string(frequency) + " vol 0.25");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    // The median ratio of each band to the first, over the windows where
    // every band sounds.
    std::vector<double> ratios(const std::vector<double>& samples, const std::vector<double>& bands) {
        std::vector<std::vector<double>> perBand(bands.size());
        for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
            std::vector<double> a;
            for (double f : bands) a.push_back(bandAmplitude(samples, start, kWindow, f));
            if (*std::min_element(a.begin(), a.end()) < 0.005) continue;
            for (size_t b = 1; b < bands.size(); ++b) perBand[b].push_back(a[b] / a[0]);
        }
        std::vector<double> out(bands.size(), 1.0);
        for (size_t b = 1; b < bands.size(); ++b) {
            auto& v = perBand[b];
            if (v.empty()) return {};
            std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
            out[b] = v[v.size() / 2];
        }
        return out;
    }
    // Runs the game headless with its sound recorded; returns the left
    // channel.
    std::vector<double> record(const std::string& extraArguments) {
        const std::string recording = user / "out.raw";
        CommandResult r = runCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=1 SDL_DISKAUDIOFILE=" +
                                     shellQuote(recording) + " " + shellQuote(engineBinary()) + " --game " +
                                     shellQuote(game.path()) + " --user-dir " + shellQuote(user.path()) +
                                     " --headless --skip-splash " + extraArguments);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("sound goes to the disk audio driver"), std::string::npos) << r.output;
        return leftChannel(readFile(recording));
    }
    // A small game whose title scene runs the given script.
    void titleScript(const std::string& cfg, const std::string& sounds, const std::string& script) {
        writeFile(game / "data/game.cfg", "BuildSoundsExtensions=wav\nBuildMusicExtensions=wav\n" + cfg);
        writeFile(game / "data/scenes.cfg", "data/startup\n");
        writeFile(game / "data/_interface/_scripts/common_all.script", "");
        writeFile(game / "data/_interface/_scripts/common_all_post.script", "");
        writeFile(game / "data/_interface/_sounds/_sounds.cfg", sounds);
        writeFile(game / "data/startup/_startup.scene", "O root\n");
        writeFile(game / "data/startup/_startup.script", script);
    }
    TempDir game;
    TempDir user;
};

TEST_F(SoundRun, CategoriesAndFactorsAreAmplitudeRatios) {
    writeFile(game / "data/game.cfg", "BuildSoundsExtensions=wav\nBuildMusicExtensions=wav\nglobal_voice_volume=0.5\n");
    writeFile(game / "data/scenes.cfg", "data/startup\n");
    writeFile(game / "data/_interface/_scripts/common_all.script", "");
    writeFile(game / "data/_interface/_scripts/common_all_post.script", "");
    writeFile(game / "data/_interface/_sounds/_sounds.cfg", "tone_a=LX\ntone_b=LX\namb_c=L\nvo_d=0.5LX\nm_e=L\n");
    writeFile(game / "data/startup/_startup.scene", "O root\n");
    // Effects at 1 and 0.5, the ambience at Global_ambient_volume 0.25, the
    // voice at its base 0.5 x global_voice_volume 0.5, and the music held
    // at the scene's music_volume 0.75.
    writeFile(game / "data/startup/_startup.script",
              "on !opened {\n sound **tone_a\n sound **tone_b 0.5\n set ##Global_ambient_volume 0.25\n"
              " ambient **amb_c\n voice **vo_d\n music **m_e\n}\ninit {\n set #music_volume 0.75\n"
              " flog \"audio.log\" \"audio \" ##Audio_available\n}\n");
    tone("tone_a", 400);
    tone("tone_b", 1000);
    tone("amb_c", 1700);
    tone("vo_d", 2600);
    tone("m_e", 3500);
    // Every option at full volume.
    writeFile(user / "options.cfg", "music=1\nambient=1\nsfx=1\nvoice=1\n");
    const std::string recording = user / "out.raw";
    CommandResult r = runCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=1 SDL_DISKAUDIOFILE=" +
                                 shellQuote(recording) + " " + shellQuote(engineBinary()) + " --game " +
                                 shellQuote(game.path()) + " --user-dir " + shellQuote(user.path()) +
                                 " --headless --skip-splash --quit-after 300");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("sound goes to the disk audio driver"), std::string::npos) << r.output;
    const std::vector<double> samples = leftChannel(readFile(recording));
    const std::vector<double> got = ratios(samples, {400, 1000, 1700, 2600, 3500});
    ASSERT_EQ(got.size(), 5u) << "no window holds every tone; " << samples.size() << " samples";
    EXPECT_NEAR(got[1], 0.5, 0.03);
    EXPECT_NEAR(got[2], 0.25, 0.03);
    EXPECT_NEAR(got[3], 0.25, 0.03);
    EXPECT_NEAR(got[4], 0.75, 0.04);
    EXPECT_NE(readFile(user / "audio.log").find("audio 1"), std::string::npos);

    // Without a device the game plays on silently and says so.
    TempDir silentUser;
    r = runCommand("SDL_AUDIODRIVER=no-such-driver " + shellQuote(engineBinary()) + " --game " +
                   shellQuote(game.path()) + " --user-dir " + shellQuote(silentUser.path()) +
                   " --headless --skip-splash --quit-after 100");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[MSoundResource]: could not initialize! SDL_Error:"), std::string::npos) << r.output;
    EXPECT_NE(readFile(silentUser / "audio.log").find("audio 0"), std::string::npos);
}

// The player's volume options act on their own category only: the music and
// the effects follow options.cfg, the voice at full stays the reference.
TEST_F(SoundRun, TheOptionsVolumesScaleTheirCategories) {
    titleScript("", "tone_a=LX\nvo_d=LX\nm_e=L\n",
                "on !opened {\n sound **tone_a\n voice **vo_d\n music **m_e\n}\n");
    tone("tone_a", 400);
    tone("vo_d", 2600);
    tone("m_e", 3500);
    writeFile(user / "options.cfg", "music=0.5\nambient=1\nsfx=0.25\nvoice=1\n");
    const std::vector<double> got = ratios(record("--quit-after 300"), {2600, 400, 3500});
    ASSERT_EQ(got.size(), 3u) << "no window holds every tone";
    EXPECT_NEAR(got[1], 0.25, 0.03);
    EXPECT_NEAR(got[2], 0.5, 0.03);
}

// While the window has lost focus the game is paused and nothing is heard;
// the tone comes back when the player clicks on the game again.
TEST_F(SoundRun, APausedGameIsSilent) {
    titleScript("", "m_e=L\n", "on !opened {\n music **m_e\n}\n");
    tone("m_e", 3500);
    writeFile(user / "options.cfg", "music=1\n");
    writeFile(game / "input.txt", "100 focus 0\n400 focus 1\n410 click 5 5\n");
    const std::vector<double> samples = record("--quit-after 600 --input " + shellQuote(game / "input.txt"));
    // Each 100 ms window is loud, or silent.
    std::string shape;
    for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        const double a = bandAmplitude(samples, start, kWindow, 3500);
        if (a > 0.05) shape += 'L';
        else if (a < 0.001) shape += 's';
    }
    // Squeezed to its runs: silence before the music starts, the music, the
    // pause, the music again (and perhaps silence after the quit).
    std::string runs;
    for (char c : shape)
        if (runs.empty() || runs.back() != c) runs += c;
    EXPECT_NE(runs.find("LsL"), std::string::npos) << shape;
}

// The demo itself is heard: its title music, the clicks and the shore's sea
// and music fill the recording of its first seconds of play.
TEST_F(SoundRun, TheDemoIsHeard) {
    const std::string recording = user / "demo.raw";
    CommandResult r = runCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=1 SDL_DISKAUDIOFILE=" + shellQuote(recording) +
                                 " " + shellQuote(engineBinary()) + " --game " + shellQuote(sourceDir() + "/demo") +
                                 " --user-dir " + shellQuote(user.path()) + " --headless --skip-splash --quit-after 300" +
                                 " --input " + shellQuote(sourceDir() + "/demo/playthrough.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<double> samples = leftChannel(readFile(recording));
    int loud = 0;
    for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        double sum = 0;
        for (int i = 0; i < kWindow; ++i) sum += samples[start + i] * samples[start + i];
        if (std::sqrt(sum / kWindow) > 0.01) ++loud;
    }
    EXPECT_GE(loud, 5) << samples.size() << " samples";
}

// A scene switch stops the left scene's looping sound but keeps an
// inter-scene one and an ambience the next scene shares (which dips with the
// transition, as every sound but the inter-scene ones does); the music stays
// until the next scene asks for its own.
TEST_F(SoundRun, ASceneSwitchKeepsInterSceneSoundsAndASharedAmbience) {
    titleScript("", "tone_l=L\ntone_x=LX\namb_x=L\nm_a=L\nm_b=L\n",
                "on !opened {\n sound **tone_l\n sound **tone_x\n music **m_a 0\n after 1 {\n  goto +b\n }\n}\n"
                "init {\n set #ambient **amb_x\n}\n");
    writeFile(game / "data/scenes.cfg", "data/startup\ndata/b\n");
    writeFile(game / "data/b/_b.scene", "O root\n");
    writeFile(game / "data/b/_b.script", "on !opened {\n music **m_b 0\n}\ninit {\n set #ambient **amb_x\n}\n");
    tone("tone_l", 400);
    tone("tone_x", 1000);
    tone("amb_x", 1700);
    tone("m_a", 2600);
    tone("m_b", 3500);
    writeFile(user / "options.cfg", "music=1\nambient=1\nsfx=1\nvoice=1\n");
    const std::vector<double> samples = record("--quit-after 700");
    // One letter a window for each tone: L loud, s silent.
    const double bands[] = {400, 1000, 1700, 2600, 3500};
    std::string line[5];
    for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow)
        for (int b = 0; b < 5; ++b) line[b] += bandAmplitude(samples, start, kWindow, bands[b]) > 0.02 ? 'L' : 's';
    const std::string &looping = line[0], &interScene = line[1], &ambience = line[2], &first = line[3],
                      &second = line[4];
    const std::string all = "\nlooping     " + looping + "\ninter-scene " + interScene + "\nambience    " + ambience +
                            "\nfirst music " + first + "\nnext music  " + second;
    // The next scene's music marks a moment after the switch; the quit ends
    // every sound.
    const size_t next = second.find('L'), quit = second.rfind('L');
    ASSERT_NE(next, std::string::npos) << all;
    // Where a line first falls silent from a window on (its end when never).
    auto silentFrom = [](const std::string& l, size_t from) { return std::min(l.find('s', from), l.size()); };
    const size_t began = interScene.find('L');
    ASSERT_LT(began, next) << all;
    EXPECT_EQ(silentFrom(interScene, began), quit + 1) << all;
    EXPECT_NE(looping.find('L'), std::string::npos) << all;
    EXPECT_EQ(looping.find('L', next), std::string::npos) << all;
    EXPECT_NE(first.find('L'), std::string::npos) << all;
    EXPECT_EQ(first.find('L', next + 1), std::string::npos) << all;
    EXPECT_EQ(silentFrom(ambience, next), quit + 1) << all;
}

}  // namespace
