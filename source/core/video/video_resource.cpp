/*
 * Plays a video with one decode thread and two pixel buffers passed between it and the caller
 * under v.lock. The decoder takes a buffer from freeList, decodes and converts one frame into it,
 * and moves it to readyList. updateVideo picks the latest ready frame whose time has come, uploads
 * it, and returns the buffer to freeList. advanceVideoClock drives time; rewindVideo bumps the
 * generation so frames still in flight are dropped. openVideo starts the thread, and closeVideo
 * stops and joins it.
 */
#include "core/video/video_resource.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace mengine {

namespace {

// Shared by all videos and read on each updateVideo; when true, updates block for frames instead
// of skipping them.
std::atomic<bool> waitForFrames{false};

// Clock and frame times are sums of hundredths: compare with a margin.
constexpr double kTimeMargin = 1e-6;
// The longest a waiting update holds the main thread for one frame.
constexpr auto kFrameWaitBound = std::chrono::seconds(2);

double frameDuration(const VideoResource& v) {
    // With no known rate, 0.04 s per frame is assumed.
    return v.stream.framesPerSecond > 0 ? 1.0 / v.stream.framesPerSecond : 0.04;
}

// One loop's length: the estimate from the seek index, else the frames
// seen in it.
double loopLength(const VideoResource& v) {
    if (v.stream.estimatedDuration > 0) return v.stream.estimatedDuration;
    // Example: largestFrame 98 at 25 frames per second gives (98 + 2) × 0.04 = 4 s; a negative
    // largestFrame counts as 0.
    return static_cast<double>(std::max<int64_t>(v.stream.largestFrame, 0) + 2) * frameDuration(v);
}

double presentationTime(const VideoResource& v, int index) {
    const VideoFrameBuffer& b = v.buffers[index];
    // Example: loop 1 with startTime 0.4 in a 4 s loop is shown at 4.4 s.
    return static_cast<double>(b.loop) * loopLength(v) + b.startTime;
}

// Decode thread: one frame into one free buffer at a time.
void decodeLoop(VideoResource& v) {
    // The stream restarts for a loop only when the pass produced a frame, so a stream with no
    // frames ends instead of looping forever.
    bool passHadFrame = false;
    for (;;) {
        int index = -1;
        uint32_t generation = 0;
        int64_t loopNumber = 0;
        {
            std::unique_lock guard(v.lock);
            // The 1 ms bound makes the thread check again even when no notify arrives.
            v.bufferFree.wait_for(guard, std::chrono::milliseconds(1), [&v] {
                return v.stopRequested || v.rewindRequested || (!v.streamEnded && !v.freeList.empty());
            });
            if (v.stopRequested) return;
            if (v.rewindRequested) {
                restartVideoStream(v.stream);
                v.rewindRequested = false;
                passHadFrame = false;
            }
            if (v.streamEnded || v.freeList.empty()) continue;
            index = v.freeList.back();
            v.freeList.pop_back();
            // Taken under the lock, so the frame can be matched against a later rewind after
            // decoding without the lock.
            generation = v.generation;
            loopNumber = v.loopCounter;
        }
        int64_t frameNumber = 0;
        // Runs unlocked; the buffer belongs to this thread since it was taken off freeList.
        const VideoDecodeResult result = decodeNextFrame(v.stream, frameNumber);
        VideoFrameBuffer& buffer = v.buffers[index];
        if (result == VideoDecodeResult::Frame) {
            convertCurrentFrame(v.stream, buffer.pixels.data());
            buffer.startTime = static_cast<double>(frameNumber) * frameDuration(v);
            buffer.loop = loopNumber;
            buffer.frameNumber = frameNumber;
            buffer.generation = generation;
            passHadFrame = true;
        }
        std::lock_guard guard(v.lock);
        // A rewind during decoding turns this frame into a stale one.
        const bool current = generation == v.generation && !v.rewindRequested;
        if (result == VideoDecodeResult::Frame && current) {
            v.readyList.push_back(index);
        } else {
            // A frame of an older generation, or a frame that never came.
            v.freeList.push_back(index);
            if (result != VideoDecodeResult::Frame && current) {
                // The loop counter advances here, so frames of the next pass get later
                // presentation times.
                if (result == VideoDecodeResult::EndOfData && v.loop && passHadFrame) {
                    restartVideoStream(v.stream);
                    ++v.loopCounter;
                    passHadFrame = false;
                } else {
                    // The end, a decoding error or a pass without any frame.
                    v.streamEnded = true;
                }
            }
        }
        v.frameDone.notify_all();
    }
}

// position is an index into readyList, not a buffer index.
void freeReady(VideoResource& v, size_t position) {
    v.freeList.push_back(v.readyList[position]);
    v.readyList.erase(v.readyList.begin() + static_cast<ptrdiff_t>(position));
    v.bufferFree.notify_all();
}

// Drops every due frame but the latest; its position in the ready list, or -1.
int latestDue(VideoResource& v, double now) {
    // Example: ready frames at 1.00 and 1.04 with now 1.05: the 1.00 frame becomes due, is freed
    // when 1.04 is also found due, and the position of 1.04 is returned.
    int due = -1;
    for (size_t i = 0; i < v.readyList.size();) {
        if (presentationTime(v, v.readyList[i]) > now + kTimeMargin) {
            ++i;
            continue;
        }
        if (due >= 0) {
            freeReady(v, static_cast<size_t>(due));
            // due was set at an earlier i, so the erase shifts the current element left; the
            // decrement keeps i on it.
            if (static_cast<size_t>(due) < i) --i;
        }
        due = static_cast<int>(i);
        ++i;
    }
    return due;
}

bool hasFutureFrame(const VideoResource& v, double now) {
    for (int index : v.readyList)
        if (presentationTime(v, index) > now + kTimeMargin) return true;
    return false;
}

// Called without the lock; the buffer is on neither list, so the decoder cannot reuse it
// meanwhile.
void uploadFrame(VideoResource& v, const VideoFrameBuffer& b) {
    const VideoGeometry& g = v.stream.geometry;
    if (v.image.texture) {
        // Only the picture rectangle: the rest of the texture stays clear.
        const SDL_Rect rect{0, 0, g.width, g.height};
        // The pitch is the packed row length, width × 4 bytes.
        SDL_UpdateTexture(v.image.texture, &rect, b.pixels.data(), g.width * 4);
    } else {
        v.shownPixels = b.pixels;
    }
    v.shownFrame = b.frameNumber;
    v.shownLoop = b.loop;
}

}  // namespace

void setVideoWaitForFrames(bool wait) { waitForFrames = wait; }

bool openVideo(VideoResource& v, const std::string& path, bool preload, bool loop, bool stackedAlpha,
               bool greyAlpha) {
    if (!openVideoStream(v.stream, path, preload, stackedAlpha, greyAlpha)) return false;
    v.loop = loop;
    const VideoGeometry& g = v.stream.geometry;
    const size_t pixels = static_cast<size_t>(g.width) * g.height;
    for (int i = 0; i < 2; ++i) {
        v.buffers[i].pixels.assign(pixels, 0);
        v.freeList.push_back(i);
    }
    v.image.access = SDL_TEXTUREACCESS_STREAMING;
    if (textureRenderer()) {
        // Made clear, so the rows and columns past the picture never show
        // anything undefined.
        const std::vector<uint32_t> clear(static_cast<size_t>(g.textureWidth) * g.textureHeight, 0);
        // Returns before the thread starts; closeVideo still destroys the texture.
        if (!createTexture(v.image, clear.data(), g.textureWidth, g.textureHeight)) return false;
    } else {
        v.image.width = g.textureWidth;
        v.image.height = g.textureHeight;
    }
    // The thread holds v by reference, so v must stay at its address until closeVideo joins it.
    v.thread = std::thread([&v] { decodeLoop(v); });
    return true;
}

void closeVideo(VideoResource& v) {
    if (v.thread.joinable()) {
        {
            std::lock_guard guard(v.lock);
            // Set under the lock so the decoder's wait predicate sees it.
            v.stopRequested = true;
        }
        v.bufferFree.notify_all();
        v.thread.join();
    }
    destroyTexture(v.image);
}

bool videoOpen(const VideoResource& v) { return v.stream.hasVideo; }

void advanceVideoClock(VideoResource& v) {
    std::lock_guard guard(v.lock);
    // Each call adds one hundredth of a second of video time; 100 calls advance one second.
    v.clock += 0.01;
}

bool updateVideo(VideoResource& v, bool upload) {
    std::unique_lock guard(v.lock);
    const double now = v.clock + v.offset;
    int due = latestDue(v, now);
    if (waitForFrames) {
        const auto until = std::chrono::steady_clock::now() + kFrameWaitBound;
        // The deadline is fixed before the loop, so the whole wait for a future frame lasts at
        // most 2 s.
        while (!v.streamEnded && !hasFutureFrame(v, now)) {
            if (v.frameDone.wait_until(guard, until) == std::cv_status::timeout) break;
            due = latestDue(v, now);
        }
    }
    // With no due frame, the frame already shown stays.
    if (due < 0) return false;
    const int index = v.readyList[static_cast<size_t>(due)];
    if (!upload) {
        // A last frame nobody draws still ends once its time is over.
        if (v.streamEnded && now + kTimeMargin >= presentationTime(v, index) + frameDuration(v))
            freeReady(v, static_cast<size_t>(due));
        // Nothing is uploaded, so the caller is told no frame changed.
        return false;
    }
    // Removed before unlocking, so during the upload latestDue cannot free this buffer and the
    // decoder cannot take it.
    v.readyList.erase(v.readyList.begin() + due);
    guard.unlock();
    uploadFrame(v, v.buffers[index]);
    guard.lock();
    // Returned only after the upload, then the decoder is woken to fill it.
    v.freeList.push_back(index);
    v.bufferFree.notify_all();
    return true;
}

void rewindVideo(VideoResource& v) {
    std::lock_guard guard(v.lock);
    // The new generation makes a frame decoded before this point land on freeList instead of
    // readyList.
    ++v.generation;
    for (int index : v.readyList) v.freeList.push_back(index);
    v.readyList.clear();
    v.streamEnded = false;
    v.clock = 0;
    v.offset = 0;
    v.loopCounter = 0;
    // The decoder thread restarts the stream itself when it sees this flag.
    v.rewindRequested = true;
    v.bufferFree.notify_all();
}

bool videoFinished(VideoResource& v) {
    std::lock_guard guard(v.lock);
    // Excluding a pending rewind keeps a rewound video from reporting finished before the decoder
    // restarts.
    return v.streamEnded && v.readyList.empty() && !v.rewindRequested;
}

double videoDuration(const VideoResource& v) { return v.stream.hasVideo ? loopLength(v) : 0.0; }

int videoWidth(const VideoResource& v) { return v.stream.geometry.width; }
int videoHeight(const VideoResource& v) { return v.stream.geometry.height; }
// Example: a 640-pixel picture in a 1024-pixel texture gives 0.625.
float videoTextureU(const VideoResource& v) {
    const VideoGeometry& g = v.stream.geometry;
    return g.textureWidth > 0 ? static_cast<float>(g.width) / static_cast<float>(g.textureWidth) : 0.0f;
}
float videoTextureV(const VideoResource& v) {
    const VideoGeometry& g = v.stream.geometry;
    return g.textureHeight > 0 ? static_cast<float>(g.height) / static_cast<float>(g.textureHeight) : 0.0f;
}

}  // namespace mengine
