// One Ogg file with a Theora video stream (and perhaps a Vorbis one): its
// bytes, the header set-up, the seek index and the decoding of one frame
// after another. Single-threaded: after opening, only the decode thread
// touches it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ogg/ogg.h>

#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "core/files/resource.h"

namespace mengine {



// Where the bytes come from: the whole file in memory, or an open file read
// in pieces of at most 4096 bytes.
struct VideoSource {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    std::unique_ptr<MResourceFile> file;
    int64_t fileSize = 0;
    int64_t filePosition = 0;
};

// Bytes read into buffer (0 at the end or on a read error).
size_t readVideoSource(VideoSource& source, uint8_t* buffer, size_t capacity);
void seekVideoSource(VideoSource& source, int64_t offset);

// The picture a frame shows, in decoded-frame pixels: the picture
// rectangle's offset and the size drawn (width even, height even; for a
// stacked-alpha video the colour half).
struct VideoGeometry {
    int x = 0, y = 0;
    int width = 0, height = 0;
    int textureWidth = 0, textureHeight = 0;  // raised to multiples of 4
};

// Largest picture side accepted; bigger headers fail the open.
constexpr int kMaxVideoSide = 4096;

// The drawn size of a picture rectangle inside a decoded frame: the width
// made even by dropping its lowest bit, the height (halved when stacked)
// made even by adding its lowest bit when that row (both rows, stacked)
// lies inside the frame, else by dropping it. False for a zero or
// oversized result.
bool videoGeometry(int picX, int picY, int picWidth, int picHeight, int frameHeight, bool stacked,
                   VideoGeometry& out);

struct OggVideoStream {
    std::string path;
    VideoSource source;
    ogg_sync_state sync{};
    ogg_stream_state theora{}, vorbis{};
    th_info info{};
    th_comment comment{};
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    vorbis_info audioInfo{};
    vorbis_comment audioComment{};
    vorbis_dsp_state audioDsp{};
    vorbis_block audioBlock{};
    int theoraHeaders = 0, vorbisHeaders = 0;  // header packets read (3 each)
    bool syncReady = false, theoraStreamReady = false, vorbisStreamReady = false;
    bool vorbisReady = false;  // synthesis state made
    bool hasVideo = false, hasAudio = false;
    VideoGeometry geometry;
    bool stackedAlpha = false, greyAlpha = false;
    double framesPerSecond = 0;

    // Seek index of the pages that end a video frame.
    std::map<double, int64_t> timeToOffset;
    std::map<int64_t, double> offsetToTime;
    double estimatedDuration = 0;
    int64_t largestFrame = -1;
    int64_t firstDataOffset = 0;  // the first video page after the headers
    int64_t nextFrame = 0;        // frame number of the next packet in this pass

    ~OggVideoStream();
};

// Opens and reads the headers (see video_stream.cpp for the messages).
// preload reads the whole file into memory; a file inside an archive is
// always preloaded, so archives are read on the main thread only.
bool openVideoStream(OggVideoStream& stream, const std::string& path, bool preload, bool stackedAlpha,
                     bool greyAlpha);

enum class VideoDecodeResult { Frame, EndOfData, Error };

// Decodes up to the next new frame and gives its number in this pass
// (counted from 0 at the first data packet). Duplicate frames and holes in
// the stream are passed over; Vorbis pages are dropped unread.
VideoDecodeResult decodeNextFrame(OggVideoStream& stream, int64_t& frameNumber);

// The decoded frame as ARGB into pixels (geometry width × height).
void convertCurrentFrame(OggVideoStream& stream, uint32_t* pixels);

// Back to the first data page with fresh stream states.
void restartVideoStream(OggVideoStream& stream);

}  // namespace mengine
