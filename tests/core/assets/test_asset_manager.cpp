/*
 * Exercises AssetManager through a stub asset that counts its loads and unloads and, given a page,
 * acts as an atlas region. The tests cover the per-kind path registries and path storage. They
 * cover the holding rules inside and outside loading mode, and how regions pass their loading to a
 * page. They also cover the paced step after finishLoadingMode, background release and restore
 * with hooks, and teardown order. One test reads a real configuration file through a mounted
 * in-memory archive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/asset_manager.h"
#include "core/assets/config.h"
#include "core/assets/image_asset.h"
#include "core/assets/path_storage.h"
#include "core/files/resource.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;

namespace {

// Counts what the manager does to it. Its page (when set) makes it behave as
// an atlas region.
class StubAsset : public MAsset {
public:
    // events is optional. When given, it collects "free <path>" and "destroy <path>" lines in call
    // order, which the lifetime test checks.
    StubAsset(AssetKind kind, std::string path, std::vector<std::string>* events = nullptr)
        : MAsset(kind, std::move(path)), events_(events) {}
    ~StubAsset() override {
        if (events_) events_->push_back("destroy " + path_);
    }

    // Frees any old payload first, so a reload also logs a free. Loading always succeeds.
    bool load() override {
        freePayload();
        ++loads;
        loaded = true;
        return true;
    }
    // Counts an unload before freeing. freePayload called on its own, as at teardown, leaves
    // unloads unchanged.
    void unload() override {
        ++unloads;
        freePayload();
    }
    void freePayload() override {
        if (events_) events_->push_back("free " + path_);
        loaded = false;
    }
    bool isLoaded() const override { return loaded; }
    // A non-null page makes the manager count and load the page on this asset's behalf, as the
    // atlas tests check.
    MAsset* loadTarget() const override { return page; }

    int loads = 0;
    int unloads = 0;
    bool loaded = false;
    MAsset* page = nullptr;

private:
    // Not owned: the vector must outlive the stub, and the stub logs into it as it is destroyed.
    std::vector<std::string>* events_;
};

// Registers the path, or finds it, through getOrCreate and casts the result back. Gives nullptr
// when the asset under that path is not a StubAsset or the manager refused it.
StubAsset* stub(AssetManager& manager, AssetKind kind, const std::string& path,
                std::vector<std::string>* events = nullptr) {
    MAsset* asset = manager.getOrCreate(kind, path, [kind, events](const std::string& p) {
        return std::make_unique<StubAsset>(kind, p, events);
    });
    return dynamic_cast<StubAsset*>(asset);
}

// The marks loading mode can leave on an asset, used to check that a step or apply left none
// behind.
constexpr uint8_t kAllMarks = AssetCountedThisStep | AssetChangePending | AssetPendingIsUnload;

// Runs the paced step until it reports the end; returns the count each call added.
std::vector<int> runLoadingSteps(AssetManager& manager) {
    std::vector<int> perStep;
    int loaded = 0;
    // The guard caps the walk at 100 calls, so a step that never reports the end fails the
    // comparison instead of hanging. loaded keeps its running total across calls.
    for (int guard = 0; guard < 100; ++guard) {
        int before = loaded;
        bool done = manager.loadPendingStep(loaded);
        perStep.push_back(loaded - before);
        if (done) break;
    }
    return perStep;
}

}  // namespace

// ---------------------------------------------------------------- registries

TEST(AssetRegistry, OnePathGivesOneAssetPerKind) {
    AssetManager manager;
    int made = 0;
    // Counts its calls, so the test can show that the second getOrCreate reuses the asset.
    auto make = [&made](const std::string& p) {
        ++made;
        return std::make_unique<StubAsset>(AssetSound, p);
    };
    MAsset* first = manager.getOrCreate(AssetSound, "data/sfx/door.ogg", make);
    MAsset* again = manager.getOrCreate(AssetSound, "data/sfx/door.ogg", make);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(made, 1) << "a registered path is not made again";
    EXPECT_EQ(first->useCount, 0) << "registering does not acquire";
    EXPECT_EQ(first->path(), "data/sfx/door.ogg");

    // The same text may live once in each kind's registry.
    StubAsset* asVideo = stub(manager, AssetVideo, "data/sfx/door.ogg");
    ASSERT_NE(asVideo, nullptr);
    EXPECT_NE(static_cast<MAsset*>(asVideo), first);
    EXPECT_EQ(manager.find(AssetSound, "data/sfx/door.ogg"), first);
    EXPECT_EQ(manager.find(AssetVideo, "data/sfx/door.ogg"), asVideo);
    EXPECT_EQ(manager.find(AssetSkeleton, "data/sfx/door.ogg"), nullptr) << "find never creates";
    // Two assets in all: one per kind for the same text. The failed find on a third kind adds
    // none.
    EXPECT_EQ(manager.assetCount(), 2u);
}

TEST(AssetRegistry, PathsCompareExactlyAndCaseSensitively) {
    AssetManager manager;
    StubAsset* lower = stub(manager, AssetImage, "data/a.png");
    StubAsset* upper = stub(manager, AssetImage, "data/A.png");
    // A trailing space makes a different path: nothing is trimmed.
    StubAsset* longer = stub(manager, AssetImage, "data/a.png ");
    EXPECT_NE(lower, upper);
    EXPECT_NE(lower, longer);
    EXPECT_EQ(manager.find(AssetImage, "DATA/A.PNG"), nullptr);
    EXPECT_EQ(manager.find(AssetImage, "data/a.pn"), nullptr);
}

TEST(AssetRegistry, ManyPathsSpreadOverBucketsAndPoolBlocksStayFound) {
    // More than one pool block of 100 and many paths per bucket.
    AssetManager manager;
    std::vector<MAsset*> made;
    // 350 paths fill three pool blocks of 100 and part of a fourth.
    for (int i = 0; i < 350; ++i) made.push_back(stub(manager, AssetSound, "data/sfx/s" + std::to_string(i) + ".ogg"));
    ASSERT_EQ(manager.assetCount(), 350u);
    for (int i = 0; i < 350; ++i) {
        std::string path = "data/sfx/s" + std::to_string(i) + ".ogg";
        EXPECT_EQ(manager.find(AssetSound, path), made[i]) << path;
        EXPECT_EQ(made[i]->path(), path);
    }
}

TEST(AssetRegistry, PathTakenByAnotherKindOfAssetGivesNothing) {
    AssetManager manager;
    LogCapture log;
    // A non-picture asset under the image registry: the picture lookup must
    // not hand it out as a picture.
    ASSERT_NE(stub(manager, AssetImage, "data/shared.png"), nullptr);
    // The image lookup finds the stub under that path but refuses it because it is not a picture,
    // and it logs why.
    EXPECT_EQ(manager.getImage("data/shared.png", true, true), nullptr);
    EXPECT_TRUE(log.contains("data/shared.png is registered as another kind of asset")) << log.all();

    ASSERT_NE(stub(manager, AssetConfiguration, "data/shared.cfg"), nullptr);
    EXPECT_EQ(manager.getConfiguration("data/shared.cfg", false, false), nullptr);

    // A kind's own class is handed out.
    MImageAsset* picture = manager.getImage("data/real.png", false, false);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(manager.getImage("data/real.png", false, false), picture);
    EXPECT_EQ(picture->kind(), AssetImage);
}

TEST(AssetRegistry, RefusesAssetsMadeOfTheWrongKindOrNotMadeAtAll) {
    AssetManager manager;
    LogCapture log;
    auto wrongKind = [](const std::string& p) { return std::make_unique<StubAsset>(AssetVideo, p); };
    // A factory that builds an asset of another kind is refused. The log names the made kind and
    // the registry's kind by number.
    EXPECT_EQ(manager.getOrCreate(AssetSound, "data/x.ogg", wrongKind), nullptr);
    EXPECT_TRUE(log.contains("data/x.ogg was made as an asset of kind 4 for the registry of kind 3")) << log.all();
    EXPECT_EQ(manager.find(AssetSound, "data/x.ogg"), nullptr) << "nothing stays registered";
    EXPECT_EQ(manager.assetCount(), 0u);
    EXPECT_NE(stub(manager, AssetSound, "data/x.ogg"), nullptr) << "the path is still free";

    // A factory that returns nullptr and a missing factory both count as failures to create,
    // giving two log lines in all.
    EXPECT_EQ(manager.getOrCreate(AssetSound, "data/y.ogg", [](const std::string&) { return nullptr; }), nullptr);
    EXPECT_EQ(manager.getOrCreate(AssetSound, "data/z.ogg", nullptr), nullptr);
    EXPECT_EQ(log.count("could not create an asset for"), 2);

    // Kinds 0, 7 and 255 have no registry: nothing is made and find gives nullptr. Only the
    // message for kind 7 is checked.
    for (int badKind : {0, 7, 255}) {
        auto kind = static_cast<AssetKind>(badKind);
        EXPECT_EQ(manager.getOrCreate(kind, "data/k", [kind](const std::string& p) {
            return std::make_unique<StubAsset>(kind, p);
        }), nullptr) << badKind;
        EXPECT_EQ(manager.find(kind, "data/k"), nullptr);
    }
    EXPECT_TRUE(log.contains("unknown asset kind 7 for data/k"));
    // The one asset left is the sound stub registered after the refused one.
    EXPECT_EQ(manager.assetCount(), 1u);
}

TEST(AssetPathStorage, StoresEachTextOnceAndKeepsItInPlace) {
    AssetManager manager;
    // Equal texts give the same pointer, so stored paths can be compared by address.
    const char* first = manager.storePath("data/game.cfg");
    EXPECT_STREQ(first, "data/game.cfg");
    EXPECT_EQ(manager.storePath("data/game.cfg"), first);
    EXPECT_NE(manager.storePath("data/atlases.cfg"), first);

    // Fill several 64 KiB blocks; earlier texts must stay valid and unmoved.
    PathStorage storage;
    std::vector<std::string_view> kept;
    // Each path is about 36 bytes, so 6000 of them come to over 200 KB, more than three blocks.
    for (int i = 0; i < 6000; ++i) kept.push_back(storage.store("data/scenes/room" + std::to_string(i) + "/a_long_name.png"));
    EXPECT_GT(storage.blockCount(), 2u);
    for (int i = 0; i < 6000; ++i) {
        std::string expected = "data/scenes/room" + std::to_string(i) + "/a_long_name.png";
        ASSERT_EQ(kept[i], expected);
        // Each stored text is followed by a NUL byte, so data() also works as a C string.
        EXPECT_EQ(kept[i].data()[kept[i].size()], '\0');
        EXPECT_EQ(storage.store(expected).data(), kept[i].data());
    }

    // A text longer than a block gets a block of its own.
    std::string huge(PathStorage::kBlockSize + 10, 'x');
    std::string_view big = storage.store(huge);
    EXPECT_EQ(big, huge);
    // A small text after the oversized one still stores. Storing the huge text again finds its
    // first copy.
    std::string_view after = storage.store("small");
    EXPECT_EQ(after, "small");
    EXPECT_EQ(storage.store(huge).data(), big.data());
    EXPECT_EQ(storage.store("").size(), 0u);
}

// ---------------------------------------------------------- holding rules

TEST(AssetHolding, OutsideLoadingLoadsOnFirstHolderAndUnloadsOnLast) {
    AssetManager manager;
    StubAsset* a = stub(manager, AssetSound, "data/a.ogg");
    // Outside loading mode even a non-immediate acquire loads at once.
    manager.acquire(a, false);
    EXPECT_EQ(a->loads, 1);
    manager.acquire(a, false);
    EXPECT_EQ(a->loads, 1);
    EXPECT_EQ(a->useCount, 2);
    manager.release(a);
    EXPECT_EQ(a->unloads, 0);
    manager.release(a);
    EXPECT_EQ(a->unloads, 1);
    EXPECT_FALSE(a->isLoaded());
    EXPECT_EQ(a->useCount, 0);
    manager.acquire(a, false);
    EXPECT_EQ(a->loads, 2) << "taking it again reloads";
    EXPECT_TRUE(a->isLoaded());
}

TEST(AssetHolding, DuringLoadingChangesWaitForThePacedStep) {
    // Each case: what happens during loading mode, then the loads, unloads and
    // use count after leaving loading mode and running the paced step.
    struct Case {
        const char* name;
        bool loadedBefore;  // acquired immediately before the sequence
        std::vector<char> ops;  // 'a' acquire, 'r' release
        int loads, unloads, useCount;
    };
    // Trace of "loaded, dropped: unloaded by the step": the immediate acquire before loading mode
    // loads once. The release during loading only marks the asset. The step or apply then unloads
    // it, leaving loads 1, unloads 1 and use count 0.
    const Case cases[] = {
        {"two holders, one load", false, {'a', 'a'}, 1, 0, 2},
        {"taken and dropped again: nothing happens", false, {'a', 'r'}, 0, 0, 0},
        {"dropped, taken, dropped", false, {'a', 'r', 'a', 'r'}, 0, 0, 0},
        {"loaded, dropped: unloaded by the step", true, {'r'}, 1, 1, 0},
        {"loaded, dropped, taken back: left as it was", true, {'r', 'a'}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // Each case runs twice. One run applies pending changes while still in loading mode. The
        // other leaves loading mode and walks the paced step. Both must end the same.
        for (bool throughApply : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughApply ? " (apply)" : " (step)"));
            AssetManager manager;
            StubAsset* a = stub(manager, AssetImage, "data/pic.png");
            if (c.loadedBefore) manager.acquire(a, true);
            manager.loadingMode = true;
            int loadsBefore = a->loads;
            for (char op : c.ops) op == 'a' ? manager.acquire(a, false) : manager.release(a);
            EXPECT_EQ(a->loads, loadsBefore) << "nothing is loaded while loading mode marks";
            EXPECT_EQ(a->unloads, 0);
            if (throughApply) {
                manager.applyPendingChanges();
                manager.finishLoadingMode();
            } else {
                manager.finishLoadingMode();
                runLoadingSteps(manager);
            }
            EXPECT_EQ(a->loads, c.loads);
            EXPECT_EQ(a->unloads, c.unloads);
            EXPECT_EQ(a->useCount, c.useCount);
            // Neither pending mark survives either path, and the loaded state matches whether
            // holders remain.
            EXPECT_EQ(a->flags & (AssetChangePending | AssetPendingIsUnload), 0);
            EXPECT_EQ(a->isLoaded(), c.useCount > 0);
        }
    }
}

TEST(AssetHolding, ApplyClearsEveryMark) {
    AssetManager manager;
    manager.loadingMode = true;
    StubAsset* kept = stub(manager, AssetSound, "data/kept.ogg");
    StubAsset* dropped = stub(manager, AssetSound, "data/dropped.ogg");
    StubAsset* untouched = stub(manager, AssetSound, "data/untouched.ogg");
    manager.acquire(kept, false);
    manager.acquire(dropped, false);
    manager.release(dropped);
    // A non-immediate acquire in loading mode sets the counted and pending marks. The release then
    // clears the counted mark and keeps the pending one.
    EXPECT_EQ(kept->flags, AssetCountedThisStep | AssetChangePending);
    EXPECT_EQ(dropped->flags, AssetChangePending) << "a load that lost its holder stays marked";
    manager.applyPendingChanges();
    EXPECT_EQ(kept->loads, 1);
    // Apply neither loads nor unloads the dropped asset: it was never loaded and has no holder.
    EXPECT_EQ(dropped->loads + dropped->unloads, 0);
    for (StubAsset* a : {kept, dropped, untouched}) EXPECT_EQ(a->flags & kAllMarks, 0) << a->path();
    EXPECT_TRUE(manager.loadingMode) << "apply does not leave loading mode";
}

TEST(AssetHolding, ImmediateAcquireDuringLoadingLoadsAtOnce) {
    AssetManager manager;
    manager.loadingMode = true;
    StubAsset* a = stub(manager, AssetImage, "data/splash.png");
    // The immediate flag overrides loading mode: the asset loads at once and gets no pending mark.
    manager.acquire(a, true);
    EXPECT_EQ(a->loads, 1);
    EXPECT_EQ(a->flags & AssetChangePending, 0);
}

TEST(AssetHolding, ImmediateAcquireOfAMarkedAssetLoadsItOnce) {
    AssetManager manager;
    manager.loadingMode = true;
    StubAsset* a = stub(manager, AssetImage, "data/font_page.png");
    manager.acquire(a, false);
    ASSERT_EQ(a->loads, 0);
    manager.acquire(a, true);
    EXPECT_EQ(a->loads, 1) << "the second holder needs the content now";
    EXPECT_EQ(a->flags & AssetChangePending, 0);
    EXPECT_EQ(a->useCount, 2);
    // The step must notice that the immediate acquire already loaded the asset; otherwise it would
    // load a second time.
    manager.finishLoadingMode();
    runLoadingSteps(manager);
    EXPECT_EQ(a->loads, 1) << "the step does not load it a second time";
    EXPECT_TRUE(a->isLoaded());
}

TEST(AssetHolding, UseCountsStayWithinTheirRange) {
    AssetManager manager;
    LogCapture log;
    StubAsset* a = stub(manager, AssetSound, "data/loop.ogg");
    // 32767 is the top of a signed 16-bit count. Acquires up to it log nothing, and the next one
    // saturates and logs.
    for (int i = 0; i < 32767; ++i) manager.acquire(a, false);
    ASSERT_EQ(a->useCount, 32767);
    EXPECT_EQ(log.count("at its limit"), 0);
    manager.acquire(a, false);
    EXPECT_EQ(a->useCount, 32767) << "saturates instead of wrapping";
    EXPECT_TRUE(log.contains("use count of data/loop.ogg is at its limit of 32767")) << log.all();
    // Only the first of the 32768 acquires loaded the asset.
    EXPECT_EQ(a->loads, 1);

    StubAsset* b = stub(manager, AssetSound, "data/once.ogg");
    manager.acquire(b, false);
    manager.release(b);
    ASSERT_EQ(b->unloads, 1);
    // An unbalanced release leaves the count at zero and logs, rather than going negative.
    manager.release(b);
    EXPECT_EQ(b->useCount, 0);
    EXPECT_EQ(b->unloads, 1) << "an extra release unloads nothing";
    EXPECT_TRUE(log.contains("data/once.ogg was released more often than acquired")) << log.all();
    manager.acquire(b, false);
    EXPECT_EQ(b->useCount, 1) << "the next holder counts from zero";
    EXPECT_EQ(b->loads, 2);
}

TEST(AssetHolding, NullAssetsAreIgnored) {
    AssetManager manager;
    manager.acquire(nullptr, true);
    manager.release(nullptr);
    EXPECT_EQ(manager.assetCount(), 0u);
}

// ----------------------------------------------------------------- atlases

TEST(AssetAtlas, RegionsCountThemselvesButLoadTheirPage) {
    // Runs outside and inside loading mode. Once the paced step has run, the counts and loads must
    // match.
    for (bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "during loading" : "outside loading");
        AssetManager manager;
        StubAsset* page = stub(manager, AssetImage, "data/atlas_0.png");
        StubAsset* left = stub(manager, AssetImage, "data/left.png");
        StubAsset* right = stub(manager, AssetImage, "data/right.png");
        left->page = page;
        right->page = page;
        manager.loadingMode = loading;

        manager.acquire(left, false);
        manager.acquire(left, false);
        manager.acquire(right, false);
        EXPECT_EQ(left->useCount, 2);
        EXPECT_EQ(right->useCount, 1);
        EXPECT_EQ(page->useCount, 2) << "one per region that has holders";
        if (loading) {
            EXPECT_EQ(page->loads, 0);
            EXPECT_EQ(left->flags & AssetCountedThisStep, AssetCountedThisStep);
            manager.finishLoadingMode();
            EXPECT_EQ(runLoadingSteps(manager), std::vector<int>{3}) << "the page and both regions are counted";
        }
        EXPECT_EQ(page->loads, 1);
        EXPECT_EQ(left->loads + right->loads, 0) << "regions are never loaded themselves";

        // Dropping both holders of left takes one count off the page. The page unloads only when
        // right, its last region with holders, is released.
        manager.release(left);
        manager.release(left);
        EXPECT_EQ(left->useCount, 0);
        EXPECT_EQ(page->useCount, 1);
        EXPECT_EQ(page->unloads, 0);
        manager.release(right);
        EXPECT_EQ(page->unloads, 1);
        EXPECT_EQ(left->unloads + right->unloads, 0);
    }
}

TEST(AssetAtlas, ImmediateAcquireOfARegionLoadsItsMarkedPage) {
    AssetManager manager;
    StubAsset* page = stub(manager, AssetImage, "data/atlas_0.png");
    StubAsset* region = stub(manager, AssetImage, "data/icon.png");
    StubAsset* other = stub(manager, AssetImage, "data/other.png");
    region->page = page;
    other->page = page;
    manager.loadingMode = true;
    manager.acquire(region, false);
    // An immediate acquire of a marked region loads its page at once. The later immediate acquire
    // of the other region finds the page loaded and keeps loads at 1, while the page counts one
    // per region.
    manager.acquire(region, true);
    EXPECT_EQ(page->loads, 1);
    manager.acquire(other, true);
    EXPECT_EQ(page->loads, 1);
    EXPECT_EQ(page->useCount, 2);
    manager.finishLoadingMode();
    runLoadingSteps(manager);
    EXPECT_EQ(page->loads, 1);
}

TEST(AssetAtlas, ARegionThatIsItsOwnPageIsReportedNotFollowed) {
    AssetManager manager;
    LogCapture log;
    StubAsset* loop = stub(manager, AssetImage, "data/loop.png");
    // A region that names itself as its page: the manager logs and stops following pages. It still
    // counts the region's holders, and nothing is loaded or unloaded.
    loop->page = loop;
    manager.acquire(loop, true);
    EXPECT_TRUE(log.contains("atlas pages of data/loop.png nest too deep")) << log.all();
    EXPECT_EQ(loop->useCount, 1);
    manager.release(loop);
    EXPECT_EQ(loop->useCount, 0);
    EXPECT_EQ(loop->loads + loop->unloads, 0);
}

// ------------------------------------------------------------ paced loading

TEST(AssetLoadingStep, HandlesAtMostElevenCountedAssetsAFrame) {
    AssetManager manager;
    manager.loadingMode = true;
    std::vector<StubAsset*> marked;
    // 25 used pictures alternate with 25 unused sounds, so the walk passes 50 registered assets.
    for (int i = 0; i < 25; ++i) {
        // Registered but unused assets in between are walked, not counted.
        stub(manager, AssetSound, "data/unused" + std::to_string(i) + ".ogg");
        marked.push_back(stub(manager, AssetImage, "data/pic" + std::to_string(i) + ".png"));
        manager.acquire(marked.back(), false);
    }
    manager.finishLoadingMode();
    EXPECT_FALSE(manager.loadingMode);

    // 25 counted assets at 11 a step give 11, 11 and 3. So loaded goes 5, 16, 27, 30, and only the
    // third call reports the end.
    int loaded = 5;  // counting goes on from the phases before
    EXPECT_FALSE(manager.loadPendingStep(loaded));
    EXPECT_EQ(loaded, 16);
    // ready stays false until the walk reports its end.
    EXPECT_FALSE(manager.ready);
    int loadsSoFar = 0;
    for (StubAsset* a : marked) loadsSoFar += a->loads;
    EXPECT_EQ(loadsSoFar, 11);
    EXPECT_FALSE(manager.loadPendingStep(loaded));
    EXPECT_EQ(loaded, 27);
    EXPECT_TRUE(manager.loadPendingStep(loaded));
    EXPECT_EQ(loaded, 30);
    EXPECT_TRUE(manager.ready);
    for (StubAsset* a : marked) {
        EXPECT_EQ(a->loads, 1) << a->path();
        EXPECT_EQ(a->flags & kAllMarks, 0) << a->path();
    }
    EXPECT_TRUE(manager.loadPendingStep(loaded)) << "a finished walk stays finished";
    EXPECT_EQ(loaded, 30);
}

TEST(AssetLoadingStep, EmptyListIsReadyAtOnce) {
    AssetManager manager;
    manager.loadingMode = true;
    manager.finishLoadingMode();
    int loaded = 0;
    // With nothing marked, the first step already reports the end and adds nothing.
    EXPECT_TRUE(manager.loadPendingStep(loaded));
    EXPECT_EQ(loaded, 0);
    EXPECT_TRUE(manager.ready);
}

TEST(AssetLoadingStep, AssetsRegisteredByALoadAreWalkedToo) {
    // A load may register and acquire further assets (a particle system its
    // pictures); the walk reaches them in the same pass.
    AssetManager manager;
    manager.loadingMode = true;
    StubAsset* child = nullptr;
    struct Parent : StubAsset {
        using StubAsset::StubAsset;
        AssetManager* manager = nullptr;
        StubAsset** child = nullptr;
        // Registers and acquires the child before loading itself, so the walk meets an asset added
        // during the pass.
        bool load() override {
            *child = stub(*manager, AssetImage, "data/child.png");
            manager->acquire(*child, false);
            return StubAsset::load();
        }
    };
    auto* parent = dynamic_cast<Parent*>(manager.getOrCreate(AssetParticleSystem, "data/fx.particles",
        [](const std::string& p) { return std::make_unique<Parent>(AssetParticleSystem, p); }));
    ASSERT_NE(parent, nullptr);
    parent->manager = &manager;
    parent->child = &child;
    manager.acquire(parent, false);
    manager.finishLoadingMode();
    // One step counts both the parent and the child.
    EXPECT_EQ(runLoadingSteps(manager), std::vector<int>{2});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->loads, 1) << "loaded at once: loading mode has ended";
}

// ---------------------------------------------------- background releaser

TEST(AssetBackground, DropsAndRestoresHeldPicturesAndConfigurations) {
    AssetManager manager;
    StubAsset* picture = stub(manager, AssetImage, "data/bg.png");
    StubAsset* config = stub(manager, AssetConfiguration, "data/room.cfg");
    StubAsset* sound = stub(manager, AssetSound, "data/bg.ogg");
    StubAsset* unheld = stub(manager, AssetImage, "data/unheld.png");
    StubAsset* page = stub(manager, AssetImage, "data/atlas_0.png");
    StubAsset* region = stub(manager, AssetImage, "data/region.png");
    region->page = page;
    // Four held assets: a picture, a configuration, a sound and an atlas region, which holds its
    // page. The picture is then held a second time.
    for (StubAsset* a : {picture, config, sound, region}) manager.acquire(a, true);
    manager.acquire(picture, true);

    std::vector<std::string> order;
    // Each hook records whether the picture is loaded when it runs. The expected strings show the
    // release hook runs after pictures are dropped, and the restore hook after they are back.
    manager.addBackgroundHooks(
        [&] { order.push_back(picture->isLoaded() ? "release hook: still loaded" : "release hook"); },
        [&] { order.push_back(picture->isLoaded() ? "restore hook" : "restore hook: not loaded"); });

    manager.backgroundRelease();
    EXPECT_FALSE(picture->isLoaded());
    EXPECT_FALSE(config->isLoaded());
    EXPECT_FALSE(page->isLoaded());
    EXPECT_TRUE(sound->isLoaded()) << "only pictures and configuration files are dropped";
    EXPECT_EQ(unheld->unloads, 0);
    EXPECT_EQ(region->unloads, 0) << "a region's page is dropped, not the region";
    EXPECT_EQ(picture->useCount, 2) << "holders stay counted";
    EXPECT_EQ(page->useCount, 1);

    // The second release finds nothing loaded to drop.
    manager.backgroundRelease();
    EXPECT_EQ(picture->unloads, 1) << "a second release does nothing";

    manager.backgroundRestore();
    for (StubAsset* a : {picture, config, page}) {
        EXPECT_TRUE(a->isLoaded()) << a->path();
        EXPECT_EQ(a->loads, 2) << a->path();
    }
    EXPECT_EQ(sound->loads, 1);
    EXPECT_EQ(unheld->loads, 0);
    EXPECT_EQ(region->loads, 0);
    // Restore without a release in between leaves everything as it is.
    manager.backgroundRestore();
    EXPECT_EQ(picture->loads, 2) << "restore without a release does nothing";

    EXPECT_EQ(order, (std::vector<std::string>{"release hook", "restore hook"}));
}

TEST(AssetBackground, ElementHooksMayReleaseAndAcquireThroughTheManager) {
    AssetManager manager;
    StubAsset* picture = stub(manager, AssetImage, "data/element.png");
    manager.acquire(picture, true);
    bool held = true;
    // The release hook drops the only holder, so the picture unloads with its last holder. Restore
    // takes it back with a plain acquire, which loads at once outside loading mode. The total of
    // two loads shows the picture is not loaded a third time.
    manager.addBackgroundHooks(
        [&] {
            manager.release(picture);
            held = false;
        },
        [&] {
            if (!held) manager.acquire(picture, false);
            held = true;
        });
    manager.backgroundRelease();
    EXPECT_EQ(picture->useCount, 0);
    EXPECT_FALSE(picture->isLoaded());
    manager.backgroundRestore();
    EXPECT_EQ(picture->useCount, 1);
    EXPECT_TRUE(picture->isLoaded());
    EXPECT_EQ(picture->loads, 2);
}

// ---------------------------------------------------------------- lifetime

TEST(AssetManagerLifetime, FreesEveryPayloadBeforeDestroyingAnyAsset) {
    std::vector<std::string> events;
    {
        AssetManager manager;
        for (const char* path : {"data/a.png", "data/b.ogg", "data/c.cfg"}) {
            // path[7] is the first letter of the extension in these paths: 'p', 'o' or 'c'.
            AssetKind kind = path[7] == 'p' ? AssetImage : path[7] == 'o' ? AssetSound : AssetConfiguration;
            manager.acquire(stub(manager, kind, path, &events), true);
        }
        // Setup events are cleared so that only teardown is checked: three frees, then three
        // destroys.
        events.clear();
    }
    ASSERT_EQ(events.size(), 6u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(events[i].rfind("free ", 0), 0u) << events[i];
    for (size_t i = 3; i < 6; ++i) EXPECT_EQ(events[i].rfind("destroy ", 0), 0u) << events[i];
}

TEST(AssetManagerLifetime, CurrentManagerIsClearedWhenItGoes) {
    auto manager = std::make_unique<AssetManager>();
    setCurrentAssetManager(manager.get());
    EXPECT_EQ(currentAssetManager(), manager.get());
    AssetManager other;
    // Destroying the current manager resets the current pointer to nullptr, while the other live
    // manager is unaffected.
    manager.reset();
    EXPECT_EQ(currentAssetManager(), nullptr);
    setCurrentAssetManager(&other);
    EXPECT_EQ(currentAssetManager(), &other);
    // Cleared again so no later test sees a pointer to this stack object.
    setCurrentAssetManager(nullptr);
}

// ------------------------------------------------ a real configuration file

TEST(AssetConfigurationFile, LoadsThroughTheArchivesWhenHeld) {
    // Mounts an in-memory archive holding one file, so the configuration loads through the
    // resource layer. unmountAll at the end removes it for later tests.
    resources().mountArchive(makeMemoryArchive({{"data/room.cfg", "width=320\nname=\"hall\"\n"}}));
    {
        AssetManager manager;
        manager.loadingMode = true;
        MConfigurationAsset* config = manager.getConfiguration("data/room.cfg", true, false);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->size(), 0u) << "marked only while loading";
        // A second lookup with a holder returns the same asset and adds a holder, so the single
        // step loads it once and counts 1.
        EXPECT_EQ(manager.getConfiguration("data/room.cfg", true, false), config);
        EXPECT_EQ(config->useCount, 2);
        manager.finishLoadingMode();
        int loaded = 0;
        EXPECT_TRUE(manager.loadPendingStep(loaded));
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(config->getInt("width", 0), 320);
        EXPECT_EQ(config->getString("name", ""), "hall");

        // One release for each of the two holders; the second one unloads the content.
        manager.release(config);
        manager.release(config);
        EXPECT_EQ(config->size(), 0u) << "unloaded with its last holder";
        EXPECT_EQ(manager.find(AssetConfiguration, "data/room.cfg"), config) << "but stays registered";

        // A configuration whose file is absent is still handed out, and its lookups return the
        // defaults given.
        MConfigurationAsset* missing = manager.getConfiguration("data/missing.cfg", true, true);
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->getInt("width", 7), 7) << "a missing file leaves the defaults";
    }
    resources().unmountAll();
}
