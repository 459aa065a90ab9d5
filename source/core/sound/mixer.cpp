/*
 * Wraps SDL_mixer behind a channel table. openAudio opens the device and registers
 * onChannelFinished, the load functions decode files into a SoundResource, and playResource picks
 * a channel, records the resource as its owner and starts it. gOwners and gMusicOwner belong to
 * the main thread; the audio thread only sets gFinished marks, which reconcileChannels turns into
 * released owners on each clock tick and before each channel choice. A resource and the table
 * point at each other through r.channel and gOwners, and releaseChannel and stopResource clear
 * both sides. gClock counts ticks from advanceSoundClock and backs the retrigger rule.
 */
#include "core/sound/mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {

namespace {

// Set only by openAudio and cleared by closeAudio; most calls do nothing while it is false.
bool gAudioOpen = false;
int64_t gClock = 0;
SoundResource* gOwners[kMixerChannels] = {};
SoundResource* gMusicOwner = nullptr;
// The only state the audio thread touches.
std::atomic<bool> gFinished[kMixerChannels];

void onChannelFinished(int channel) {
    // The release store pairs with the acq_rel exchange in reconcileChannels.
    if (channel >= 0 && channel < kMixerChannels) gFinished[channel].store(true, std::memory_order_release);
}

// The file name alone, for messages.
const char* fileNameOf(const std::string& path) {
    // Both separators are accepted, so "sfx/hit.ogg" gives "hit.ogg"; a path with no separator is
    // returned whole.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1;
}

void releaseChannel(int channel) {
    SoundResource* owner = gOwners[channel];
    gOwners[channel] = nullptr;
    // The owner may have moved to another channel since, so its fields are cleared only if it
    // still points here. Clearing recent lets it start again at once.
    if (owner && owner->channel == channel) {
        owner->channel = -1;
        owner->recent = false;
    }
}

// The channel plays this resource's chunk.
bool channelPlays(const SoundResource& r, int channel) {
    // Because the chunk on the channel must be this resource's own, a stale r.channel taken over
    // by another sound fails this check.
    return channel >= 1 && channel < kMixerChannels && r.chunk && Mix_Playing(channel) &&
           Mix_GetChunk(channel) == r.chunk;
}

int chooseChannel(const SoundResource& r) {
    // Reusing the resource's own channel lets a restart replace itself. After that comes the first
    // channel with no owner, then the first whose owner does not loop, or -1 when all 31 hold
    // looping sounds.
    if (channelPlays(r, r.channel)) return r.channel;
    for (int c = 1; c < kMixerChannels; ++c)
        if (!gOwners[c]) return c;
    for (int c = 1; c < kMixerChannels; ++c)
        if (gOwners[c] && !gOwners[c]->looping) return c;
    return -1;
}

}  // namespace

bool openAudio() {
    if (gAudioOpen) return true;
    // Stale marks are cleared so they cannot release owners after reopening.
    for (auto& mark : gFinished) mark.store(false);
    std::fill(std::begin(gOwners), std::end(gOwners), nullptr);
    gMusicOwner = nullptr;
    // The SDL audio subsystem must already be initialised. On failure gAudioOpen stays false, so a
    // later call tries again.
    if (!SDL_WasInit(SDL_INIT_AUDIO) || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) != 0) {
        report(LogInfo, "MSoundResource", "could not initialize! SDL_Error: %s", SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    Mix_AllocateChannels(kMixerChannels);
    Mix_ChannelFinished(onChannelFinished);
    gAudioOpen = true;
    return true;
}

void closeAudio() {
    if (!gAudioOpen) return;
    // The callback is removed before halting so that the halts set no marks; the table is then
    // cleared directly.
    Mix_ChannelFinished(nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (int c = 0; c < kMixerChannels; ++c) releaseChannel(c);
    if (gMusicOwner) gMusicOwner->recent = false;
    gMusicOwner = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    gAudioOpen = false;
}

bool audioOpen() { return gAudioOpen; }

void advanceSoundClock() {
    // Reconciling on each tick keeps ownership current even when nothing is played.
    ++gClock;
    reconcileChannels();
}

int64_t soundClock() { return gClock; }

void reconcileChannels() {
    if (!gAudioOpen) return;
    for (int c = 1; c < kMixerChannels; ++c) {
        // exchange clears the mark as it reads it, so each end is handled once.
        if (!gFinished[c].exchange(false, std::memory_order_acq_rel)) continue;
        // A chunk started there since the mark still plays: keep its owner.
        if (gOwners[c] && !Mix_Playing(c)) releaseChannel(c);
    }
}

bool loadChunk(SoundResource& r, const std::string& path) {
    // Loading over a resource first stops and frees whatever it held.
    freeResource(r);
    if (!gAudioOpen || !resources().readBytes(path, r.bytes)) return false;
    // The stream is closed here: SDL_mixer 2.6 does not close it when it
    // cannot read the file.
    SDL_RWops* stream = SDL_RWFromConstMem(r.bytes.data(), static_cast<int>(r.bytes.size()));
    // With freesrc 0 the mixer leaves the stream open, so it is closed on the next line.
    r.chunk = stream ? Mix_LoadWAV_RW(stream, 0) : nullptr;
    if (stream) SDL_RWclose(stream);
    if (!r.chunk) {
        report(LogInfo, "MSoundResource", "could not load sound file '%s'! SDL_Error: %s", fileNameOf(path),
               SDL_GetError());
        r.bytes.clear();
        return false;
    }
    // A chunk is decoded whole: the file's bytes are no longer needed.
    r.bytes.clear();
    r.bytes.shrink_to_fit();
    return true;
}

bool loadMusic(SoundResource& r, const std::string& path) {
    freeResource(r);
    if (!gAudioOpen || !resources().readBytes(path, r.bytes)) return false;
    // Music decodes from r.bytes while it plays, so the bytes are kept; freesrc 1 hands the stream
    // to the mixer.
    r.music = Mix_LoadMUS_RW(SDL_RWFromConstMem(r.bytes.data(), static_cast<int>(r.bytes.size())), 1);
    if (!r.music) {
        report(LogInfo, "MSoundResource", "could not load music file '%s'! SDL_Error: %s", fileNameOf(path),
               SDL_GetError());
        r.bytes.clear();
        return false;
    }
    return true;
}

void freeResource(SoundResource& r) {
    // Stopping first keeps any channel or the music stream from playing data about to be freed.
    stopResource(r);
    if (r.music) {
        if (gMusicOwner == &r) {
            if (gAudioOpen) Mix_HaltMusic();
            gMusicOwner = nullptr;
        }
        Mix_FreeMusic(r.music);
        r.music = nullptr;
    }
    if (r.chunk) {
        // Every channel still naming this resource is released, not only r.channel.
        for (int c = 1; c < kMixerChannels; ++c)
            if (gOwners[c] == &r) releaseChannel(c);
        Mix_FreeChunk(r.chunk);
        r.chunk = nullptr;
    }
    r.bytes.clear();
    r.recent = false;
    r.channel = -1;
}

int mixerVolume(double volume) {
    // Clamping NaN would leave NaN, whose cast to int is undefined. For example, 0.5 gives 64 of
    // the mixer's 128.
    if (std::isnan(volume)) return 0;
    return static_cast<int>(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME);
}

bool playResource(SoundResource& r, bool loop, double volume) {
    if (!gAudioOpen) return false;
    if (r.music) {
        Mix_VolumeMusic(mixerVolume(volume));
        // Only one music stream exists, so any current music is halted and its owner loses recent.
        if (Mix_PlayingMusic()) Mix_HaltMusic();
        if (gMusicOwner && gMusicOwner != &r) gMusicOwner->recent = false;
        gMusicOwner = &r;
        // -1 loops forever and 1 plays once.
        if (Mix_PlayMusic(r.music, loop ? -1 : 1) != 0) {
            report(LogInfo, "MSoundResource", "could not play music! SDL_Error: %s", SDL_GetError());
            return false;
        }
        r.looping = loop;
        r.recent = true;
        r.startTick = gClock;
        return true;
    }
    if (!r.chunk) return false;
    // Channels that ended since the last tick count as free for chooseChannel.
    reconcileChannels();
    const int channel = chooseChannel(r);
    if (channel < 0) return false;
    // A resource started at tick 100 is refused at tick 110 and allowed at tick 111, unless a stop
    // cleared recent.
    if (r.recent && gClock - r.startTick <= kRetriggerTicks) return false;
    // A displaced owner is stopped fully, clearing its channel and recent. If this resource
    // already owns the channel, it is halted so it can restart.
    if (SoundResource* owner = gOwners[channel]; owner && owner != &r) stopResource(*owner);
    else if (owner == &r && Mix_Playing(channel)) Mix_HaltChannel(channel);
    // The resource leaves a channel it no longer plays on.
    if (r.channel >= 1 && r.channel != channel && gOwners[r.channel] == &r) gOwners[r.channel] = nullptr;
    gOwners[channel] = &r;
    r.channel = channel;
    Mix_VolumeChunk(r.chunk, mixerVolume(volume));
    // The halts above may set this mark; clearing it keeps the old sound's end from releasing the
    // new owner.
    gFinished[channel].store(false, std::memory_order_release);
    if (Mix_PlayChannel(channel, r.chunk, loop ? -1 : 0) < 0) {
        report(LogInfo, "MSoundResource", "could not play chunk! SDL_Error: %s", SDL_GetError());
        releaseChannel(channel);
        return false;
    }
    r.looping = loop;
    r.recent = true;
    r.startTick = gClock;
    return true;
}

void stopResource(SoundResource& r) {
    // The stream is halted only if this resource owns it.
    if (r.music) {
        if (gMusicOwner == &r) {
            if (gAudioOpen && Mix_PlayingMusic()) Mix_HaltMusic();
            gMusicOwner = nullptr;
        }
        r.recent = false;
        return;
    }
    if (gAudioOpen && channelPlays(r, r.channel)) Mix_HaltChannel(r.channel);
    // The bounds check covers r.channel being -1.
    if (r.channel >= 0 && r.channel < kMixerChannels && gOwners[r.channel] == &r) gOwners[r.channel] = nullptr;
    r.channel = -1;
    r.recent = false;
}

bool resourcePlaying(const SoundResource& r) {
    if (!gAudioOpen) return false;
    if (r.music) return gMusicOwner == &r && Mix_PlayingMusic();
    return channelPlays(r, r.channel);
}

void setResourceVolume(SoundResource& r, double volume) {
    if (!gAudioOpen) return;
    if (r.music) {
        // Mix_VolumeMusic is global, so a resource that does not own the stream must not change
        // it; playResource sets the volume at start.
        if (gMusicOwner == &r) Mix_VolumeMusic(mixerVolume(volume));
    } else if (r.chunk) {
        // Chunk volume belongs to the chunk and applies on whichever channel plays it.
        Mix_VolumeChunk(r.chunk, mixerVolume(volume));
    }
}

void pauseAllSound() {
    if (!gAudioOpen) return;
    // -1 addresses every channel.
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void resumeAllSound() {
    if (!gAudioOpen) return;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

const SoundResource* channelOwner(int channel) {
    // Indexes outside 0..31 yield nullptr.
    return channel >= 0 && channel < kMixerChannels ? gOwners[channel] : nullptr;
}

const SoundResource* musicOwner() { return gMusicOwner; }

}  // namespace mengine
