// Skeletons: a made-up character of 50 bones and 30 slots, each slot a
// weighted grid mesh, about 2,000 triangles in all. Measures one tick of
// animation (state, pose, world transform), one draw into the renderer's
// batch (software renderer on SDL's dummy video driver), and reading the
// atlas and JSON.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "core/display/renderer.h"
#include "core/skeleton/skeleton_asset.h"

using namespace mengine;

namespace {

// kBones − kSlots = 20, so the slots sit on bones 20 to 49, the last thirty.
constexpr int kBones = 50, kSlots = 30, kGrid = 6;  // 6 × 6 cells: 72 triangles a slot

// The atlas text has one 256 × 256 page holding a single 64 × 64 region, "piece", at the origin.
// Every mesh's path names that region.
std::string benchAtlas() { return "page.png\nsize: 256,256\npiece\n  xy: 0, 0\n  size: 64, 64\n"; }

// Builds one mesh attachment as JSON: (kGrid + 1)² = 49 vertices on a grid with UVs from 0 to 1,
// and two triangles per cell.
std::string gridMesh(int bone) {
    std::string uvs, vertices, triangles;
    for (int y = 0; y <= kGrid; ++y)
        for (int x = 0; x <= kGrid; ++x) {
            uvs += std::to_string(x / double(kGrid)) + "," + std::to_string(y / double(kGrid)) + ",";
            // Each vertex leans on its slot's bone and the bone's parent.
            const int parent = bone > 0 ? bone - 1 : 0;
            // Each weighted vertex is written as a count of 2, then bone, x, y, weight for each
            // influence. The weights 0.6 and 0.4 sum to 1. For bone 0 both influences name bone 0.
            vertices += "2," + std::to_string(bone) + "," + std::to_string(x * 4) + "," + std::to_string(y * 4) +
                        ",0.6," + std::to_string(parent) + "," + std::to_string(x * 4) + "," + std::to_string(y * 4) +
                        ",0.4,";
        }
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            // a is a cell's top-left vertex, b its top-right, c its bottom-left and d its
            // bottom-right. The cell at x = 0, y = 0 gives a = 0, b = 1, c = 7, d = 8, and
            // triangles (0,1,8) and (0,8,7).
            const int a = y * (kGrid + 1) + x, b = a + 1, c = a + kGrid + 1, d = c + 1;
            triangles += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(d) + "," +
                         std::to_string(a) + "," + std::to_string(d) + "," + std::to_string(c) + ",";
        }
    // Drops each list's trailing comma. The lists are never empty while kGrid ≥ 1.
    uvs.pop_back(), vertices.pop_back(), triangles.pop_back();
    return R"({"type":"mesh","path":"piece","uvs":[)" + uvs + R"(],"vertices":[)" + vertices +
           R"(],"triangles":[)" + triangles + "]}";
}

// Bone i's parent is (i − 1) / 2, which forms a binary tree: b1 and b2 hang from b0, b3 and b4
// from b1. Rotations are i × 7 % 40 − 20, so they range from −20 to 19.
std::string benchSkeleton() {
    std::string json = R"({"bones":[{"name":"b0"})";
    for (int i = 1; i < kBones; ++i)
        json += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"b)" + std::to_string((i - 1) / 2) +
                R"(","x":12,"rotation":)" + std::to_string(i * 7 % 40 - 20) + "}";
    json += R"(],"slots":[)";
    // Slot i is bound to bone i + 20, and its mesh is weighted to that bone and to the bone one
    // index lower.
    for (int i = 0; i < kSlots; ++i)
        json += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","bone":"b)" +
                std::to_string(i + kBones - kSlots) + R"(","attachment":"m"})";
    json += R"(],"skins":{"default":{)";
    for (int i = 0; i < kSlots; ++i)
        json += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(":{"m":)" +
                gridMesh(i + kBones - kSlots) + "}";
    json += R"(}},"animations":{"ed_idle":{"bones":{)";
    // Every bone rotates 0 → 15 → 0 over two seconds, with a Bézier curve on the first segment.
    for (int i = 0; i < kBones; ++i)
        json += std::string(i ? "," : "") + R"("b)" + std::to_string(i) +
                R"(":{"rotate":[{"time":0,"angle":0,"curve":[0.25,0,0.75,1]},{"time":1,"angle":15},{"time":2,"angle":0}]})";
    // Closes the bones, ed_idle, animations and the root object.
    json += "}}}}";
    return json;
}

// Built once on first use and shared by all three benchmarks. A refused atlas or skeleton aborts,
// since none of them can run without it.
struct Stage {
    SDL_Window* window = nullptr;
    Renderer renderer;
    SkeletonRecord record;
    std::string atlas = benchAtlas(), json = benchSkeleton();

    Stage() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_Init(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        rendererCreate(renderer, window, true);
        rendererSetViewport(renderer, computeViewport(640, 480, 640, 480, 0), 640, 480);
        std::string reason;
        if (!readSkeletonRecord(record, atlas, json, reason, "bench")) {
            std::fprintf(stderr, "bench skeleton refused: %s\n", reason.c_str());
            std::abort();
        }
        AtlasPage& page = record.atlas.pages[0];
        // The page gets a texture of the atlas size but no pixel upload: drawing only needs a
        // texture and its size.
        page.image.texture =
            SDL_CreateTexture(renderer.sdl, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 256, 256);
        page.image.width = page.image.height = 256;
        // Must run before advanceSkeleton so the animation has a starting state.
        startSkeleton(record);
    }
};

Stage& stage() {
    static Stage s;
    return s;
}

void BM_SkeletonUpdate(benchmark::State& state) {
    Stage& s = stage();
    // Advances 0.01 s per tick. The state persists across iterations, so the idle animation keeps
    // cycling.
    for (auto _ : state) advanceSkeleton(s.record, 0.01f);
}
BENCHMARK(BM_SkeletonUpdate);

void BM_SkeletonDraw(benchmark::State& state) {
    Stage& s = stage();
    // Counts triangles as index-list length / 3. With 30 slots of 72 triangles each that is 2,160.
    int triangles = 0;
    for (const auto& slot : s.record.data.skin)
        for (const Attachment& a : slot.list) triangles += static_cast<int>(a.triangles.size() / 3);
    for (auto _ : state) {
        drawSkeleton(s.renderer, s.record, SkeletonPlacement{320, 900, 0, 1, 1}, SDL_Color{255, 255, 255, 255}, 0);
        s.renderer.batch.clear();  // measure our part, not SDL's rasteriser
        s.renderer.batchTriangles = 0;
        s.renderer.batchHasState = false;
    }
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_SkeletonDraw);

void BM_SkeletonLoad(benchmark::State& state) {
    Stage& s = stage();
    for (auto _ : state) {
        // A new record each iteration, so every parse starts from empty.
        SkeletonRecord record;
        std::string reason;
        benchmark::DoNotOptimize(readSkeletonRecord(record, s.atlas, s.json, reason, "bench"));
    }
    state.counters["json_bytes"] = static_cast<double>(s.json.size());
}
BENCHMARK(BM_SkeletonLoad);

}  // namespace

BENCHMARK_MAIN();
