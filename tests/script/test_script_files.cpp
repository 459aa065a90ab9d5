// File commands: logs and written files stay inside the per-user folder,
// reading goes through the archives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <string>
#include <vector>

#include <unistd.h>

#include "core/files/resource.h"
#include "platform/user_folder.h"
#include "script/script_harness.h"

using namespace script_test;
using testing_support::TempDir;
using testing_support::readFile;

namespace {

// stat follows links, so a link counts as existing only while its target does.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Each test gets its own temporary per-user folder and a memory archive of sample files.
class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        h.rt.engine.userFolder = dir.path();
        resources().mountArchive(makeMemoryArchive({
            {"data/lines.txt", "one\r\ntwo\rthree\n\nfive"},
            {"data/trailing.txt", "\xEF\xBB\xBF" "a\n"},
            {"data/copy_me.bin", std::string("x\0y\r\n", 5)},
            {"data/keys.cfg", "a=1\nkey=first\nkey=value\n"},
        }));
    }
    // Unmounts the archives so their files are not seen by later tests.
    void TearDown() override { resources().unmountAll(); }

    // Lists an array's entries as texts, with any non-text shown as "<not text>".
    std::vector<std::string> arrayTexts(const std::string& name) {
        std::vector<std::string> out;
        auto* array = valueObject<ArrayRecord>(h.get(name));
        for (int32_t i = 0; i < array->count(); ++i)
            out.push_back(array->at(i).isText() ? std::string(array->at(i).atom->view()) : "<not text>");
        return out;
    }
    void setText(const std::string& variable, const std::string& text) {
        h.set(variable, Value::makeText(atoms().intern(text)));
    }

    TempDir dir;
    ScriptHarness h;
};

// flog appends lines ending in CRLF, and fcreatelog empties an existing log. A second fdeletelog
// on a missing file logs nothing.
TEST_F(ScriptFiles, LogIsCreatedAppendedAndDeleted) {
    h.exec("fcreatelog \"game.log\"\nflog \"game.log\" \"start \" 1\nflog \"game.log\" \"end\"");
    EXPECT_EQ(readFile(dir / "game.log"), "start 1\r\nend\r\n");
    h.exec("fcreatelog \"game.log\"");
    EXPECT_EQ(readFile(dir / "game.log"), "");
    h.exec("flog \"game.log\" \"again\"");
    EXPECT_EQ(readFile(dir / "game.log"), "again\r\n");
    h.exec("fdeletelog \"game.log\"");
    EXPECT_FALSE(exists(dir / "game.log"));
    h.exec("fdeletelog \"game.log\"");  // already gone: quiet
    EXPECT_EQ(h.errors("game.log"), 0) << h.logText();
}

// The names cover absolute, parent-escaping, drive-letter, empty, line-break and backslash-rooted
// names, plus "./.". Each of the five writing commands must refuse each name, so 5 reports per
// name.
TEST_F(ScriptFiles, UnsafeNamesAreRefused) {
    const char* names[] = {"/tmp/outside.txt", "../outside.txt", "sub/../../outside.txt", "..\\outside.txt",
                           "C:/outside.txt",   "",               "a\nb.txt",             "a\rb.txt",
                           "\\outside.txt",    "./.",};
    for (const char* name : names) {
        ScriptHarness local;
        local.rt.engine.userFolder = dir.path();
        local.set("name", Value::makeText(atoms().intern(name)));
        local.exec("flog #name \"x\"\nfcreatelog #name\nftouch #name\nwrite_cfg #name \"k\" \"v\"\nfdelete #name");
        EXPECT_EQ(local.errors("refused file name"), 5) << name << "\n" << local.logText();
    }
    EXPECT_FALSE(exists(dir / "../outside.txt"));
    EXPECT_FALSE(exists("/tmp/outside.txt"));
}

// The folder holds three links: x.txt to a file outside, sub to a folder outside, and y.txt.tmp to
// the outside file. adoptUserFolder("") is undone before the checks.
TEST_F(ScriptFiles, LinksInTheUserFolderAreNeverFollowed) {
    TempDir outside;
    testing_support::writeFile(outside / "target.txt", "precious");
    h.rt.engine.userFolder = adoptUserFolder(dir.path());
    ASSERT_EQ(::symlink((outside / "target.txt").c_str(), (dir / "x.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "sub").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "target.txt").c_str(), (dir / "y.txt.tmp").c_str()), 0);
    h.exec("flog \"x.txt\" \"a\"\nftouch \"x.txt\"\nfcreatelog \"x.txt\"\nwrite_cfg \"x.txt\" \"k\" \"v\"\n"
           "ftouch \"sub/new.txt\"\nflog \"sub/z.txt\" \"a\"\nnew #l[] []\nwrite_lines #l[] \"sub/w.txt\"\n"
           "fdelete \"sub/target.txt\"\nwrite_cfg \"y.txt\" \"k\" \"v\"");
    adoptUserFolder("");
    EXPECT_EQ(readFile(outside / "target.txt"), "precious") << h.logText();
    EXPECT_FALSE(exists(outside / "new.txt"));
    EXPECT_FALSE(exists(outside / "z.txt"));
    EXPECT_FALSE(exists(outside / "w.txt"));
    EXPECT_GE(h.errors("a link in the per-user folder"), 5) << h.logText();
    // A stale temporary name, even a link, is replaced by the new file.
    EXPECT_EQ(readFile(dir / "y.txt"), "k=v\r\n") << h.logText();
    EXPECT_FALSE(exists(dir / "y.txt.tmp"));
}

// A name with a NUL inside is refused, not shortened to "a".
TEST_F(ScriptFiles, NulInANameIsRefused) {
    setText("name", std::string("a\0b.txt", 7));
    h.exec("fcreatelog #name");
    EXPECT_EQ(h.errors("refused file name"), 1) << h.logText();
    EXPECT_FALSE(exists(dir / "a"));
}

// With an empty per-user folder, four of the writing statements report it.
TEST_F(ScriptFiles, WithoutPerUserFolderNothingIsWritten) {
    h.rt.engine.userFolder.clear();
    h.exec("fcreatelog \"x.log\"\nflog \"x.log\" 1\nwrite_lines #nothing \"x.txt\"\nnew #l[] []\n"
           "write_lines #l[] \"x.txt\"\nfcopy \"data/lines.txt\" \"x.txt\"");
    EXPECT_EQ(h.errors("no per-user folder"), 4) << h.logText();
}

// Backslashes split folders, and the "." segment adds no level.
TEST_F(ScriptFiles, BackslashesAreFolderSeparators) {
    setText("name", "saves\\.\\slot.txt");
    h.exec("ftouch #name");
    EXPECT_TRUE(exists(dir / "saves/slot.txt")) << h.logText();
}

TEST_F(ScriptFiles, TouchKeepsAnExistingFile) {
    h.exec("flog \"keep.txt\" \"content\"\nftouch \"keep.txt\"");
    EXPECT_EQ(readFile(dir / "keep.txt"), "content\r\n");
}

TEST_F(ScriptFiles, DeleteRemovesAFileOfTheUserFolder) {
    h.exec("ftouch \"gone.txt\"");
    ASSERT_TRUE(exists(dir / "gone.txt"));
    h.exec("fdelete \"gone.txt\"");
    EXPECT_FALSE(exists(dir / "gone.txt"));
}

// The source name with a backslash is read from the archive. The bytes are copied exactly,
// including the NUL and CRLF. A missing source is reported once and makes no target file.
TEST_F(ScriptFiles, CopyReadsThroughTheArchives) {
    h.exec("fcopy \"data\\copy_me.bin\" \"copy.bin\"");
    EXPECT_EQ(readFile(dir / "copy.bin"), std::string("x\0y\r\n", 5));
    h.exec("fcopy \"data/missing.bin\" \"copy2.bin\"");
    EXPECT_EQ(h.log.count("cannot open file data/missing.bin"), 1) << h.logText();
    EXPECT_FALSE(exists(dir / "copy2.bin"));
}

// read_lines replaces the old entries (entry 9 is gone) and splits at CRLF, CR and LF alike. It
// keeps an empty line in the middle and a last line without an end. A final line end adds no empty
// entry, and the bytes before "a" in trailing.txt are not kept.
TEST_F(ScriptFiles, ReadLinesSplitsAtEveryLineEnd) {
    h.exec("new #l[] []\nset #l[9] \"old\"\nread_lines #l[] \"data/lines.txt\"\nnew #t[] []\n"
           "read_lines #t[] \"data/trailing.txt\"");
    EXPECT_EQ(arrayTexts("l[]"), (std::vector<std::string>{"one", "two", "three", "", "five"}));
    EXPECT_EQ(arrayTexts("t[]"), (std::vector<std::string>{"a"}));
}

// A missing file leaves the array empty instead of keeping "old".
TEST_F(ScriptFiles, ReadLinesOfAMissingFileEmptiesTheArrayAndReports) {
    h.exec("new #l[] []\nset #l[1] \"old\"\nread_lines #l[] \"data/none.txt\"");
    EXPECT_TRUE(arrayTexts("l[]").empty());
    EXPECT_EQ(h.log.count("cannot open file data/none.txt"), 1) << h.logText();
}

// A name that leaves its folder through .. is refused. Non-text entries are written as empty
// lines, and no .tmp file is left behind.
TEST_F(ScriptFiles, WriteLinesGivesEmptyLinesForNonTexts) {
    h.exec("new #l[] []\nset #l[1] \"first\"\nset #l[2] 5\nset #l[3] \"third\"\nwrite_lines #l[] \"out/../lines.txt\"");
    EXPECT_EQ(h.errors("refused file name"), 1);
    h.exec("write_lines #l[] \"lines.txt\"");
    EXPECT_EQ(readFile(dir / "lines.txt"), "first\r\n\r\nthird\r\n");
    EXPECT_FALSE(exists(dir / "lines.txt.tmp"));
}

// The last "key=" line wins. A missing key gives an empty text. A missing file reports once and
// leaves #x empty even though it held 1.
TEST_F(ScriptFiles, ReadCfgTakesTheLastLineOfTheKey) {
    h.exec("read_cfg #v \"data/keys.cfg\" \"key\"\nread_cfg #a \"data/keys.cfg\" \"a\"\n"
           "read_cfg #m \"data/keys.cfg\" \"missing\"\nset #x 1\nread_cfg #x \"data/none.cfg\" \"key\"");
    EXPECT_EQ(h.text("v"), "value");
    EXPECT_EQ(h.text("a"), "1");
    EXPECT_EQ(h.text("m"), "");
    EXPECT_TRUE(h.get("x").isEmpty());
    EXPECT_EQ(h.log.count("cannot open file data/none.cfg"), 1) << h.logText();
}

// Numbers are written with two decimals (0.5 gives 0.50). A line break in the value must not
// produce a separate "evil" line.
TEST_F(ScriptFiles, WriteCfgWritesAKeyFile) {
    h.exec("write_cfg \"opts.cfg\" \"volume\" 0.5\nwrite_cfg \"opts.cfg\" \"name\" \"ann\"");
    std::string content = readFile(dir / "opts.cfg");
    EXPECT_NE(content.find("volume=0.50"), std::string::npos) << content;
    EXPECT_NE(content.find("name=ann"), std::string::npos) << content;
    setText("value", "ann\nevil=1");
    h.exec("write_cfg \"opts.cfg\" \"name\" #value");
    EXPECT_EQ(readFile(dir / "opts.cfg").find("evil"), std::string::npos);
}

// The documents folder is taken from XDG_DOCUMENTS_DIR. The old value is restored before any
// check, so a failing check leaves the environment as it was. Backslashes in the target make
// subfolders.
TEST_F(ScriptFiles, SaveDocumentFileWritesIntoTheDocumentsFolder) {
    TempDir documents;
    std::string saved = std::getenv("XDG_DOCUMENTS_DIR") ? std::getenv("XDG_DOCUMENTS_DIR") : "";
    bool hadSaved = std::getenv("XDG_DOCUMENTS_DIR") != nullptr;
    setenv("XDG_DOCUMENTS_DIR", documents.path().c_str(), 1);
    h.exec("save_document_file \"data/copy_me.bin\" \"Game\\Guide\\copy.bin\"\n"
           "save_document_file \"data/copy_me.bin\" \"../escape.bin\"\n"
           "save_document_file \"data/missing.bin\" \"missing.bin\"");
    if (hadSaved) setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
    else unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(readFile(documents / "Game/Guide/copy.bin"), std::string("x\0y\r\n", 5)) << h.logText();
    EXPECT_EQ(h.errors("refused file name ../escape.bin"), 1);
    EXPECT_EQ(h.log.count("cannot open file data/missing.bin"), 1);
    EXPECT_FALSE(exists(documents / "missing.bin"));
}

// Outside development builds, convert_image only reports once.
TEST_F(ScriptFiles, ConvertImageOnlyReports) {
    h.exec("convert_image \"a.png\" \"b.dds\"");
    EXPECT_EQ(h.errors("command convert_image can only be used in development builds"), 1);
}

}  // namespace
