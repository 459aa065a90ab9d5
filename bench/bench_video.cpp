// Theora decoding of a 720p video: decode and ARGB conversion per frame,
// side by side with ffmpeg decoding and converting the same file on one
// thread in the same run (the ratio is printed at the end), and the main
// thread's texture upload per frame on SDL's software renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/assets/image_asset.h"
#include "core/files/resource.h"
#include "core/video/video_stream.h"
#include "platform/log.h"

using namespace mengine;

namespace {

constexpr int kFrames = 100;

const std::string& videoFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/bench-video-XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::string dir = made ? made : "/tmp";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=25:d=" +
            std::to_string(kFrames / 25) + " -c:v libtheora -q:v 7 " + dir + "/f.ogv";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_video: ffmpeg could not make the video\n");
        resources().mountArchive(makeFolderArchive(dir));
        return dir;
    }();
    return folder;
}

// Decodes and converts every frame once; returns the frames done.
int decodeAll(OggVideoStream& stream, std::vector<uint32_t>& pixels) {
    int frames = 0;
    int64_t number = 0;
    while (decodeNextFrame(stream, number) == VideoDecodeResult::Frame) {
        convertCurrentFrame(stream, pixels.data());
        ++frames;
    }
    restartVideoStream(stream);
    return frames;
}

void BM_TheoraDecodeAndConvert(benchmark::State& state) {
    videoFolder();
    OggVideoStream stream;
    if (!openVideoStream(stream, "f.ogv", true, false, false)) {
        state.SkipWithError("no video");
        return;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(stream.geometry.width) * stream.geometry.height);
    int64_t frames = 0;
    for (auto _ : state) frames += decodeAll(stream, pixels);
    state.SetItemsProcessed(frames);  // frames per second
}
BENCHMARK(BM_TheoraDecodeAndConvert)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_FrameUpload(benchmark::State& state) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    setTextureRenderer(renderer);
    Image image;
    image.access = SDL_TEXTUREACCESS_STREAMING;
    std::vector<uint32_t> pixels(1280 * 720, 0xFF336699u);
    createTexture(image, pixels.data(), 1280, 720);
    const SDL_Rect rect{0, 0, 1280, 720};
    for (auto _ : state) {
        SDL_UpdateTexture(image.texture, &rect, pixels.data(), 1280 * 4);
        benchmark::ClobberMemory();
    }
    destroyTexture(image);
    setTextureRenderer(nullptr);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_FrameUpload)->Unit(benchmark::kMillisecond);

// ffmpeg's own decode and conversion of the same file on one thread, its
// user CPU time from -benchmark.
double ffmpegSeconds(const std::string& file) {
    const std::string command =
        "ffmpeg -hide_banner -benchmark -threads 1 -i " + file + " -pix_fmt bgra -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    char line[512];
    double seconds = 0;
    while (std::fgets(line, sizeof line, pipe))
        if (const char* at = std::strstr(line, "utime=")) seconds = std::atof(at + 6);
    pclose(pipe);
    return seconds;
}

double ourSeconds() {
    OggVideoStream stream;
    if (!openVideoStream(stream, "f.ogv", true, false, false)) return 0;
    std::vector<uint32_t> pixels(static_cast<size_t>(stream.geometry.width) * stream.geometry.height);
    const std::clock_t start = std::clock();
    decodeAll(stream, pixels);
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
    LogSettings quiet;
    quiet.mirrorToStderr = false;
    logConfigure(quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    videoFolder();
    // Best of three each, so a busy moment of the machine counts less.
    double ours = 1e9, theirs = 1e9;
    for (int i = 0; i < 3; ++i) {
        ours = std::min(ours, ourSeconds());
        theirs = std::min(theirs, ffmpegSeconds(videoFolder() + "/f.ogv"));
    }
    std::printf("720p Theora decode + ARGB conversion, %d frames: ours %.2f ms/frame, ffmpeg -threads 1 %.2f ms/frame, "
                "ratio %.2f\n",
                kFrames, ours * 1000 / kFrames, theirs * 1000 / kFrames, theirs > 0 ? ours / theirs : 0.0);
    benchmark::Shutdown();
    return 0;
}
