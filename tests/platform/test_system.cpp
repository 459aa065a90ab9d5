/*
 * Tests platform services: the shared System object's message queue and listeners, the check and
 * rate limit on opening web addresses, file writes that replace or keep a file, and the folder and
 * clock queries. systemServices returns one shared object, so the message test clears the queue
 * and removes its listeners before ending. The address test puts a shell script named xdg-open
 * first on PATH, restores PATH afterwards, and then checks that the engine left no child process
 * unreaped.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_write.h"
#include "platform/system.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::TempDir;

namespace {

// Records each kind offered and consumes only the kind stored in consumes; -1 matches none of the
// kinds posted here.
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
    // Listeners are offered messages in the order added: a takes 3, so b never sees it; 4 passes a
    // and b takes it; 12 is taken by neither, stays queued and is offered again on the next
    // dispatch.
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
    // Among these cases, only http or https with a host, in any letter case, is accepted; other
    // schemes, option-like text, an empty host, an embedded newline and the empty string are
    // refused.
    for (const auto& [url, ok] : cases) EXPECT_EQ(isOpenableAddress(url), ok) << url;
}

TEST(OpenAddress, AtMostOneAddressASecondAndEveryProcessIsReaped) {
    // A stand-in browser that notes what it was asked to open.
    TempDir bin;
    const std::string opened = bin / "opened.txt";
    testing_support::writeFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> " + testing_support::shellQuote(opened) + "\n");
    ASSERT_EQ(::chmod((bin / "xdg-open").c_str(), 0755), 0);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path() + ":" + oldPath).c_str(), 1);
    // Whatever an earlier test opened is a second behind.
    ::usleep((kAddressOpenIntervalMilliseconds + 50) * 1000);

    testing_support::LogCapture log;
    int accepted = 0;
    // All 2000 calls fall inside one interval, so only the first is accepted and the refusal is
    // logged once, not once per call.
    for (int i = 0; i < 2000; ++i) accepted += openAddress("https://example.org/" + std::to_string(i)) ? 1 : 0;
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(log.count("too many addresses to open"), 1) << log.all();
    ::usleep((kAddressOpenIntervalMilliseconds + 50) * 1000);
    // Once a full interval has passed, a new address is accepted again.
    EXPECT_TRUE(openAddress("https://example.org/later"));
    ::setenv("PATH", oldPath.c_str(), 1);

    // Both children ran and were reaped by the engine: none is left over.
    for (int wait = 0; wait < 100 && testing_support::readFile(opened).size() < 2 * 20; ++wait) ::usleep(20000);
    // Only the two accepted addresses reach the script, in order; the 1999 refused calls never ran
    // it.
    EXPECT_EQ(testing_support::readFile(opened), "https://example.org/0\nhttps://example.org/later\n");
    // WNOWAIT only looks: a child is never reaped by the test itself.
    bool childLeft = true;
    for (int wait = 0; wait < 100 && childLeft; ++wait) {
        siginfo_t info {};
        // With WNOHANG and WNOWAIT, waitid returns 0 while any child exists, exited or not, and
        // fails with ECHILD once none is left; the loop polls up to 100 times at 20 ms.
        childLeft = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
        if (childLeft) ::usleep(20000);
    }
    EXPECT_FALSE(childLeft);
}

TEST(FileWrite, ReplacesWholeFilesAndKeepsTheOldOneOnFailure) {
    TempDir dir;
    std::string path = dir / "options.cfg";
    ASSERT_TRUE(writeFileAtomically(path, "a=1\n"));
    ASSERT_TRUE(writeFileAtomically(path, "a=2\n"));
    EXPECT_EQ(testing_support::readFile(path), "a=2\n");
    // A successful write leaves no .tmp file beside the target.
    EXPECT_FALSE(testing_support::fileExists(path + ".tmp"));

    // A target that is a folder cannot be replaced; nothing is lost.
    ASSERT_TRUE(createFolders(dir / "folder/inner"));
    EXPECT_FALSE(writeFileAtomically(dir / "folder", "x"));
    EXPECT_TRUE(testing_support::fileExists(dir / "folder/inner"));

    EXPECT_TRUE(copyFile(path, dir / "copy.cfg"));
    EXPECT_EQ(testing_support::readFile(dir / "copy.cfg"), "a=2\n");
    // A copy from a missing source fails and leaves the existing destination unchanged.
    EXPECT_FALSE(copyFile(dir / "missing", dir / "copy.cfg"));
    EXPECT_EQ(testing_support::readFile(dir / "copy.cfg"), "a=2\n");

    // The file is renamed to its path plus ".bad", so nothing stays at the original path.
    ASSERT_TRUE(moveAsideAsBad(path));
    EXPECT_TRUE(testing_support::fileExists(path + ".bad"));
    EXPECT_FALSE(testing_support::fileExists(path));
}

TEST(SystemServices, KnowsItsFoldersAndClock) {
    System& sys = systemServices();
    EXPECT_FALSE(sys.programFolder().empty());
    EXPECT_EQ(sys.osName(), "Linux");
    uint64_t a = sys.milliseconds();
    // A second read of the millisecond clock must not be lower than the first.
    EXPECT_GE(sys.milliseconds(), a);
}

}  // namespace
