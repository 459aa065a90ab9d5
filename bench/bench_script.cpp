// The script interpreter against Lua 5.4 on the same small programs: a
// counting loop, recursive calls, building a long text, building many short
// texts, filling and summing an array. Lua runs as a subprocess (`lua5.4`)
// and times itself with os.clock, so only its run counts, not its start-up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/log.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/script_api.h"

using namespace mengine;

namespace {

struct Program {
    const char* name;
    const char* script;  // defines `fun bench`
    const char* lua;     // defines function bench()
};

const Program kPrograms[] = {
    {"count_loop",
     "fun bench {\n set #n 0\n for %i 1 1000000 {\n  add #n 1\n }\n}\n",
     "function bench() local n = 0 for i = 1, 1000000 do n = n + 1 end return n end"},
    {"recursive_calls",
     "fun fib %n {\n if %n < 2 {\n  add #r %n\n } else {\n  set %a %n\n  sub %a 1\n  fib %a\n  sub %a 1\n  fib %a\n"
     " }\n}\nfun bench {\n set #r 0\n fib 20\n}\n",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
     "function bench() return fib(20) end"},
    {"text_building",
     "fun bench {\n set #t \"\"\n for %i 1 2000 {\n  set_str #t #t \"x\" %i\n }\n}\n",
     "function bench() local t = '' for i = 1, 2000 do t = t .. 'x' .. i end return #t end"},
    // Short texts such as element and item names, which games build most.
    {"short_texts",
     "fun bench {\n for %i 1 100000 {\n  set_str #t \"item_\" %i\n }\n}\n",
     "function bench() local t for i = 1, 100000 do t = 'item_' .. i end return t end"},
    {"array_fill_sum",
     "fun bench {\n new #a[] []\n for %i 1 10000 {\n  set #a[%i] %i\n }\n set #s 0\n"
     " for_each %v #a[] {\n  add #s %v\n }\n}\n",
     "function bench() local a = {} for i = 1, 10000 do a[i] = i end local s = 0 "
     "for _, v in ipairs(a) do s = s + v end return s end"},
};

struct ScriptSetup {
    ScriptRuntime rt;
    FunctionRecord* bench = nullptr;
    explicit ScriptSetup(const char* script) {
        ScriptObject* game = rt.createScriptObject(atoms().intern("game"), true);
        bindCommands(rt);
        installEngineVariables(rt, EngineLink{});
        compileSource(rt, game, atoms().intern("bench"), script, nullptr, game->topLevel, 1);
        declare(rt, game);
        Variable* v = rt.findVariable(game, PrefixFunction, atoms().intern("bench"));
        bench = v ? objectOfKind<FunctionRecord>(*v->slot, KindFunction) : nullptr;
    }
};

void scriptBenchmark(benchmark::State& state, const Program* program) {
    LogSettings settings;
    settings.mirrorToStderr = false;
    logConfigure(settings);
    ScriptSetup setup(program->script);
    if (!setup.bench) {
        state.SkipWithError("bench function missing");
        return;
    }
    for (auto _ : state) callFunction(setup.rt, setup.bench, nullptr, nullptr, 0);
}

// Runs the Lua program `iterations` times inside one lua5.4 process and
// returns the seconds Lua measured for the runs alone, or -1.
double luaSeconds(const Program* program, int iterations) {
    std::string code = std::string(program->lua) + " local t0 = os.clock() for _ = 1, " + std::to_string(iterations) +
                       " do bench() end io.write(os.clock() - t0)";
    std::string command = "lua5.4 -e \"" + code + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[64] = {};
    size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    int status = pclose(pipe);
    if (status != 0 || n == 0) return -1;
    return std::atof(buffer);
}

void luaBenchmark(benchmark::State& state, const Program* program) {
    const int batch = 5;
    for (auto _ : state) {
        double seconds = luaSeconds(program, batch);
        if (seconds < 0) {
            state.SkipWithError("lua5.4 is not available");
            return;
        }
        state.SetIterationTime(seconds / batch);
    }
}

int registerAll() {
    for (const Program& p : kPrograms) {
        benchmark::RegisterBenchmark((std::string("script/") + p.name).c_str(), scriptBenchmark, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("lua/") + p.name).c_str(), luaBenchmark, &p)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int kRegistered = registerAll();

}  // namespace

BENCHMARK_MAIN();
