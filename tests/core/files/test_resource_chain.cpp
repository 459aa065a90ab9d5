// The lookup chain: precedence of archives and the plain folder, mounting,
// path rules, enumeration, and the open-file kinds' read and seek rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "core/files/resource.h"
#include "core/files/test_resource_support.h"
#include "support/test_support.h"

namespace {

using namespace mengine;
using namespace resource_test;
using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::haveProgram;
using testing_support::writeFile;

// A failed readBytes yields the marker "<missing>", so tests can compare a lookup failure like an
// ordinary string, as long as no test file holds that text.
std::string readAll(ResourceChain& chain, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!chain.readBytes(path, bytes)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

// A game folder with data.pak (zip), build.pak (tar) and a patch (encrypted
// zip), each holding its own data/game.cfg.
class ChainTest : public ::testing::Test {
protected:
    // Four copies of data/game.cfg hold "folder", "data", "build" and "patch", so reading it shows
    // which link of the chain answered. utf16.txt and patch.txt begin with the little- and
    // big-endian UTF-16 byte order marks. GTEST_SKIP here skips the test body as well.
    void SetUp() override {
        if (!haveProgram("zip") || !haveProgram("tar")) GTEST_SKIP() << "zip or tar is not installed";
        game = dir / "game";
        writeTree(game, {{"data/game.cfg", "folder"},
                         {"data/only_folder.txt", "f"},
                         {"data/Mixed/File.TXT", "mixed"},
                         {"data/utf16.txt", std::string("\xFF\xFEo\0k\0", 6)}});
        writeFile(dir / "outside.txt", "outside");
        writeTree(dir / "p1", {{"data/game.cfg", "data"}, {"data/only_data.txt", "d"}});
        writeTree(dir / "p2", {{"data/game.cfg", "build"}, {"data/only_build.txt", "b"}});
        writeTree(dir / "p3", {{"data/game.cfg", "patch"}, {"data/patch.txt", std::string("\xFE\xFF\0o\0k", 6)}});
        // Each archive is built from inside its own folder, so entries are stored under "data/".
        // The patch is password-zipped next to the game folder, not inside it.
        ASSERT_TRUE(runIn(dir / "p1", "zip -q -r -X ../game/data.pak data"));
        ASSERT_TRUE(runIn(dir / "p2", "tar -cf ../game/build.pak data"));
        ASSERT_TRUE(runIn(dir / "p3", "zip -q -r -X -P " + dataPakPassword() + " ../data_0001.pak data"));
        // The game folder becomes the plain-folder link, which answers only when no mounted
        // archive knows the name.
        chain.setGameFolder(game);
    }

    // The temporary tree is owned by dir, and the game folder path and chain below both refer into
    // it.
    TempDir dir;
    std::string game;
    ResourceChain chain;
};

// Each mount goes in front of the earlier ones. mountedPaths lists them newest first, and the
// plain folder is not counted.
TEST_F(ChainTest, NewerMountsWinAndThePlainFolderComesLast) {
    EXPECT_EQ(readAll(chain, "data/game.cfg"), "folder");
    EXPECT_EQ(chain.mount(game + "/data.pak", false, dataPakPassword()), ResourceOk);
    EXPECT_EQ(readAll(chain, "data/game.cfg"), "data");
    EXPECT_EQ(chain.mount(game + "/build.pak", true, buildPakPassword()), ResourceOk);
    EXPECT_EQ(readAll(chain, "data/game.cfg"), "build");
    // The patch is mounted from outside the game folder by its full path.
    EXPECT_EQ(chain.mount(dir / "data_0001.pak", false, dataPakPassword()), ResourceOk);
    EXPECT_EQ(readAll(chain, "data/game.cfg"), "patch");

    EXPECT_EQ(readAll(chain, "data/only_data.txt"), "d");
    EXPECT_EQ(readAll(chain, "data/only_build.txt"), "b");
    EXPECT_EQ(readAll(chain, "data/only_folder.txt"), "f");
    EXPECT_EQ(readAll(chain, "data/nowhere.txt"), "<missing>");
    // Zip lookups ignore case, tar lookups do not.
    EXPECT_EQ(readAll(chain, "DATA/ONLY_DATA.TXT"), "d");
    // The same name in upper case is found in the zip but not in the tar.
    EXPECT_EQ(readAll(chain, "DATA/ONLY_BUILD.TXT"), "<missing>");

    EXPECT_EQ(chain.mountedCount(), 3u);
    std::vector<std::string> expected = {dir / "data_0001.pak", game + "/build.pak", game + "/data.pak"};
    EXPECT_EQ(chain.mountedPaths(), expected);
    EXPECT_TRUE(chain.isMounted(game + "/build.pak"));
    EXPECT_FALSE(chain.isMounted(game + "/other.pak"));

    // After unmountAll only the plain folder answers, so archive-only files go missing.
    chain.unmountAll();
    EXPECT_EQ(chain.mountedCount(), 0u);
    EXPECT_EQ(readAll(chain, "data/game.cfg"), "folder");
    EXPECT_EQ(readAll(chain, "data/only_data.txt"), "<missing>");
}

// An archive handed in by the caller is put in front of the file mounts and counts toward
// mountedCount.
TEST_F(ChainTest, ArchiveMadeByTheCallerGoesInFront) {
    ASSERT_EQ(chain.mount(game + "/data.pak", false, ""), ResourceOk);
    chain.mountArchive(makeMemoryArchive({{"data/game.cfg", "memory"}, {"data/new/x.txt", "x"}}));
    EXPECT_EQ(readAll(chain, "data/game.cfg"), "memory");
    // Backslash separators are accepted in lookup paths.
    EXPECT_EQ(readAll(chain, "data\\new\\x.txt"), "x");
    EXPECT_EQ(readAll(chain, "data/only_data.txt"), "d");
    EXPECT_EQ(chain.mountedCount(), 2u);
}

// The first link that knows a name answers for it: a patch whose entry
// cannot be read does not reveal the older copy behind it.
TEST_F(ChainTest, UnreadableEntryDoesNotFallThrough) {
    ASSERT_EQ(chain.mount(game + "/data.pak", false, ""), ResourceOk);
    // A wrong password still mounts successfully, so the password is only found to be wrong when
    // an entry is read.
    ASSERT_EQ(chain.mount(dir / "data_0001.pak", false, "not-the-password"), ResourceOk);
    LogCapture log;
    EXPECT_EQ(readAll(chain, "data/game.cfg"), "<missing>");
    EXPECT_EQ(chain.open("data/game.cfg"), nullptr);
    // The failure is logged with the archive path but never with the password.
    EXPECT_TRUE(log.contains("archive '" + (dir / "data_0001.pak") + "'")) << log.all();
    EXPECT_FALSE(log.contains("not-the-password"));
    // exists still reports the name, because the patch knows it even though it cannot read it.
    EXPECT_TRUE(chain.exists("data/game.cfg"));
}

// missingLine expects the level-3 "missing archive" line, which quiet suppresses. badLine expects
// the level-1 "neither a zip nor a tar" line, which appears even when quiet. Every case returns
// ResourceArchiveMissing.
TEST_F(ChainTest, MissingOrBadArchivesAreReported) {
    struct Case {
        std::string path;
        bool quiet;
        bool missingLine;
        bool badLine;
    };
    // The test treats these 4000 sample bytes as a file that is neither a zip nor a tar archive.
    writeFile(dir / "bad.pak", sampleBytes(4000, 11, false));
    const Case cases[] = {
        {dir / "nope.pak", false, true, false},
        {dir / "nope.pak", true, false, false},
        {dir / "bad.pak", false, true, true},
        {dir / "bad.pak", true, false, true},
        {dir.path(), false, true, false},  // a folder is not an archive
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(chain.mount(c.path, c.quiet, ""), ResourceArchiveMissing) << c.path;
        EXPECT_EQ(log.count("3 [Resource]: missing archive '" + c.path + "'"), c.missingLine ? 1 : 0)
            << c.path << "\n" << log.all();
        EXPECT_EQ(log.count("1 [Resource]: archive '" + c.path + "' is neither a zip nor a tar archive"),
                  c.badLine ? 1 : 0)
            << log.all();
    }
    // None of the failed mounts is added to the chain.
    EXPECT_EQ(chain.mountedCount(), 0u);
}

// Two files differing only in case show the tie-break. An exact name wins; otherwise the first
// match in byte order wins. 'C' (0x43) sorts before 'c' (0x63), so "Case.TXT" reads "upper".
TEST_F(ChainTest, PlainFolderMatchesIgnoringCaseAndStaysInside) {
    writeFile(game + "/data/case.txt", "lower");
    writeFile(game + "/data/CASE.txt", "upper");
    EXPECT_EQ(readAll(chain, "DATA/mixed/file.txt"), "mixed");
    EXPECT_EQ(readAll(chain, "data\\MIXED\\File.txt"), "mixed");
    EXPECT_EQ(readAll(chain, "data/case.txt"), "lower");  // the exact name first
    EXPECT_EQ(readAll(chain, "data/CASE.txt"), "upper");
    EXPECT_EQ(readAll(chain, "data/Case.TXT"), "upper");  // then the first match in byte order
    // A leading "/" or ":", an absolute path inside the game folder, and "." and ".." steps that
    // stay inside all resolve to the same file.
    EXPECT_EQ(readAll(chain, "/data/game.cfg"), "folder");
    EXPECT_EQ(readAll(chain, ":data/game.cfg"), "folder");
    EXPECT_EQ(readAll(chain, game + "/data/game.cfg"), "folder");
    EXPECT_EQ(readAll(chain, "data/./x/../game.cfg"), "folder");
    for (const char* escaping : {"../outside.txt", "data/../../outside.txt", "..\\outside.txt", "/../outside.txt"})
        EXPECT_EQ(readAll(chain, escaping), "<missing>") << escaping;
    // Any path that resolves outside the game folder is refused, whether relative or absolute.
    EXPECT_EQ(readAll(chain, dir / "outside.txt"), "<missing>");
    // A folder name can neither be read nor opened.
    EXPECT_EQ(readAll(chain, "data"), "<missing>");
    EXPECT_EQ(chain.open("data"), nullptr);
    EXPECT_EQ(chain.open("data/nowhere"), nullptr);
    auto file = chain.open("data/mixed/FILE.txt");
    ASSERT_NE(file, nullptr);
    // Exactly 5 bytes are read, and the string is built with an explicit length, so no terminator
    // is needed.
    char buffer[5];
    EXPECT_EQ(file->read(buffer, 5), ResourceOk);
    EXPECT_EQ(std::string(buffer, 5), "mixed");
}

// data/only_folder.txt lives only in the plain folder, so stat reports it as not in an archive, 1
// byte long, and with the modification time that ::stat gives.
TEST_F(ChainTest, StatAndExists) {
    ASSERT_EQ(chain.mount(game + "/data.pak", false, ""), ResourceOk);
    ResourceFileInfo info;
    ASSERT_TRUE(chain.stat("data/only_folder.txt", info));
    EXPECT_FALSE(info.inArchive);
    EXPECT_FALSE(info.isDirectory);
    EXPECT_EQ(info.size, 1);
    struct stat st;
    ASSERT_EQ(::stat((game + "/data/only_folder.txt").c_str(), &st), 0);
    EXPECT_EQ(info.modificationTime, static_cast<int64_t>(st.st_mtime));
    ASSERT_TRUE(chain.stat("data/only_data.txt", info));
    EXPECT_TRUE(info.inArchive);
    EXPECT_EQ(info.size, 1);
    // The directory is found as "data/mixed" although it is named "Mixed" on disk.
    ASSERT_TRUE(chain.stat("data/mixed", info));
    EXPECT_TRUE(info.isDirectory);
    EXPECT_TRUE(chain.exists("data/game.cfg"));
    EXPECT_FALSE(chain.exists("data/nowhere"));
    EXPECT_FALSE(chain.exists("../outside.txt"));
}

// patch.txt exists only in the encrypted patch, so the patch must be mounted with the right
// password. Both byte-order-marked files decode to "ok", and each logs one level-2 warning naming
// the requested path.
TEST_F(ChainTest, ReadTextDecodesWithAWarningNamingThePath) {
    ASSERT_EQ(chain.mount(dir / "data_0001.pak", false, dataPakPassword()), ResourceOk);
    LogCapture log;
    std::string text;
    ASSERT_TRUE(chain.readText("data/utf16.txt", text));
    EXPECT_EQ(text, "ok");
    ASSERT_TRUE(chain.readText("data/patch.txt", text));
    EXPECT_EQ(text, "ok");
    ASSERT_TRUE(chain.readText("data/game.cfg", text));
    EXPECT_EQ(text, "patch");
    EXPECT_FALSE(chain.readText("data/nowhere.txt", text));
    EXPECT_EQ(log.count("2 [File]: all text files should be in ANSI or UTF8 format: data/utf16.txt"), 1) << log.all();
    EXPECT_EQ(log.count("2 [File]: all text files should be in ANSI or UTF8 format: data/patch.txt"), 1) << log.all();
}

// The plain folder and both archives all hold data/game.cfg, yet each name must reach the callback
// only once. Mixed is reported as a directory.
TEST_F(ChainTest, EnumerateMergesEveryLinkOnce) {
    ASSERT_EQ(chain.mount(game + "/data.pak", false, ""), ResourceOk);
    ASSERT_EQ(chain.mount(game + "/build.pak", false, ""), ResourceOk);
    std::map<std::string, bool> seen;
    EXPECT_TRUE(chain.enumerate("data", [&](const std::string& name, bool isDirectory) {
        EXPECT_EQ(seen.count(name), 0u) << name << " listed twice";
        seen[name] = isDirectory;
        return true;
    }));
    std::map<std::string, bool> expected = {{"game.cfg", false},     {"only_data.txt", false}, {"only_build.txt", false},
                                            {"only_folder.txt", false}, {"Mixed", true},       {"utf16.txt", false}};
    EXPECT_EQ(seen, expected);
    int calls = 0;
    // The callback returns false on its third call, which stops the walk. enumerate then returns
    // false and calls equals 3.
    EXPECT_FALSE(chain.enumerate("data", [&](const std::string&, bool) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
    calls = 0;
    // A path escaping the game folder lists nothing, yet enumerate still returns true.
    EXPECT_TRUE(chain.enumerate("../", [&](const std::string&, bool) { return ++calls, true; }));
    EXPECT_EQ(calls, 0);
}

// resources() returns the same object on every call.
TEST(ResourceChainGlobal, OneProcessWideChain) { EXPECT_EQ(&resources(), &resources()); }

// Only the visible plain files at the top level are listed, sorted by name. The dot file and the
// subfolder are left out, and a missing folder gives an empty list.
TEST(ListFolder, PlainFilesOnlySorted) {
    TempDir dir;
    writeFile(dir / "b.sav", "b");
    writeFile(dir / "a.sav", "a");
    writeFile(dir / ".hidden", "h");
    writeFile(dir / "sub/c.sav", "c");
    std::vector<std::string> expected = {"a.sav", "b.sav"};
    EXPECT_EQ(listFolder(dir.path()), expected);
    EXPECT_TRUE(listFolder(dir / "missing").empty());
}

// Reading and seeking in "0123456789" through every kind of open file.
TEST(ResourceFile, ReadAndSeekRules) {
    TempDir dir;
    const std::string content = "0123456789";
    writeFile(dir / "game/data/f.txt", content);
    // Archives are keyed by kind. The zip and tar entries exist only when their tools are
    // installed.
    std::map<std::string, std::unique_ptr<MResourceArchive>> archives;
    archives["memory"] = makeMemoryArchive({{"data/f.txt", content}});
    archives["folder"] = makeFolderArchive(dir / "game");
    if (haveProgram("zip")) {
        runIn(dir / "game", "zip -q -r -X ../f.zip data");
        archives["zip"] = makeZipArchive();
        ASSERT_EQ(archives["zip"]->open(dir / "f.zip", 0, ""), ResourceOk);
    }
    if (haveProgram("tar")) {
        runIn(dir / "game", "tar -cf ../f.tar data");
        archives["tar"] = makeTarArchive();
        ASSERT_EQ(archives["tar"]->open(dir / "f.tar", 0, ""), ResourceOk);
    }
    for (auto& [kind, archive] : archives) {
        SCOPED_TRACE(kind);
        // The plain-folder kind differs from the archive kinds past the end and before the start,
        // as the branches below show.
        const bool inArchive = kind != "folder";
        auto file = archive->openFile("data/f.txt");
        ASSERT_NE(file, nullptr);
        char buffer[8];
        // at starts at -1 so that a tell which does not write is caught.
        int64_t at = -1;
        auto got = [&](size_t n) { return std::string(buffer, n); };

        EXPECT_EQ(file->read(buffer, 4), ResourceOk);
        EXPECT_EQ(got(4), "0123");
        EXPECT_EQ(file->tell(at), ResourceOk);
        EXPECT_EQ(at, 4);
        // seek takes an origin, then an offset. After reading to position 4, origin 1 moves from
        // the current position: 4 + 2 = 6 gives "67". Origin 2 counts from the end: 10 - 3 = 7.
        EXPECT_EQ(file->seek(1, 2), ResourceOk);
        EXPECT_EQ(file->read(buffer, 2), ResourceOk);
        EXPECT_EQ(got(2), "67");
        EXPECT_EQ(file->seek(2, -3), ResourceOk);
        EXPECT_EQ(file->tell(at), ResourceOk);
        EXPECT_EQ(at, 7);
        EXPECT_EQ(file->read(buffer, 3), ResourceOk);
        EXPECT_EQ(got(3), "789");
        EXPECT_EQ(file->read(buffer, 0), ResourceOk);

        // A read that crosses the end is short: it fails, with zeros after
        // the last byte.
        EXPECT_EQ(file->seek(0, 8), ResourceOk);
        // Reading 4 bytes from 8 yields "89" and two zeros. The archive kinds then stand at 8 + 4
        // = 12, while the folder stands at the end, 10.
        EXPECT_EQ(file->read(buffer, 4), ResourceIoFailure);
        EXPECT_EQ(got(4), std::string("89\0\0", 4));
        EXPECT_EQ(file->tell(at), ResourceOk);
        EXPECT_EQ(at, inArchive ? 12 : 10);  // archive files always advance by the request

        EXPECT_EQ(file->seek(0, 10), ResourceOk);
        buffer[0] = 'x';
        // A read at the end fails and zeroes the buffer, overwriting the 'x'.
        EXPECT_EQ(file->read(buffer, 1), ResourceIoFailure);
        EXPECT_EQ(buffer[0], '\0');
        // Origin 7 is not one of 0, 1 or 2 and is refused.
        EXPECT_EQ(file->seek(7, 0), ResourceIoFailure);

        // Seeking far past the end succeeds, but reading there fails with zeros.
        EXPECT_EQ(file->seek(0, 100), ResourceOk);
        EXPECT_EQ(file->read(buffer, 2), ResourceIoFailure);
        EXPECT_EQ(got(2), std::string("\0\0", 2));

        if (inArchive) {
            // Before the start: zeros, then the first bytes.
            EXPECT_EQ(file->seek(0, -2), ResourceOk);
            EXPECT_EQ(file->read(buffer, 4), ResourceIoFailure);
            EXPECT_EQ(got(4), std::string("\0\0" "01", 4));
            EXPECT_EQ(file->tell(at), ResourceOk);
            EXPECT_EQ(at, 2);
            EXPECT_EQ(file->seek(0, INT64_MAX), ResourceOk);
            // Moving 1 past INT64_MAX is refused, and a read from INT64_MAX fails.
            EXPECT_EQ(file->seek(1, 1), ResourceIoFailure);  // overflow
            EXPECT_EQ(file->read(buffer, 8), ResourceIoFailure);
        } else {
            // The plain-folder file refuses a negative position.
            EXPECT_EQ(file->seek(0, -2), ResourceIoFailure);
        }
    }
}

}  // namespace
