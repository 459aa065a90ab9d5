// Compiles arbitrary bytes as a script, declares, links and runs its init
// blocks and a few ticks under a step budget: no crash, hang or unbounded
// allocation on any input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/log.h"
#include "script/collector.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/passes.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/script_api.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    logReset();

    ScriptRuntime rt;
    ScriptObject* game = rt.createScriptObject(atoms().intern("game"), true);
    ScriptObject* room = rt.createScriptObject(atoms().intern("room"), false);
    rt.host.findScene = [&](Atom* name) -> ScriptObject* {
        if (name == game->name) return game;
        if (name == room->name) return room;
        return nullptr;
    };
    bindCommands(rt);
    installEngineVariables(rt, EngineLink{});

    std::string text(reinterpret_cast<const char*>(data), size);
    compileSource(rt, game, atoms().intern("fuzz"), text, nullptr, game->topLevel, 1);
    // Scripts may loop without end by design; the fuzzer gives them a budget.
    rt.stepBudget = 20000;
    declare(rt, game);
    link(rt, game);
    runInitPass(rt, game);
    ScriptObject* active[] = {game, room};
    for (int i = 0; i < 3; ++i) {
        rt.stepBudget = 20000;
        runScriptTick(rt, active, 2);
        collectGarbage(rt);
    }
    return 0;
}
