// Decode throughput per format: ImageMagick's built-in "logo:" picture
// (640 × 480) written in each format once, then decoded from memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/pictures/image_handlers.h"
#include "platform/log.h"

namespace {

// Describes one benchmark case. name becomes the suffix of "Decode/<name>", options are pasted
// into the convert command line, and file is the output name, optionally led by a "FORMAT:" prefix
// that convert reads as the format to write.
struct Sample {
    const char* name;
    const char* options;
    const char* file;
};

// Each entry is registered as one benchmark. In "PNG32:logo_interlaced.png" the prefix picks the
// 32-bit PNG writer, while the file on disk is logo_interlaced.png.
const Sample kSamples[] = {
    {"bmp24", "-type TrueColor", "logo.bmp"},
    {"bmp32", "-type TrueColorAlpha", "logo32.bmp"},
    {"bmp_rle8", "-type palette -compress RLE", "logo_rle.bmp"},
    {"tga24", "-type TrueColor", "logo.tga"},
    {"tga_rle", "-compress RLE", "logo_rle.tga"},
    {"gif", "", "logo.gif"},
    {"png_rgb", "", "logo.png"},
    {"png_rgba_interlaced", "-alpha set -interlace PNG", "PNG32:logo_interlaced.png"},
    {"jpeg", "-quality 90", "logo.jpg"},
    {"dds_argb", "-alpha set -define dds:compression=none", "logo_argb.dds"},
    {"dds_dxt5", "-alpha set -define dds:compression=dxt5 -define dds:mipmaps=0", "logo_dxt5.dds"},
};

// Makes one private folder per process with mkdtemp and falls back to /tmp if that fails. At exit
// the folder is removed with rmdir, which only succeeds on an empty folder, so sampleBytes deletes
// each file after reading it.
std::string scratchFolder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/bench-images-XXXXXX";
        const char* made = mkdtemp(pattern);
        // Static so that the captureless atexit lambda can reach it.
        static std::string removeAtExit = made ? made : "";
        std::atexit([] {
            if (!removeAtExit.empty()) rmdir(removeAtExit.c_str());
        });
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// Writes the picture with ImageMagick (once) and returns its bytes; empty
// when convert is missing.
std::vector<uint8_t> sampleBytes(const Sample& sample) {
    std::string target = sample.file;
    // For "PNG32:logo_interlaced.png" the colon is at 5, so file is "<folder>/logo_interlaced.png"
    // and output is "PNG32:<folder>/logo_interlaced.png". Without a colon, both are the same path.
    const size_t colon = target.find(':');
    const std::string file = scratchFolder() + "/" + target.substr(colon == std::string::npos ? 0 : colon + 1);
    const std::string output = colon == std::string::npos ? file : target.substr(0, colon + 1) + file;
    const std::string command = "convert logo: " + std::string(sample.options) + " '" + output + "' 2>/dev/null";
    // Any nonzero exit, whether convert is absent or rejects the options, gives empty bytes, which
    // decodeThroughput turns into a skip.
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(file.c_str());
    return bytes;
}

void decodeThroughput(benchmark::State& state, const Sample& sample) {
    const std::vector<uint8_t> bytes = sampleBytes(sample);
    if (bytes.empty()) {
        state.SkipWithError("ImageMagick convert is not installed");
        return;
    }
    // The format is looked up from sample.file as written, prefix included.
    const int format = mengine::imageFormatForPath(sample.file);
    mengine::DecodedImage image;
    for (auto _ : state) {
        if (!mengine::decodeImageBytes(format, bytes.data(), bytes.size(), image, true, false)) {
            state.SkipWithError("decode failed");
            return;
        }
        // Reading one element of decodeBuffer() after each decode keeps the compiler from
        // discarding the work.
        benchmark::DoNotOptimize(mengine::decodeBuffer()[0]);
    }
    // Uses the size from the last decode. For the 640 × 480 logo that is 307,200 items per
    // iteration.
    const int64_t pixels = static_cast<int64_t>(image.width) * image.height;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.counters["pixels"] = static_cast<double>(pixels);
}

// Runs during static initialisation, before BENCHMARK_MAIN's main, so all samples are registered
// and stderr log mirroring is off before any benchmark starts.
const bool registered = [] {
    mengine::LogSettings settings;
    settings.mirrorToStderr = false;
    mengine::logConfigure(settings);
    for (const Sample& sample : kSamples)
        benchmark::RegisterBenchmark((std::string("Decode/") + sample.name).c_str(), decodeThroughput, sample)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
