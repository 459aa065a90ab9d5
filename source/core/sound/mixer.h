// The mixer: the audio device, the 32 mixing channels and which sound owns
// each, and the sound resource that plays on them (a chunk for effects, a
// music stream for music). Channel 0 is never used.
//
// Threads: the mixer calls back from its audio thread (and, inside
// Mix_HaltChannel, Mix_PlayChannel and Mix_FreeChunk, from the main thread
// under its own lock) when a channel ends. The callback only sets that
// channel's atomic "finished" mark; the main thread owns the channel table
// and reconciles the marks before each channel decision and each tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace mengine {

constexpr int kMixerChannels = 32;
// A chunk is not started again within 100 ms (10 engine ticks) of its start.
constexpr int64_t kRetriggerTicks = 10;

struct SoundResource {
    std::vector<uint8_t> bytes;  // the decoder reads from them for the resource's life
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    int channel = -1;
    // Started and not stopped since: only then does the start tick count.
    bool recent = false;
    int64_t startTick = 0;
    bool looping = false;
};

// Opens the device (44100 Hz, signed 16 bits, stereo, 2048 samples) with 32
// channels; without a device the game plays silently and says so once.
bool openAudio();
void closeAudio();
bool audioOpen();

// The mixer's clock, in engine ticks; the 100 ms rule counts it.
void advanceSoundClock();
int64_t soundClock();
// Releases the owners of the channels that ended and stay silent.
void reconcileChannels();

// Loading reads the whole file; without audio or file it fails silently.
bool loadChunk(SoundResource& resource, const std::string& path);
bool loadMusic(SoundResource& resource, const std::string& path);
void freeResource(SoundResource& resource);

// Starts the resource once or endlessly at volume (0..1, see mixerVolume).
// False when it did not start (no channel free, retriggered too fast, no
// audio, a mixer failure).
bool playResource(SoundResource& resource, bool loop, double volume);
void stopResource(SoundResource& resource);
// A chunk: its channel plays its chunk. Music: it owns the music stream
// and the stream plays.
bool resourcePlaying(const SoundResource& resource);
void setResourceVolume(SoundResource& resource, double volume);

// Every channel and the music, only while audio is open.
void pauseAllSound();
void resumeAllSound();

// The mixer's 0..128 from a volume: not-a-number is 0, the rest is clamped
// to 0..1 first (a negative volume would only query the old one).
int mixerVolume(double volume);

// For tests: the owner of a channel (nullptr when none) and the resource
// that owns the music stream.
const SoundResource* channelOwner(int channel);
const SoundResource* musicOwner();

}  // namespace mengine
