// Loading a whole game's scripts: a generated game of 200 scenes and about
// 50,000 script lines (tools/make_loading_bench_game.sh), timed as registry,
// compile and link, and the compile throughput beside `luac5.4 -p` on a Lua
// file of the same kinds of statements. The game is generated once into
// $MENGINE_LOAD_BENCH_DIR (default /tmp/mengine_load_bench).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "core/files/resource.h"
#include "platform/log.h"
#include "scene/script_module.h"
#include "script/runtime.h"

using namespace mengine;

namespace {

// The environment variable is used only when it is set and non-empty.
std::string benchFolder() {
    const char* dir = std::getenv("MENGINE_LOAD_BENCH_DIR");
    return dir && *dir ? dir : "/tmp/mengine_load_bench";
}

// The presence of scripts.lua is taken to mean the whole game exists. Otherwise the generator
// script in the source tree is run with the folder quoted, and false is returned on a nonzero
// exit.
bool ensureGame() {
    struct stat st {};
    std::string folder = benchFolder();
    if (stat((folder + "/scripts.lua").c_str(), &st) == 0) return true;
    std::string command = std::string(MENGINE_SOURCE_DIR) + "/tools/make_loading_bench_game.sh '" + folder + "'";
    return std::system(command.c_str()) == 0;
}

// Returns 0 when stat fails, which makes parse_MBps 0.
long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The three phases are timed with separate steady_clock stopwatches and summed over iterations,
// because the benchmark's own timer only sees whole iterations.
void loadGame(benchmark::State& state) {
    if (!ensureGame()) {
        state.SkipWithError("could not generate the game");
        return;
    }
    LogSettings settings;
    settings.mirrorToStderr = false;
    logConfigure(settings);
    // Drops earlier mounts before pointing the resource system at the generated game.
    resources().unmountAll();
    resources().setGameFolder(benchFolder());
    double registrySeconds = 0, compileSeconds = 0, linkSeconds = 0;
    size_t scriptBytes = 0;
    for (auto _ : state) {
        // A new config and a new SceneScripts each iteration, so every pass loads from nothing.
        auto config = std::make_unique<MConfigurationAsset>("data/game.cfg");
        config->load();
        SceneScripts scripts;
        auto t0 = std::chrono::steady_clock::now();
        buildSceneScripts(scripts, config.get(), nullptr, nullptr);
        registrySeconds += secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        size_t cursor = 0;
        // The cursor carries progress between calls, and stepping repeats until
        // compileSceneScriptsStep returns true.
        while (!compileSceneScriptsStep(scripts, cursor, [] { return false; })) {
        }
        compileSeconds += secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        linkSceneScripts(scripts);
        linkSeconds += secondsSince(t0);
        // Reset each pass, so the total comes from the last pass only.
        scriptBytes = 0;
        for (size_t i = 0; i < scripts.registry.size(); ++i)
            scriptBytes += scripts.registry.at(i).script->ownScript.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["registry_ms"] = registrySeconds / n * 1000;
    state.counters["compile_ms"] = compileSeconds / n * 1000;
    state.counters["link_ms"] = linkSeconds / n * 1000;
    // Uses the mean compile time per pass. For example, 2,000,000 bytes compiled in 0.5 s gives 4
    // MBps.
    state.counters["compile_MBps"] = scriptBytes / (compileSeconds / n) / 1e6;
}

// `luac5.4 -p` parses and checks the Lua file; start-up is measured apart
// with an empty file and taken off.
void luacParse(benchmark::State& state) {
    if (!ensureGame()) {
        state.SkipWithError("could not generate the game");
        return;
    }
    const std::string lua = benchFolder() + "/scripts.lua";
    const std::string empty = benchFolder() + "/empty.lua";
    // Creates or truncates an empty Lua file whose run measures luac start-up alone.
    if (FILE* f = std::fopen(empty.c_str(), "w")) std::fclose(f);
    auto run = [](const std::string& file) {
        auto t0 = std::chrono::steady_clock::now();
        int status = std::system(("luac5.4 -p '" + file + "' 2>/dev/null").c_str());
        // -1 marks a failed run: luac5.4 is absent or rejected the file.
        return status == 0 ? secondsSince(t0) : -1.0;
    };
    double parse = 0;
    for (auto _ : state) {
        double full = run(lua);
        double start = run(empty);
        if (full < 0 || start < 0) {
            state.SkipWithError("luac5.4 is not available");
            return;
        }
        // When timing noise makes the empty run as slow as the full one, the full time is kept
        // instead of a non-positive difference.
        double seconds = full > start ? full - start : full;
        parse += seconds;
        // Because of UseManualTime, this difference becomes the reported iteration time.
        state.SetIterationTime(seconds);
    }
    state.counters["parse_MBps"] = fileSize(lua) / (parse / static_cast<double>(state.iterations())) / 1e6;
}

}  // namespace

// Fixed counts: three whole loads and five luac pairs.
BENCHMARK(loadGame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(luacParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
