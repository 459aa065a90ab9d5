// The download commands from scripts, against the local fixture server:
// done and progress calls arrive as deferred calls of the interface scene,
// refusals never report 0, and a picture reaches its element.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/assets/asset_manager.h"
#include "core/assets/config.h"
#include "core/assets/image_asset.h"
#include "core/net/fixture_server.h"
#include "game/game_services.h"
#include "scene/scene_description.h"
#include "scene/scene_fixture.h"
#include "scene/scene_loading.h"
#include "scene/scene_prepare.h"
#include "scene/script_module.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/passes.h"
#include "script/script_object.h"
#include "script/values.h"
#include "support/test_support.h"

using namespace mengine;
using namespace scene_test;
using namespace testing_support;
using download_test::FixtureServer;

namespace {

// The done callback appends "done <tag> <code> <text>;" to #log, so a successful text fetch tagged
// a logs "done a 0 hello from the lighthouse;". The progress callback counts its calls in
// #progress_calls and stores its last %got.
const char* kCallbacks =
    "fun done %tag %code %text {\n set_str #log #log \"done \" %tag \" \" %code \" \" %text \";\"\n}\n"
    "fun progress %tag %got %total {\n add #progress_calls 1\n set #last_got %got\n}\n";

// Each test sends requests from script to the local fixture server and then steps frames until the
// logged done calls show up.
class DownloadCommandsTest : public testing::Test {
protected:
    void SetUp() override {
        setCurrentAssetManager(&assets);
        ASSERT_TRUE(server.running());
        // The single startup scene has a root and a board element; the picture test loads images
        // into board.
        Files files = {{"data/scenes.cfg", "data/startup\n"},
                       {"data/_interface/_scripts/common_all.script", ""},
                       {"data/_interface/_scripts/common_all_post.script", ""},
                       {"data/startup/_startup.scene", "O root\n.\nO board\nD 10 10\n.\n"},
                       {"data/startup/_startup.script", ""}};
        ASSERT_TRUE(game.mount(files, Packing::Folder));
        config = buildConfig("");
        scripts = std::make_unique<SceneScripts>();
        buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
        installGameServices(services, *scripts, config.get());
        // Downloads go through this fixture's manager and land in the temporary user folder.
        services.downloads.manager = &manager;
        services.downloads.userFolder = user.path();
        services.downloads.saveExtensions = {"sav", "profile"};
        // Each preparation step walks the registry from a cursor, so the cursor goes back to 0
        // before every step.
        size_t cursor = 0;
        prepareScenesStep(scripts->registry, cursor, nullptr);
        cursor = 0;
        readyScenesStep(scripts->registry, cursor, nullptr);
        cursor = 0;
        compileSceneScriptsStep(*scripts, cursor, nullptr);
        linkSceneScripts(*scripts);
        gotoScene(services.flow, nullptr, nullptr, 0);
        // The callbacks are compiled into the global script so that &done and &progress resolve in
        // later run calls.
        run("", kCallbacks);
        frame();
    }
    void TearDown() override {
        // The manager shuts down before the scripts are released, so no worker hands a result to
        // scripts that are already gone.
        manager.shutdown();
        scripts.reset();
        setCurrentAssetManager(nullptr);
    }

    ScriptRuntime& rt() { return scripts->rt; }
    // One frame: what the workers handed over becomes calls, which the tick runs.
    void frame() {
        // The frame number goes up before delivery, so it counts frames run; delivery comes before
        // the tick, so handed-over results run as calls in that same frame.
        deliverDownloads(services.downloads, ++frameNumber);
        runGameTick(services.flow, false, false, 0, 0);
    }
    // Frames until the script's log holds `count` done calls (bounded: a minute).
    void waitForDone(int count) {
        // This gives at most 6000 frames with 10 ms sleeps, which bounds the wait at about a
        // minute.
        for (int i = 0; i < 6000 && doneCount() < count; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        frame();  // a stray second call would show now
        EXPECT_EQ(doneCount(), count) << log();
    }
    void run(const std::string& statements, const char* functions = "") {
        ScriptObject* so = rt().global();
        Block added;
        compileSource(rt(), so, atoms().intern("test"), std::string(functions) + "init {\n" + statements + "\n}\n",
                      nullptr, added, 1);
        Block saved = so->topLevel;
        so->topLevel = added;
        declare(rt(), so);
        runInitPass(rt(), so);
        so->topLevel = saved;
    }
    Value global(const char* name) {
        Variable* v = rt().findVariable(rt().global(), PrefixVariable, atoms().intern(name));
        return v ? *v->slot : Value();
    }
    std::string log() {
        Value v = global("log");
        return v.isText() ? std::string(v.atom->view()) : std::string();
    }
    int doneCount() {
        const std::string text = log();
        int n = 0;
        // Each search starts one character past the last match, so every "done " in the log counts
        // once.
        for (size_t at = text.find("done "); at != std::string::npos; at = text.find("done ", at + 1)) ++n;
        return n;
    }
    std::string url(const std::string& path) { return server.url(path); }

    AssetManager assets;
    TempDir served;
    TempDir user;
    // The server is built from served.path(), which works only because served is declared earlier
    // and is therefore constructed first.
    FixtureServer server{served.path()};
    DownloadManager manager;
    GameFixture game;
    std::unique_ptr<MConfigurationAsset> config;
    GameServices services;
    std::unique_ptr<SceneScripts> scripts;
    int64_t frameNumber = 0;
};

// Only the successful request passes a body to done; the 404 and the /loop request both report an
// empty text along with their code.
TEST_F(DownloadCommandsTest, TextsGiveTheirBodyOnlyOnSuccess) {
    run("call url_get \"" + url("/text") + "\" &done 0 \"a\"");
    waitForDone(1);
    run("call url_get \"" + url("/missing") + "\" &done 0 \"b\"");
    waitForDone(2);
    run("call url_get \"" + url("/loop") + "\" &done 0 \"c\"");
    waitForDone(3);
    const std::string text = log();
    EXPECT_NE(text.find("done a 0 hello from the lighthouse;"), std::string::npos) << text;
    EXPECT_NE(text.find("done b 404 ;"), std::string::npos) << text;
    EXPECT_NE(text.find("done c 47 ;"), std::string::npos) << text;
}

TEST_F(DownloadCommandsTest, AnEmptyAddressDoesNothingAndRefusalsNeverReportZero) {
    run("call url_get \"\" &done 0 \"empty\"");
    run("call url_get_file \"" + url("/files/options.cfg") + "\" &done &progress \"own\"");
    run("call url_get_file \"" + url("/..") + "\" &done &progress \"dots\"");
    run("call url_get_file \"" + url("/a\\\\..\\\\.profile") + "\" &done &progress \"hidden\"");
    run("call url_get_file \"" + url("/") + "\" &done &progress \"none\"");
    // Five requests are made but only four done calls are waited for, because the empty address
    // produces no call at all.
    waitForDone(4);
    const std::string text = log();
    for (const char* tag : {"own", "dots", "hidden", "none"})
        EXPECT_NE(text.find(std::string("done ") + tag + " -1 ;"), std::string::npos) << tag << ": " << text;
    EXPECT_EQ(text.find("empty"), std::string::npos);
    // None of the refused requests leaves a file in the user folder.
    EXPECT_EQ(runCommand("ls -A " + shellQuote(user.path())).output, "");
}

TEST_F(DownloadCommandsTest, AFileArrivesWithProgressAndKeepsTheOldOneOnFailure) {
    // The file is 400000 bytes, large enough for progress to be reported.
    std::string content(400000, 'p');
    writeFile(served / "data_0003.pak", content);
    writeFile(user / "notes.txt", "kept");
    run("call url_get_file \"" + url("/files/data_0003.pak") + "\" &done &progress \"patch\"");
    waitForDone(1);
    run("call url_get_file \"" + url("/missing/notes.txt") + "\" &done &progress \"notes\"");
    waitForDone(2);
    EXPECT_NE(log().find("done patch 0 ;"), std::string::npos) << log();
    EXPECT_NE(log().find("done notes 404 ;"), std::string::npos) << log();
    // The downloaded file matches what was served, and the failed request leaves the existing
    // notes.txt unchanged.
    EXPECT_EQ(readFile(user / "data_0003.pak"), content);
    EXPECT_EQ(readFile(user / "notes.txt"), "kept");
    EXPECT_EQ(runCommand("ls -A " + shellQuote(user.path())).output, "data_0003.pak\nnotes.txt\n");

    // A slow file tells its progress, once a frame at most, until the run ends.
    run("call url_get_file \"" + url("/trickle/slow.bin") + "\" &done &progress \"slow\"");
    // Frames are stepped until at least three progress calls have arrived, bounded like
    // waitForDone.
    for (int i = 0; i < 6000 && !(global("progress_calls").isNumber() && global("progress_calls").number >= 3); ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(global("progress_calls").isNumber());
    EXPECT_GE(global("progress_calls").number, 3);
    // There are never more progress calls than frames run, which shows at most one call per frame.
    EXPECT_LE(global("progress_calls").number, frameNumber);
    EXPECT_GT(global("last_got").number, 0);
    // A last %got between 0 and 100000 shows the trickling download was still partway through.
    EXPECT_LT(global("last_got").number, 100000);
    // Shutting down cancels the running download; the frame that follows checks that no done call
    // and no file appear.
    EXPECT_TRUE(manager.shutdown());
    frame();
    EXPECT_EQ(log().find("slow"), std::string::npos) << "a cancelled download calls nothing";
    EXPECT_FALSE(fileExists(user / "slow.bin"));
}

TEST_F(DownloadCommandsTest, APictureReachesItsElementAndOthersAreRefused) {
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_EQ(runCommand("convert -size 7x5 xc:#2060a0 " + shellQuote(served / "sign.png")).exitCode, 0);
    // The broken picture is just the first 40 bytes of the real one.
    writeFile(served / "broken.png", readFile(served / "sign.png").substr(0, 40));
    Scene* startup = scripts->registry.find(std::string_view("startup"));
    ASSERT_NE(startup, nullptr);
    Element* board = findSceneElement(*startup, "board");
    ASSERT_NE(board, nullptr);
    // The global #board is bound to the board element, so scripts can name it as the download
    // target.
    Variable* target = rt().resolve(rt().global(), PrefixVariable, atoms().intern("board"), true).variable;
    ASSERT_NE(target, nullptr);
    *target->slot = makeObjectValue(KindElement, board);
    run("call url_get_image \"" + url("/files/sign.png?type=image/png") + "\" #board &done 0 \"good\"");
    waitForDone(1);
    run("call url_get_image \"" + url("/files/sign.png?type=text/plain") + "\" #board &done 0 \"type\"");
    waitForDone(2);
    run("call url_get_image \"" + url("/files/broken.png?type=image/png") + "\" #board &done 0 \"broken\"");
    waitForDone(3);
    run("call url_get_image \"" + url("/oversized") + "\" #board &done 0 \"huge\"");
    waitForDone(4);
    const std::string text = log();
    EXPECT_NE(text.find("done good 0 ;"), std::string::npos) << text;
    EXPECT_NE(text.find("done type -1 ;"), std::string::npos) << text;
    EXPECT_NE(text.find("done broken -1 ;"), std::string::npos) << text;
    // Refusals for the wrong content type or a broken image report -1, while the oversized
    // response reports its own code.
    EXPECT_NE(text.find("done huge 63 ;"), std::string::npos) << text;
    ASSERT_NE(board->definition->image, nullptr);
    // The loaded image is keyed by the full address, query string included.
    EXPECT_EQ(board->definition->image->path(), url("/files/sign.png?type=image/png"));
    MImageAsset* picture = board->definition->image;
    EXPECT_EQ(picture->width(), 7);
    EXPECT_EQ(picture->height(), 5);

    // Released with its scene and shown again, it decodes from its own bytes.
    picture->unload();
    // After an unload, load succeeds again and decodes the same 7x5 size from the downloaded
    // bytes.
    EXPECT_FALSE(picture->isLoaded());
    EXPECT_TRUE(picture->load());
    EXPECT_EQ(picture->width(), 7);

    // The same address again replaces the picture in place.
    ASSERT_EQ(runCommand("convert -size 9x4 xc:#c06020 " + shellQuote(served / "sign.png")).exitCode, 0);
    run("call url_get_image \"" + url("/files/sign.png?type=image/png") + "\" #board &done 0 \"again\"");
    waitForDone(5);
    EXPECT_NE(log().find("done again 0 ;"), std::string::npos) << log();
    // Fetching the same address again keeps the same image object but updates it to the new 9x4
    // size.
    EXPECT_EQ(board->definition->image, picture);
    EXPECT_EQ(picture->width(), 9);
    EXPECT_EQ(picture->height(), 4);
}

}  // namespace
