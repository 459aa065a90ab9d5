#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/file_write.h"
#include "platform/system.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::TempDir;

namespace {

struct Listener : MEventListener {
    std::vector<int> seen;
    int consumes = -1;
    bool onSystemMessage(SystemMessage& m) override {
        seen.push_back(m.kind);
        return m.kind == consumes;
    }
};

TEST(SystemMessages, FirstListenerThatConsumesWinsOthersStayQueued) {
    System& sys = systemServices();
    sys.clearMessages();
    Listener a, b;
    a.consumes = 3;
    b.consumes = 4;
    sys.addListener(&a);
    sys.addListener(&b);
    sys.postMessage({3, {}});
    sys.postMessage({4, {}});
    sys.postMessage({12, {}});
    sys.dispatchMessages();
    EXPECT_EQ(a.seen, (std::vector<int>{3, 4, 12}));
    EXPECT_EQ(b.seen, (std::vector<int>{4, 12}));
    EXPECT_EQ(sys.queuedMessageCount(), 1u);  // nobody took 12
    sys.dispatchMessages();
    EXPECT_EQ(a.seen.back(), 12);
    sys.removeListener(&a);
    sys.removeListener(&b);
    sys.clearMessages();
}

TEST(OpenAddress, OnlyWebAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/page?a=1", true},
        {"HTTP://example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://", false},
        {"https://example.org/\nrm -rf", false},
        {"", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(isOpenableAddress(url), ok) << url;
}

TEST(FileWrite, ReplacesWholeFilesAndKeepsTheOldOneOnFailure) {
    TempDir dir;
    std::string path = dir / "options.cfg";
    ASSERT_TRUE(writeFileAtomically(path, "a=1\n"));
    ASSERT_TRUE(writeFileAtomically(path, "a=2\n"));
    EXPECT_EQ(testing_support::readFile(path), "a=2\n");
    EXPECT_FALSE(testing_support::fileExists(path + ".tmp"));

    // A target that is a folder cannot be replaced; nothing is lost.
    ASSERT_TRUE(createFolders(dir / "folder/inner"));
    EXPECT_FALSE(writeFileAtomically(dir / "folder", "x"));
    EXPECT_TRUE(testing_support::fileExists(dir / "folder/inner"));

    EXPECT_TRUE(copyFile(path, dir / "copy.cfg"));
    EXPECT_EQ(testing_support::readFile(dir / "copy.cfg"), "a=2\n");
    EXPECT_FALSE(copyFile(dir / "missing", dir / "copy.cfg"));
    EXPECT_EQ(testing_support::readFile(dir / "copy.cfg"), "a=2\n");

    ASSERT_TRUE(moveAsideAsBad(path));
    EXPECT_TRUE(testing_support::fileExists(path + ".bad"));
    EXPECT_FALSE(testing_support::fileExists(path));
}

TEST(SystemServices, KnowsItsFoldersAndClock) {
    System& sys = systemServices();
    EXPECT_FALSE(sys.programFolder().empty());
    EXPECT_EQ(sys.osName(), "Linux");
    uint64_t a = sys.milliseconds();
    EXPECT_GE(sys.milliseconds(), a);
}

}  // namespace
