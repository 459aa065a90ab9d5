// A playing video: the decode thread fills two frame buffers, the main
// thread advances the play clock and shows the frame that is due.
//
// Handover: the lock guards the free and ready lists, the clock, the
// requests and the generation. A buffer is written by the decode thread
// only while it is on neither list, and read by the main thread only while
// it holds the lock or has taken the buffer off the ready list itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/assets/image_asset.h"
#include "core/video/video_stream.h"

namespace mengine {

struct VideoFrameBuffer {
    std::vector<uint32_t> pixels;
    double startTime = 0;     // seconds from the start of its loop
    int64_t loop = 0;
    int64_t frameNumber = 0;
    uint32_t generation = 0;  // frames of an older generation are dropped
};

struct VideoResource {
    OggVideoStream stream;  // the decode thread's alone once it runs
    bool loop = false;
    VideoFrameBuffer buffers[2];

    std::mutex lock;
    std::condition_variable frameDone;   // a frame became ready or the stream ended
    std::condition_variable bufferFree;  // the decode thread may go on
    std::vector<int> freeList, readyList;
    double clock = 0, offset = 0;
    int64_t loopCounter = 0;
    uint32_t generation = 0;
    bool streamEnded = false, stopRequested = false, rewindRequested = false;

    // Main thread.
    Image image;
    int64_t shownFrame = -1, shownLoop = -1;  // the frame last uploaded
    // The pixels last uploaded, kept only without a texture renderer (tests).
    std::vector<uint32_t> shownPixels;
    std::thread thread;
};

// While set (headless runs), an update waits, up to a bound of wall time,
// until the decode thread has every frame that is due, so a run shows the
// same frames at the same ticks however busy the machine is.
void setVideoWaitForFrames(bool wait);

// Opens the file and starts the decode thread. Reports and returns false
// on any fault; the resource is then closed.
bool openVideo(VideoResource& video, const std::string& path, bool preload, bool loop, bool stackedAlpha,
               bool greyAlpha);
// Stops and joins the decode thread and frees everything.
void closeVideo(VideoResource& video);
bool videoOpen(const VideoResource& video);

// Advances the play clock by one tick (0.01 s).
void advanceVideoClock(VideoResource& video);
// Drops the frames whose time has passed but the latest due one, which is
// uploaded when upload is set. True when a frame was uploaded.
bool updateVideo(VideoResource& video, bool upload);
// Back to the first frame with the clock at 0.
void rewindVideo(VideoResource& video);
// The stream ended and no frame is left to show.
bool videoFinished(VideoResource& video);
// The estimated duration in seconds.
double videoDuration(const VideoResource& video);
// The size of the picture drawn, and the texture coordinates of its
// bottom-right corner.
int videoWidth(const VideoResource& video);
int videoHeight(const VideoResource& video);
float videoTextureU(const VideoResource& video);
float videoTextureV(const VideoResource& video);

}  // namespace mengine
