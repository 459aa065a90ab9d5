// The per-user folder: formed paths stay below it and links planted in it
// are never followed, for reading, appending or writing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/file_write.h"
#include "platform/user_folder.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::TempDir;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// isBelowFolder judges the text alone. A path counts as below "/u" only when "/u/" is followed by
// a further component. So "/u" and "/u/" are not below, and "/user/a.txt" fails although it shares
// the prefix. Any "..", "." or empty ("//") component makes the answer false, even where the path
// would resolve inside. An empty folder has nothing below it.
TEST(UserFolder, PathsBelowAFolderAreJudgedByTheirText) {
    const std::pair<const char*, bool> cases[] = {
        {"/u/a.txt", true},         {"/u/sub/a.txt", true},  {"/u", false},
        {"/u/", false},             {"/user/a.txt", false},  {"/u/../x/y.txt", false},
        {"/u/sav/../../x", false},  {"/u/./a.txt", false},   {"/u//a.txt", false},
        {"/u/a/..", false},         {"/x/a.txt", false},     {"/u/game.sav", true},
    };
    // The path is streamed into the failure message so a failing row names itself.
    for (const auto& [path, below] : cases) EXPECT_EQ(isBelowFolder("/u", path), below) << path;
    EXPECT_FALSE(isBelowFolder("", "/u/a.txt"));
}

// The real folder is adopted through the link holder/user. Inside it, x.txt is a link to a file
// outside and sub is a link to the outside folder. Both links are planted after adoption, so each
// test meets them at access time.
class LinkedUserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(outside / "target.txt", "precious");
        // The folder is reached through a link of its own, as --user-dir may be.
        ASSERT_EQ(::symlink(real.path().c_str(), (holder / "user").c_str()), 0);
        // adoptUserFolder returns the root that the tests use to form every path below the folder.
        root = adoptUserFolder(holder / "user");
        ASSERT_EQ(::symlink((outside / "target.txt").c_str(), (real / "x.txt").c_str()), 0);
        ASSERT_EQ(::symlink(outside.path().c_str(), (real / "sub").c_str()), 0);
    }
    // Adopting "" lifts the folder rule, so later tests start without a per-user folder.
    // LinksBelowItAreRefused relies on this to read through a link.
    void TearDown() override { adoptUserFolder(""); }

    TempDir real, outside, holder;
    std::string root;
};

// The adopted root is the realpath of the real folder, not the holder link. So a write through
// root lands in real.
TEST_F(LinkedUserFolder, TheFolderItselfIsResolvedOnce) {
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(real.path().c_str(), resolved), nullptr);
    EXPECT_EQ(root, resolved);
    EXPECT_EQ(adoptedUserFolder(), root);
    EXPECT_TRUE(writeFileAtomically(root + "/plain.txt", "ok"));
    EXPECT_EQ(readFile(real / "plain.txt"), "ok");
}

// Every reader, writer and createFolders refuses a path that crosses x.txt or sub, and nothing
// outside changes. hasLinkBelowUserFolder finds the link at sub even though a/b do not exist, and
// reports none for a plain path that does not exist.
TEST_F(LinkedUserFolder, LinksBelowItAreRefused) {
    std::string text;
    EXPECT_FALSE(writeFileAtomically(root + "/x.txt", "lost"));
    EXPECT_FALSE(writeFileAtomically(root + "/sub/new.txt", "lost"));
    EXPECT_FALSE(appendToFile(root + "/x.txt", "lost"));
    EXPECT_FALSE(appendToFile(root + "/sub/new.txt", "lost"));
    EXPECT_FALSE(readFileSystemFile(root + "/x.txt", text));
    EXPECT_FALSE(readFileSystemFile(root + "/sub/target.txt", text));
    EXPECT_FALSE(createFolders(root + "/sub/deeper"));
    EXPECT_EQ(readFile(outside / "target.txt"), "precious");
    EXPECT_FALSE(fileExists(outside / "new.txt"));
    EXPECT_FALSE(fileExists(outside / "deeper"));
    EXPECT_TRUE(hasLinkBelowUserFolder(root + "/sub/a/b"));
    EXPECT_FALSE(hasLinkBelowUserFolder(root + "/plain/a"));

    // A link where the engine recreates a file at start goes, its target stays.
    removePlantedLink(root + "/x.txt");
    EXPECT_FALSE(hasLinkBelowUserFolder(root + "/x.txt"));
    EXPECT_EQ(readFile(outside / "target.txt"), "precious");

    // Outside the per-user folder links are the player's business.
    ASSERT_EQ(::symlink((outside / "target.txt").c_str(), (real / "x.txt").c_str()), 0);
    // With no folder adopted, the same link is read through.
    adoptUserFolder("");
    EXPECT_TRUE(readFileSystemFile(real / "x.txt", text));
    EXPECT_EQ(text, "precious");
}

// writeFileAtomically writes through options.cfg.tmp. A link already at that name is removed
// rather than written through. lstat failing afterwards shows that no .tmp entry of any kind
// remains.
TEST_F(LinkedUserFolder, AStaleTemporaryLinkIsRemovedNotItsTarget) {
    ASSERT_EQ(::symlink((outside / "target.txt").c_str(), (real / "options.cfg.tmp").c_str()), 0);
    EXPECT_TRUE(writeFileAtomically(root + "/options.cfg", "fullscreen=0\r\n"));
    EXPECT_EQ(readFile(real / "options.cfg"), "fullscreen=0\r\n");
    EXPECT_EQ(readFile(outside / "target.txt"), "precious");
    struct stat st {};
    EXPECT_NE(::lstat((real / "options.cfg.tmp").c_str(), &st), 0);
}

// Appends accumulate in order ("a" then "b" gives "ab"). A fifo is refused for appending and for
// reading; were either opened blocking, the test would hang.
TEST_F(LinkedUserFolder, AppendsGoToPlainFilesOnly) {
    EXPECT_TRUE(appendToFile(root + "/log.txt", "a"));
    EXPECT_TRUE(appendToFile(root + "/log.txt", "b"));
    EXPECT_EQ(readFile(real / "log.txt"), "ab");
    // A fifo neither blocks nor is written.
    ASSERT_EQ(::mkfifo((real / "fifo").c_str(), 0644), 0);
    EXPECT_FALSE(appendToFile(root + "/fifo", "x"));
    std::string text;
    EXPECT_FALSE(readFileSystemFile(root + "/fifo", text));
}

// The cap is inclusive: a 100-byte file with cap 99 gives FileTooLarge, and with cap 100 gives
// FileReadOk. A refused link gives FileReadFailed, which is kept apart from FileMissing.
TEST_F(LinkedUserFolder, ReadsTellMissingFromTooLarge) {
    writeFile(real / "big.txt", std::string(100, 'a'));
    std::string text;
    EXPECT_EQ(readFileSystemFileCapped(root + "/none.txt", 1000, text), FileMissing);
    EXPECT_EQ(readFileSystemFileCapped(root + "/big.txt", 99, text), FileTooLarge);
    // After the missing and too-large results, text is still empty.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(readFileSystemFileCapped(root + "/big.txt", 100, text), FileReadOk);
    EXPECT_EQ(text.size(), 100u);
    EXPECT_EQ(readFileSystemFileCapped(root + "/x.txt", 1000, text), FileReadFailed);
}

}  // namespace
