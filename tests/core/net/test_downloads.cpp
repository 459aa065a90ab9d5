// Downloads against a local server that misbehaves on purpose: every
// transfer ends with the right code, within its limits, and a file only
// ever replaces its target whole.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/net/downloads.h"
#include "core/net/fixture_server.h"
#include "support/test_support.h"

using namespace mengine;
using namespace testing_support;
using download_test::FixtureServer;

namespace {

// Polls like the main thread does until the download ends (bounded: a
// minute, far beyond any limit the tests set).
DownloadResult waitFor(DownloadManager& manager, uint64_t id, std::vector<DownloadProgress>* progress = nullptr) {
    // Makes up to 6000 polls 10 ms apart, about a minute. Progress is kept only for the given id,
    // and results for other ids are dropped.
    std::vector<DownloadProgress> seen;
    std::vector<DownloadResult> finished;
    for (int i = 0; i < 6000; ++i) {
        manager.poll(seen, finished);
        if (progress)
            for (const DownloadProgress& p : seen)
                if (p.id == id) progress->push_back(p);
        for (DownloadResult& r : finished)
            if (r.id == id) return std::move(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On time-out the failure is recorded and an empty result is returned, so the caller's checks
    // still run.
    ADD_FAILURE() << "download " << id << " did not end";
    return {};
}

DownloadRequest textRequest(const std::string& url, DownloadKind kind = DownloadKind::Text) {
    DownloadRequest r;
    r.kind = kind;
    r.url = url;
    return r;
}

struct TextCase {
    const char* what;
    DownloadKind kind;
    std::string path;
    int code;
    size_t bodySize;
};

class Downloads : public ::testing::Test {
protected:
    TempDir served;
    // Declared after served, so the folder exists before the server starts and the server is
    // stopped before the folder is removed: members are built in order and destroyed in reverse.
    FixtureServer server{served.path()};
};

TEST_F(Downloads, EachTransferEndsWithItsCode) {
    ASSERT_TRUE(server.running());
    writeFile(served / "data.bin", std::string(3000, 'd'));
    // Code 0 is success and an HTTP error gives its status. Other failures give the transfer's own
    // error number; the cases fix those numbers. Text bodies stop at 65536 bytes, and reaching
    // that cap is not a failure.
    const TextCase cases[] = {
        {"a text", DownloadKind::Text, "/text", 0, 25},
        {"a big text keeps its first 64 KiB", DownloadKind::Text, "/big", 0, 65536},
        {"an endless text ends at 64 KiB, not failed", DownloadKind::Text, "/endless", 0, 65536},
        {"a missing page gives its status, no body", DownloadKind::Text, "/missing", 404, 0},
        {"a redirect loop stops after ten", DownloadKind::Text, "/loop", 47, 0},
        {"a redirect to file:// is refused", DownloadKind::Text, "/to-file", 1, 0},
        {"a cut transfer", DownloadKind::Text, "/cut", 18, 0},
        {"a picture over 16 MiB", DownloadKind::Image, "/oversized", kDownloadTooLarge, 0},
        {"a picture", DownloadKind::Image, "/files/data.bin", 0, 3000},
    };
    DownloadManager manager;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // One manager serves every case, so a finished transfer must not disturb the next one.
        const DownloadResult r = waitFor(manager, manager.start(textRequest(server.url(c.path), c.kind)));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.body.size(), c.bodySize);
    }
    const DownloadResult text = waitFor(manager, manager.start(textRequest(server.url("/text"))));
    EXPECT_EQ(text.body, "hello from the lighthouse");
    EXPECT_EQ(text.contentType, "text/plain");
    const DownloadResult big = waitFor(manager, manager.start(textRequest(server.url("/big"))));
    // A text cut at the cap keeps its start.
    EXPECT_EQ(big.body.substr(0, 3), "abc");
    // Other schemes never reach the network.
    EXPECT_EQ(waitFor(manager, manager.start(textRequest("file:///etc/hostname"))).code, 1);
}

TEST_F(Downloads, AStallAndATrickleEndAtTheirLimits) {
    ASSERT_TRUE(server.running());
    DownloadManager stall;
    DownloadLimits limits;
    // A one-second low-speed limit with a ten-minute overall limit, so only the low-speed limit
    // can end the stall.
    limits.lowSpeedSeconds = 1;
    limits.textSeconds = 600;
    stall.setLimits(limits);
    EXPECT_EQ(waitFor(stall, stall.start(textRequest(server.url("/stall")))).code, 28);

    // Fifty bytes a second passes the low-speed limit; the overall time-out ends it.
    DownloadManager trickle;
    // The limits are swapped for the trickle: only the one-second overall time-out can end it.
    limits.lowSpeedSeconds = 600;
    limits.textSeconds = 1;
    trickle.setLimits(limits);
    EXPECT_EQ(waitFor(trickle, trickle.start(textRequest(server.url("/trickle")))).code, 28);
}

TEST_F(Downloads, AtMostEightRunAndTheRestWaitInOrder) {
    ASSERT_TRUE(server.running());
    DownloadManager manager;
    std::vector<uint64_t> ids;
    // Ten stalled transfers: eight run at once and the last two wait. Each new id is larger than
    // the one before.
    for (int i = 0; i < 10; ++i) ids.push_back(manager.start(textRequest(server.url("/stall"))));
    EXPECT_EQ(manager.runningCount(), 8u);
    EXPECT_EQ(manager.queuedCount(), 2u);
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
    EXPECT_TRUE(manager.shutdown());
    EXPECT_EQ(manager.runningCount(), 0u);
    // After shutdown, start refuses new work and returns the id 0.
    EXPECT_EQ(manager.start(textRequest(server.url("/text"))), 0u) << "nothing starts after the end";
}

TEST_F(Downloads, AQuitDuringAStalledTransferEndsWithinTheBoundedWait) {
    ASSERT_TRUE(server.running());
    TempDir user;
    DownloadManager manager;  // the shipped limits: the stall alone would hold it for long
    manager.start(textRequest(server.url("/stall")));
    DownloadRequest file;
    file.kind = DownloadKind::File;
    file.url = server.url("/stall");
    file.targetPath = user / "patch.pak";
    file.wantProgress = true;
    manager.start(file);
    std::vector<DownloadProgress> progress;
    std::vector<DownloadResult> finished;
    manager.poll(progress, finished);
    // shutdown returns true within its bounded wait even while both transfers stall under the
    // shipped limits.
    EXPECT_TRUE(manager.shutdown());
    manager.poll(progress, finished);
    EXPECT_TRUE(finished.empty()) << "results of a run that ended are dropped";
    // The file download had started writing; shutdown must remove its partial file.
    EXPECT_EQ(runCommand("ls -A " + shellQuote(user.path())).output, "") << "no temporary file is left";
}

TEST_F(Downloads, AFileReplacesItsTargetOnlyWhenWhole) {
    ASSERT_TRUE(server.running());
    TempDir user;
    std::string content;
    // The 300,000 bytes repeat a 23-letter pattern, so a shifted or shortened copy would not
    // compare equal.
    for (int i = 0; i < 300000; ++i) content += static_cast<char>('A' + i % 23);
    writeFile(served / "patch.pak", content);
    const std::string target = user / "data_0002.pak";
    auto fileRequest = [&](const std::string& path) {
        DownloadRequest r;
        r.kind = DownloadKind::File;
        r.url = server.url(path);
        r.targetPath = target;
        r.wantProgress = true;
        return r;
    };
    DownloadManager manager;
    DownloadLimits limits;
    limits.lowSpeedSeconds = 2;
    manager.setLimits(limits);

    writeFile(target, "old patch");
    struct Failure {
        const char* what;
        const char* path;
        int code;
    } failures[] = {{"a missing page", "/missing", 404}, {"a cut transfer", "/cut", 18}, {"a stall", "/stall", 28}};
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(waitFor(manager, manager.start(fileRequest(f.path))).code, f.code);
        EXPECT_EQ(readFile(target), "old patch");
    }
    // A 1000-byte limit ends the 300,000-byte file with the too-large code, and the target still
    // holds its old content.
    limits.fileBytes = 1000;
    manager.setLimits(limits);
    EXPECT_EQ(waitFor(manager, manager.start(fileRequest("/files/patch.pak"))).code, kDownloadTooLarge);
    EXPECT_EQ(readFile(target), "old patch");

    limits.fileBytes = 1 << 20;
    manager.setLimits(limits);
    std::vector<DownloadProgress> progress;
    const DownloadResult r = waitFor(manager, manager.start(fileRequest("/files/patch.pak")), &progress);
    EXPECT_EQ(r.code, 0);
    // A file download is written to targetPath, not returned in the body.
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(readFile(target), content);
    // No progress report equals the total, and none exceeds the file's size.
    for (const DownloadProgress& p : progress) {
        EXPECT_NE(p.received, p.total) << "progress stops short of the whole";
        EXPECT_LE(p.received, static_cast<int64_t>(content.size()));
    }
    EXPECT_EQ(runCommand("ls -A " + shellQuote(user.path())).output, "data_0002.pak\n") << "no temporary file is left";
}

TEST(DownloadsTls, VerificationTrustsOnlyTheGivenAuthority) {
    if (!haveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    TempDir dir;
    const CommandResult made = runCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
        "-keyout " + shellQuote(dir / "key.pem") + " -out " + shellQuote(dir / "cert.pem"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    FixtureServer server(dir.path(), dir / "cert.pem", dir / "key.pem");
    ASSERT_TRUE(server.running());
    DownloadManager untrusted;
    // Without the certificate as authority, the manager rejects the server with code 60.
    EXPECT_EQ(waitFor(untrusted, untrusted.start(textRequest(server.url("/text", "https")))).code, 60);
    DownloadManager trusted;
    DownloadLimits limits;
    // Setting caFile to the same certificate makes the identical request succeed.
    limits.caFile = dir / "cert.pem";
    trusted.setLimits(limits);
    const DownloadResult r = waitFor(trusted, trusted.start(textRequest(server.url("/text", "https"))));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.body, "hello from the lighthouse");
}

TEST(DownloadNames, TheNameComesFromTheAddressAndStaysInTheUserFolder) {
    // Extensions of save files; names ending in them must be refused.
    const std::vector<std::string> saves = {"sav", "profile"};
    struct Case {
        std::string url;
        std::string name;  // empty: refused
    } cases[] = {
        {"http://h/patches/data_0002.pak", "data_0002.pak"},
        {"http://h/a%20b+c~d=(1).txt", "a%20b+c~d=(1).txt"},
        {"http://h/pic.png?size=2#top", "pic.png"},
        // The last part first, then the cut: a slash in the query still splits.
        {"http://h/x?next=/etc/passwd", "passwd"},
        {"http://h/dir\\name.txt", "name.txt"},
        {"http://h/..\\..\\escape.txt", "escape.txt"},
        {"http://h/", ""},
        {"http://h/?a=b", ""},
        {"http://h/.", ""},
        {"http://h/..", ""},
        {"http://h/..?x", ""},
        {"http://h/.bashrc", ""},
        {"http://h/c:evil", ""},
        {"http://h/con", ""},
        {"http://h/CON.txt", ""},
        {"http://h/lpt1.log", ""},
        {"http://h/com0", "com0"},
        {"http://h/options.cfg", ""},
        {"http://h/Options.CFG.tmp", ""},
        {"http://h/log.txt", ""},
        {"http://h/profiles.sav", ""},
        {"http://h/game.profile", ""},
        {"http://h/Lighthouse1.PROFILE.bad", ""},
        {"http://h/a\x01" "b", ""},
        {"http://h/" + std::string(256, 'n'), ""},
        {"http://h/" + std::string(255, 'n'), std::string(255, 'n')},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(downloadFileName(c.url, saves, why), c.name) << c.url;
        // A reason is set exactly when a name is refused.
        EXPECT_EQ(why.empty(), !c.name.empty()) << c.url;
    }
}

TEST(DownloadNames, AddressesKeepTheirReservedCharacters) {
    // Spaces and non-ASCII bytes become percent escapes of their UTF-8 bytes. Reserved characters
    // (? & = [ ] # ~) and an existing escape such as %41 stay as written.
    EXPECT_EQ(encodeDownloadAddress("http://h/a b/ä?x=1&y=[2]#f~%41"), "http://h/a%20b/%C3%A4?x=1&y=[2]#f~%41");
    // Quotes, angle brackets, backslash, caret, backtick, braces and the bar are always escaped.
    EXPECT_EQ(encodeDownloadAddress("http://h/\"<>\\^`{|}"), "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D");
}

}  // namespace
