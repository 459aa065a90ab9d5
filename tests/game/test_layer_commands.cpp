// With the scene and game layers installed, every command and native whose
// signature the script layer declares for them has a real body: none is
// left on the stand-in that only keeps script-only runs going.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/assets/config.h"
#include "game/game_services.h"
#include "scene/scene_fixture.h"
#include "scene/script_module.h"
#include "script/commands.h"
#include "script/commands_pending.h"
#include "script/values.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Looks the name up as an existing atom without interning it, then resolves it as a global
// function without creating one. Any miss along the way gives an empty CommandBody, so the null
// checks below also catch names that were never declared.
CommandBody nativeBody(ScriptRuntime& rt, const char* name) {
    Atom* atom = atoms().find(name);
    VariableRef ref = atom ? rt.resolve(rt.global(), PrefixFunction, atom, false) : VariableRef{};
    auto* f = ref.variable ? objectOfKind<FunctionRecord>(*ref.variable->slot, KindFunction) : nullptr;
    return f ? f->native : CommandBody();
}

// Builds the scene scripts on a minimal mounted game, then installs the game services. Each
// pending command or native whose spec still carries bodyFromLayerAbove must now have a different,
// non-null body, both in the command table and when fetched as a function value.
TEST(LayerCommands, TheSceneAndGameLayersReplaceEveryStandIn) {
    GameFixture game;
    ASSERT_TRUE(game.mount({{"data/scenes.cfg", "data/startup\n"},
                            {"data/startup/_startup.scene", "O root\n"},
                            {"data/_interface/_scripts/common_all.script", ""},
                            {"data/_interface/_scripts/common_all_post.script", ""}},
                           Packing::Folder));
    std::unique_ptr<MConfigurationAsset> config = buildConfig("");
    GameServices services;  // outlives the scripts, which point into it
    auto scripts = std::make_unique<SceneScripts>();
    buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
    installGameServices(services, *scripts, config.get());
    ScriptRuntime& rt = scripts->rt;

    int standIns = 0;
    for (size_t i = 0; i < kPendingCommands.commandCount; ++i) {
        const CommandSpec& c = kPendingCommands.commands[i];
        if (c.implementation != bodyFromLayerAbove) continue;
        ++standIns;
        const CommandEntry& entry = rt.commands[c.opcode];
        EXPECT_NE(entry.implementation, bodyFromLayerAbove) << c.name;
        EXPECT_NE(entry.implementation, nullptr) << c.name;
        // The replacement must keep the declared count from the spec.
        EXPECT_EQ(entry.declaredCount, c.declaredCount) << c.name;
        EXPECT_NE(nativeBody(rt, c.name), bodyFromLayerAbove) << c.name << " as a function value";
    }
    for (size_t i = 0; i < kPendingNatives.nativeCount; ++i) {
        const NativeSpec& n = kPendingNatives.natives[i];
        if (n.implementation != bodyFromLayerAbove) continue;
        ++standIns;
        EXPECT_NE(nativeBody(rt, n.name), bodyFromLayerAbove) << n.name;
        EXPECT_NE(nativeBody(rt, n.name), nullptr) << n.name;
    }
    // Guards against the loops passing without checking anything.
    EXPECT_GT(standIns, 0);
}

}  // namespace
