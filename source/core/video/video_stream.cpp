/*
 * Opens an Ogg file holding a Theora video and perhaps a Vorbis stream, reads its headers, indexes
 * it and decodes its frames one after another. openVideoStream runs the steps in a fixed order: it
 * opens the source (whole in memory or as a file), uses the beginning-of-stream pages to pick the
 * streams, and reads the remaining header packets to finish the Theora and Vorbis set-up.
 * setUpDecoder then checks the sizes and makes the decoder, and buildSeekIndex scans the whole
 * file before rewinding to the first data page. After that, decodeNextFrame pulls packets through
 * the shared sync state, fed at most 4096 bytes at a time, and convertCurrentFrame turns the last
 * decoded frame into pixels. restartVideoStream resets every stream state so the file can be
 * played again from its first frame.
 */
#include "core/video/video_stream.h"

#include <algorithm>
#include <cstring>

#include "core/files/resource.h"
#include "core/video/video_convert.h"
#include "platform/log.h"

namespace mengine {

namespace {

// Each feed asks the sync layer for at most this many bytes, so a file-backed source is read in
// pieces of this size.
constexpr size_t kReadPiece = 4096;
const char* const kCategory = "MVideoResource";

// Feeds the sync layer up to one piece; false at the end of the data.
bool feedSync(VideoSource& source, ogg_sync_state& sync) {
    // A null buffer means the sync state could not grow, and the caller treats it like the end of
    // the data.
    char* buffer = ogg_sync_buffer(&sync, kReadPiece);
    if (!buffer) return false;
    const size_t got = readVideoSource(source, reinterpret_cast<uint8_t*>(buffer), kReadPiece);
    // The count is committed even when it is short, so the last partial piece is still handed
    // over; only a read of zero bytes reports the end.
    ogg_sync_wrote(&sync, static_cast<long>(got));
    return got > 0;
}

// Pages after the first data page go to the video stream only: the audio is
// not played, so its pages are dropped unread.
void queuePage(OggVideoStream& s, ogg_page& page) {
    // Only the first Theora and first Vorbis streams have states, and ogg_stream_pagein refuses
    // pages with another serial number, so each state keeps only its own pages. Once the three
    // Vorbis headers are in, Vorbis pages are no longer queued.
    if (s.theoraStreamReady) ogg_stream_pagein(&s.theora, &page);
    if (s.vorbisStreamReady && s.vorbisHeaders < 3) ogg_stream_pagein(&s.vorbis, &page);
}

// Every beginning-of-stream page: the first Theora and the first Vorbis
// stream are taken. Returns false when the data ends first.
bool readStreamStarts(OggVideoStream& s) {
    ogg_page page;
    for (;;) {
        while (ogg_sync_pageout(&s.sync, &page) > 0) {
            // The first page that is not a beginning-of-stream page ends the group of starts; it
            // is queued so that the header packets it may carry are not lost.
            if (!ogg_page_bos(&page)) {
                queuePage(s, page);
                return true;
            }
            // Each new stream gets a scratch state; its first packet decides whether it becomes
            // the video or the audio stream. The kept state is copied bitwise into place, and any
            // other stream's state is cleared.
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&page));
            ogg_stream_pagein(&test, &page);
            ogg_packet packet;
            const bool got = ogg_stream_packetout(&test, &packet) == 1;
            // A second Theora stream fails the !theoraStreamReady test and then falls through to
            // the Vorbis test, where it is rejected and cleared.
            if (got && !s.theoraStreamReady && th_decode_headerin(&s.info, &s.comment, &s.setup, &packet) >= 0) {
                std::memcpy(&s.theora, &test, sizeof test);
                s.theoraStreamReady = true;
                s.theoraHeaders = 1;
            } else if (got && !s.vorbisStreamReady &&
                       vorbis_synthesis_headerin(&s.audioInfo, &s.audioComment, &packet) >= 0) {
                std::memcpy(&s.vorbis, &test, sizeof test);
                s.vorbisStreamReady = true;
                s.vorbisHeaders = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
        // When the data runs out here, true is still returned and the caller reports the problem:
        // readHeaderPackets if a chosen stream lacks headers, or openVideoStream if no video
        // stream was found.
        if (!feedSync(s.source, s.sync)) return true;  // the header loop reports the end
    }
}

// The remaining two header packets of each stream taken.
bool readHeaderPackets(OggVideoStream& s) {
    const char* path = s.path.c_str();
    ogg_packet packet;
    // The loop runs until each chosen stream has all three header packets. Packets already queued
    // in both states are drained first; only then is another page taken or more data read.
    while ((s.theoraStreamReady && s.theoraHeaders < 3) || (s.vorbisStreamReady && s.vorbisHeaders < 3)) {
        int got;
        while (s.theoraStreamReady && s.theoraHeaders < 3 && (got = ogg_stream_packetout(&s.theora, &packet)) != 0) {
            // Theora must accept each packet here with a positive result; zero would mean a video
            // data packet came before the headers were complete.
            if (got < 0 || th_decode_headerin(&s.info, &s.comment, &s.setup, &packet) <= 0) {
                report(LogInfo, kCategory, "%s: error parsing Theora stream headers; corrupt stream?", path);
                return false;
            }
            ++s.theoraHeaders;
        }
        while (s.vorbisStreamReady && s.vorbisHeaders < 3 && (got = ogg_stream_packetout(&s.vorbis, &packet)) != 0) {
            // vorbis_synthesis_headerin returns 0 for an accepted header packet; any other value
            // fails the open.
            if (got < 0 || vorbis_synthesis_headerin(&s.audioInfo, &s.audioComment, &packet) != 0) {
                report(LogInfo, kCategory, "%s: error parsing Vorbis stream headers; corrupt stream?", path);
                return false;
            }
            ++s.vorbisHeaders;
        }
        // The loop stops as soon as both header sets are complete, without pulling another page.
        if (!(s.theoraStreamReady && s.theoraHeaders < 3) && !(s.vorbisStreamReady && s.vorbisHeaders < 3)) break;
        ogg_page page;
        if (ogg_sync_pageout(&s.sync, &page) > 0) {
            queuePage(s, page);
        } else if (!feedSync(s.source, s.sync)) {
            report(LogInfo, kCategory, "%s: end of file while searching for codec headers, ERROR", path);
            return false;
        }
    }
    return true;
}

// One pass over the whole file: for every video page that ends a frame its
// time and offset; the first video page after the headers.
void buildSeekIndex(OggVideoStream& s) {
    // The scan uses its own sync state over the same source, so the decoding state s.sync is left
    // alone; restartVideoStream at the end moves the source back to the first data page.
    seekVideoSource(s.source, 0);
    ogg_sync_state scan;
    ogg_sync_init(&scan);
    const int serial = s.theora.serialno;
    int64_t offset = 0;
    bool dataFound = false;
    ogg_page page;
    for (;;) {
        // ogg_sync_pageseek returns the page length when a page is found, 0 when it needs more
        // data, and minus the number of bytes skipped otherwise. Adding the absolute value each
        // time keeps offset at the byte where the next page starts.
        const long step = ogg_sync_pageseek(&scan, &page);
        if (step == 0) {
            if (!feedSync(s.source, scan)) break;
            continue;
        }
        if (step < 0) {
            offset += -step;
            continue;
        }
        if (ogg_page_serialno(&page) == serial && !ogg_page_bos(&page)) {
            const ogg_int64_t granule = ogg_page_granulepos(&page);
            // Header pages carry granule 0, so the first video page with any other granule (a page
            // where no frame ends has -1) marks where data starts.
            if (!dataFound && granule != 0) {
                s.firstDataOffset = offset;
                dataFound = true;
            }
            // Pages where no frame ends carry -1 and are left out of the index.
            if (granule > 0) {
                const double time = th_granule_time(s.decoder, granule);
                const ogg_int64_t frame = th_granule_frame(s.decoder, granule);
                if (time >= 0 && frame >= 0) {
                    s.timeToOffset.emplace(time, offset);
                    s.offsetToTime.emplace(offset, time);
                    s.largestFrame = std::max<int64_t>(s.largestFrame, frame);
                    // The estimate stretches a frame's time by one frame in proportion. For
                    // example, frame 99 at 4.0 s gives 4.0 × (1 + 1/100) = 4.04 s. The largest
                    // value over all pages is kept.
                    s.estimatedDuration =
                        std::max(s.estimatedDuration, time * (1.0 + 1.0 / (static_cast<double>(frame) + 1.0)));
                }
            }
        }
        offset += step;
    }
    ogg_sync_clear(&scan);
    // A file with no video data page puts the first data offset at the end of the scanned bytes,
    // so a restart reads nothing more.
    if (!dataFound) s.firstDataOffset = offset;
    restartVideoStream(s);
}

// Only the text after the last dot counts, compared without case: "clip.OGV" passes, while "clip"
// and "clip.ogv.bak" fail.
bool hasOggExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "ogv" || ext == "ogg";
}

// A missing path or a directory fails. Preloaded and archived videos are read whole into bytes
// with file left null, and readVideoSource and seekVideoSource use that null to pick the in-memory
// branch.
bool openSource(VideoSource& source, const std::string& path, bool preload) {
    ResourceFileInfo info;
    if (!resources().stat(path, info) || info.isDirectory) return false;
    // Archives are read on the main thread only: their videos come whole.
    if (preload || info.inArchive) return resources().readBytes(path, source.bytes);
    source.file = resources().open(path);
    source.fileSize = info.size;
    return source.file != nullptr;
}

bool setUpDecoder(OggVideoStream& s) {
    const char* path = s.path.c_str();
    // Checked before the decoder allocates for the coded frame.
    if (s.info.frame_width == 0 || s.info.frame_height == 0 || s.info.frame_width > 2 * kMaxVideoSide ||
        s.info.frame_height > 2 * kMaxVideoSide || s.info.pic_width == 0 || s.info.pic_height == 0 ||
        s.info.pic_x + s.info.pic_width > s.info.frame_width || s.info.pic_y + s.info.pic_height > s.info.frame_height ||
        s.info.fps_numerator == 0 || s.info.fps_denominator == 0) {
        report(LogError, kCategory, "%s: picture size %ux%u (frame %ux%u) cannot be played", path, s.info.pic_width,
               s.info.pic_height, s.info.frame_width, s.info.frame_height);
        return false;
    }
    // videoGeometry then applies the tighter kMaxVideoSide limit to the drawn size after rounding.
    if (!videoGeometry(static_cast<int>(s.info.pic_x), static_cast<int>(s.info.pic_y),
                       static_cast<int>(s.info.pic_width), static_cast<int>(s.info.pic_height),
                       static_cast<int>(s.info.frame_height), s.stackedAlpha, s.geometry)) {
        report(LogError, kCategory, "%s: picture size %ux%u cannot be played", path, s.info.pic_width,
               s.info.pic_height);
        return false;
    }
    s.decoder = th_decode_alloc(&s.info, s.setup);
    if (!s.decoder) {
        report(LogError, kCategory, "%s: error parsing Theora stream headers; corrupt stream?", path);
        return false;
    }
    // An unknown pixel format or colour space is only reported; the open still succeeds.
    if (s.info.pixel_fmt > 3 || s.info.pixel_fmt == TH_PF_RSVD)
        report(LogError, kCategory, "%s: chroma sampling unknown!", path);
    if (s.info.colorspace > 2)
        report(LogError, kCategory, "%s: encoder specified unknown colorspace (%d)", path,
               static_cast<int>(s.info.colorspace));
    int level = 0;
    // Post-processing level 0 turns the decoder's post-processing off.
    th_decode_ctl(s.decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof level);
    // For example, 30000/1001 gives about 29.97 frames per second.
    s.framesPerSecond = static_cast<double>(s.info.fps_numerator) / s.info.fps_denominator;
    s.hasVideo = true;
    return true;
}

}  // namespace

// In memory, the inner min keeps a position past the end from underflowing, so the count becomes
// 0. For example, with 100 bytes at position 96 and a capacity of 4096, 4 bytes are copied. From a
// file, a failed read returns 0 without moving the position, and callers take that as the end.
size_t readVideoSource(VideoSource& source, uint8_t* buffer, size_t capacity) {
    if (!source.file) {
        const size_t count = std::min(capacity, source.bytes.size() - std::min(source.position, source.bytes.size()));
        if (count) std::memcpy(buffer, source.bytes.data() + source.position, count);
        source.position += count;
        return count;
    }
    const int64_t left = source.fileSize - source.filePosition;
    const size_t count = static_cast<size_t>(std::clamp<int64_t>(left, 0, static_cast<int64_t>(capacity)));
    if (count == 0 || source.file->read(buffer, count) != ResourceOk) return 0;
    source.filePosition += static_cast<int64_t>(count);
    return count;
}

// Offsets are clamped to the source size, so a seek past the end makes the next read return zero
// bytes.
void seekVideoSource(VideoSource& source, int64_t offset) {
    if (!source.file) {
        source.position = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(source.bytes.size())));
        return;
    }
    source.filePosition = std::clamp<int64_t>(offset, 0, source.fileSize);
    source.file->seek(0, source.filePosition);
}

// For example, picture 641×361 at y 0 in a frame 368 high, not stacked: width 640, and the odd
// height 361 needs row 362 ≤ 368, so it becomes 362; the texture is 640×364. Stacked, with picture
// height 722 in a 720-high frame: half 361 needs 2 × 362 = 724 > 720, so it becomes 360.
bool videoGeometry(int picX, int picY, int picWidth, int picHeight, int frameHeight, bool stacked, VideoGeometry& g) {
    g = VideoGeometry{};
    g.x = picX;
    g.y = picY;
    g.width = picWidth & ~1;
    int height = stacked ? picHeight / 2 : picHeight;
    if (height & 1) {
        // The added row must be decoded (for stacked alpha, both its rows).
        const int needed = picY + (stacked ? 2 * (height + 1) : height + 1);
        height += needed <= frameHeight ? 1 : -1;
    }
    g.height = height;
    // The limits are checked after rounding, so a picture one pixel wide, rounded to width 0,
    // fails.
    if (g.width <= 0 || g.height <= 0 || g.width > kMaxVideoSide || g.height > kMaxVideoSide) return false;
    g.textureWidth = (g.width + 3) & ~3;
    g.textureHeight = (g.height + 3) & ~3;
    return true;
}

// Each library state is cleared only when its flag shows it was made, so a stream that failed part
// way through opening is torn down without touching states never initialised. The info and comment
// structures were set up together with sync, so they share syncReady.
OggVideoStream::~OggVideoStream() {
    if (decoder) th_decode_free(decoder);
    if (setup) th_setup_free(setup);
    if (theoraStreamReady) ogg_stream_clear(&theora);
    if (vorbisStreamReady) ogg_stream_clear(&vorbis);
    if (vorbisReady) {
        vorbis_block_clear(&audioBlock);
        vorbis_dsp_clear(&audioDsp);
    }
    if (syncReady) {
        th_comment_clear(&comment);
        th_info_clear(&info);
        vorbis_comment_clear(&audioComment);
        vorbis_info_clear(&audioInfo);
        ogg_sync_clear(&sync);
    }
}

bool openVideoStream(OggVideoStream& s, const std::string& path, bool preload, bool stackedAlpha, bool greyAlpha) {
    s.path = path;
    s.stackedAlpha = stackedAlpha;
    s.greyAlpha = greyAlpha;
    if (!hasOggExtension(path)) {
        report(LogError, kCategory, "%s: not an Ogg video (.ogv or .ogg)", path.c_str());
        return false;
    }
    if (!openSource(s.source, path, preload)) {
        report(LogError, kCategory, "%s: could not open the video file", path.c_str());
        return false;
    }
    ogg_sync_init(&s.sync);
    th_info_init(&s.info);
    th_comment_init(&s.comment);
    vorbis_info_init(&s.audioInfo);
    vorbis_comment_init(&s.audioComment);
    s.syncReady = true;

    // Both readers need the sync, info and comment states initialised above. On any false return,
    // whatever was set up stays in s for the destructor to release.
    if (!readStreamStarts(s) || !readHeaderPackets(s)) return false;
    if (!s.theoraStreamReady) {
        report(LogError, kCategory, "%s: no video stream found!", path.c_str());
        return false;
    }
    if (!setUpDecoder(s)) return false;
    if (s.vorbisStreamReady) {
        // If Vorbis synthesis cannot start, hasAudio stays false, but the video still opens.
        if (vorbis_synthesis_init(&s.audioDsp, &s.audioInfo) == 0) {
            vorbis_block_init(&s.audioDsp, &s.audioBlock);
            s.vorbisReady = true;
            s.hasAudio = true;
            report(LogError, kCategory, "%s: audio stream found, %d channel%s, %d Hz!", path.c_str(),
                   s.audioInfo.channels, s.audioInfo.channels > 1 ? "s" : "", static_cast<int>(s.audioInfo.rate));
        }
    }
    // The index is built last because th_granule_time needs the decoder made by setUpDecoder; the
    // scan ends by rewinding to the first data page.
    buildSeekIndex(s);
    return true;
}

// A frame number is taken for every packet given to the decoder, duplicates included. For example,
// the packets new, dup, dup, new report frames 0 and then 3. Pages with another serial number are
// dropped here.
VideoDecodeResult decodeNextFrame(OggVideoStream& s, int64_t& frameNumber) {
    ogg_packet packet;
    ogg_int64_t granule = 0;
    for (;;) {
        const int got = ogg_stream_packetout(&s.theora, &packet);
        if (got < 0) continue;  // a hole: go on with what follows
        if (got > 0) {
            // Every packet is one frame slot, a repeated frame too.
            const int result = th_decode_packetin(s.decoder, &packet, &granule);
            frameNumber = s.nextFrame++;
            if (result == 0) return VideoDecodeResult::Frame;
            if (result == TH_DUPFRAME) continue;
            return VideoDecodeResult::Error;
        }
        ogg_page page;
        if (ogg_sync_pageout(&s.sync, &page) > 0) {
            if (ogg_page_serialno(&page) == s.theora.serialno) ogg_stream_pagein(&s.theora, &page);
            continue;
        }
        if (!feedSync(s.source, s.sync)) return VideoDecodeResult::EndOfData;
    }
}

void convertCurrentFrame(OggVideoStream& s, uint32_t* pixels) {
    th_ycbcr_buffer planes;
    // If the decoder cannot give its planes, pixels are left unchanged.
    if (th_decode_ycbcr_out(s.decoder, planes) != 0) return;
    convertVideoPicture(planes, s.info.pixel_fmt, s.geometry, s.stackedAlpha, s.greyAlpha, pixels);
}

// Setting the granule position to 0 makes the decoder count from the start again, matching
// nextFrame being reset to 0.
void restartVideoStream(OggVideoStream& s) {
    seekVideoSource(s.source, s.firstDataOffset);
    ogg_sync_reset(&s.sync);
    ogg_stream_reset(&s.theora);
    if (s.vorbisStreamReady) ogg_stream_reset(&s.vorbis);
    if (s.vorbisReady) vorbis_synthesis_restart(&s.audioDsp);
    s.nextFrame = 0;
    ogg_int64_t zero = 0;
    th_decode_ctl(s.decoder, TH_DECCTL_SET_GRANPOS, &zero, sizeof zero);
}

}  // namespace mengine
