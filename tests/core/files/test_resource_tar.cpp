// Tar archives made by GNU tar and Python's tarfile in their formats, plus
// hand-altered headers and damaged copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/files/resource.h"
#include "core/files/test_resource_support.h"
#include "support/test_support.h"

namespace {

using namespace mengine;
using namespace resource_test;
using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::haveProgram;
using testing_support::readFile;
using testing_support::shellQuote;
using testing_support::writeFile;

// make FORMAT SOURCE OUT [PREFIX]: a tar of every file under SOURCE, names
// starting with PREFIX ("data/..." by default).
// base256 TAR NAME: rewrites that entry's size field in GNU base-256 form.
// negative TAR NAME: makes that entry's size a base-256 negative number.
// add TAR NAME CONTENT: appends an entry with any name (no checks).
const char* kTarTool = R"PY(
import io, os, sys, tarfile

FORMATS = {'gnu': tarfile.GNU_FORMAT, 'pax': tarfile.PAX_FORMAT, 'ustar': tarfile.USTAR_FORMAT}

def make(fmt, src, out, prefix=''):
    with tarfile.open(out, 'w', format=FORMATS[fmt]) as t:
        for root, dirs, names in os.walk(src):
            dirs.sort()
            rel = os.path.relpath(root, src)
            if rel != '.':
                t.add(root, prefix + rel, recursive=False)
            for n in sorted(names):
                full = os.path.join(root, n)
                t.add(full, prefix + os.path.relpath(full, src))

def headers(data):
    at = 0
    while at + 512 <= len(data):
        block = data[at:at + 512]
        if block == bytes(512):
            return
        size = int(block[124:136].rstrip(b'\0 ') or b'0', 8)
        yield at, block
        at += 512 + (size + 511) // 512 * 512

def rewrite_size(path, target, field):
    data = bytearray(open(path, 'rb').read())
    for at, block in headers(bytes(data)):
        if block[:100].rstrip(b'\0').decode() == target:
            data[at + 124:at + 136] = field
            data[at + 148:at + 156] = b'        '
            total = sum(data[at:at + 512])
            data[at + 148:at + 156] = b'%06o\0 ' % total
            open(path, 'wb').write(data)
            return
    sys.exit('no entry ' + target)

def add(path, name, content):
    with tarfile.open(path, 'a', format=tarfile.GNU_FORMAT) as t:
        info = tarfile.TarInfo(name)
        info.size = len(content)
        t.addfile(info, io.BytesIO(content.encode()))

cmd = sys.argv[1]
if cmd == 'make':
    make(*sys.argv[2:])
elif cmd == 'base256':
    data = open(sys.argv[2], 'rb').read()
    for at, block in headers(data):
        if block[:100].rstrip(b'\0').decode() == sys.argv[3]:
            size = int(block[124:136].rstrip(b'\0 '), 8)
    rewrite_size(sys.argv[2], sys.argv[3], b'\x80' + size.to_bytes(11, 'big'))
elif cmd == 'negative':
    rewrite_size(sys.argv[2], sys.argv[3], b'\xff' * 12)
elif cmd == 'add':
    add(*sys.argv[2:5])
)PY";

// Ustar cannot hold the 301-character long path, so it is swapped for a 135-character one (5 + 60
// + 1 + 60 + 1 + 8) that fits within 256.
FileMap withoutLongPath(FileMap files) {
    files.erase(longSamplePath());
    // Over 100 characters: stored through the ustar prefix field.
    files["data/" + std::string(60, 'p') + "/" + std::string(60, 'q') + "/file.txt"] = "prefixed\n";
    return files;
}

// One tar writer for TarFormats. tool must be installed. For python3, command is a format name
// passed to kTarTool's make rather than a shell line.
struct TarMaker {
    const char* label;
    const char* tool;
    const char* command;  // shell line with OUT, or the Python format
    bool ustarNames;      // whole names at most 256 characters
    const char* prefix;   // Python only: name prefix
};

// gtest calls this to print the parameter in failure messages, so only the label shows.
void PrintTo(const TarMaker& maker, std::ostream* out) { *out << maker.label; }

class TarFormats : public ::testing::TestWithParam<TarMaker> {};

TEST_P(TarFormats, EveryFileReadsBackExactly) {
    const TarMaker& maker = GetParam();
    // A missing tool skips the case instead of failing it.
    if (!haveProgram(maker.tool)) GTEST_SKIP() << maker.tool << " is not installed";
    TempDir dir;
    FileMap files = maker.ustarNames ? withoutLongPath(sampleGame()) : sampleGame();
    writeTree(dir / "src", files);
    std::string out = dir / "test.tar";
    if (std::string(maker.tool) == "python3") {
        // Python walks dir/src from outside and stores names relative to it, with maker.prefix in
        // front.
        ASSERT_TRUE(runPython(kTarTool, {"make", maker.command, dir / "src", out, maker.prefix}));
    } else {
        std::string line = maker.command;
        // OUT becomes the quoted archive path; the line runs inside src so that "data" and
        // "./data" both name the tree.
        line.replace(line.find("OUT"), 3, shellQuote(out));
        ASSERT_TRUE(runIn(dir / "src", line));
    }

    // Capturing starts just before open, so the checks below see only what this archive reported.
    LogCapture log;
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(out, 0, ""), ResourceOk) << log.all();
    // "./data" and "data" both give the one top-level entry "data".
    EXPECT_TRUE(log.contains("3 [Resource Tar]: added archive '" + out + "' with 1 entry")) << log.all();
    // Every captured line must start with '3', the prefix of the added-archive report, so open
    // raises no report of any other kind for a well-formed tar.
    for (const auto& line : log.lines()) EXPECT_EQ(line[0], '3') << "unexpected report: " << line;
    EXPECT_EQ(tar->sourcePath(), out);
    expectHolds(*tar, files);
    std::vector<std::string> names;
    for (const auto& [name, content] : files) names.push_back(name);
    // Both lists are in string order, so this fails on any extra, missing or renamed file; folders
    // never appear because walkFiles keeps only files.
    EXPECT_EQ(walkFiles(*tar), names);
    // The last spelling, with a leading "./", a doubled slash and a trailing slash, must resolve
    // to data/sub. stat sees each as a folder, but neither readWhole nor openFile opens one.
    for (const char* folder : {"", "data", "data/sub", "data/Scenes/Park", "./data//sub/"}) {
        ResourceFileInfo info;
        ASSERT_TRUE(tar->stat(folder, info)) << folder;
        EXPECT_TRUE(info.isDirectory) << folder;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(tar->readWhole(folder, bytes));
        EXPECT_EQ(tar->openFile(folder), nullptr);
    }
}

// Each writer gets the same sample tree. The label becomes the test name suffix, so labels must
// stay unique identifiers. The DotPrefix cases store names under "./", which must fold into the
// same entries.
INSTANTIATE_TEST_SUITE_P(
    Writers, TarFormats,
    ::testing::Values(TarMaker{"GnuTarGnu", "tar", "tar --format=gnu -cf OUT data", false, ""},
                      TarMaker{"GnuTarPax", "tar", "tar --format=pax -cf OUT data", false, ""},
                      TarMaker{"GnuTarUstar", "tar", "tar --format=ustar -cf OUT data", true, ""},
                      TarMaker{"GnuTarGnuDotPrefix", "tar", "tar --format=gnu -cf OUT ./data", false, ""},
                      TarMaker{"GnuTarPaxDotPrefix", "tar", "tar --format=pax -cf OUT ./data", false, ""},
                      TarMaker{"GnuTarUstarDotPrefix", "tar", "tar --format=ustar -cf OUT ./data", true, ""},
                      TarMaker{"GnuTarOldGnu", "tar", "tar --format=oldgnu -cf OUT data", false, ""},
                      TarMaker{"PythonGnu", "python3", "gnu", false, ""},
                      TarMaker{"PythonPax", "python3", "pax", false, ""},
                      TarMaker{"PythonUstar", "python3", "ustar", true, ""},
                      TarMaker{"PythonPaxDotPrefix", "python3", "pax", false, "./"}),
    [](const ::testing::TestParamInfo<TarMaker>& info) { return std::string(info.param.label); });

// The tree goes under dir/src and tar runs there, so an argument of ../a.tar leaves the archive
// directly in dir.
bool makeTar(const TempDir& dir, const FileMap& files, const std::string& arguments) {
    writeTree(dir / "src", files);
    return runIn(dir / "src", "tar " + arguments);
}

TEST(TarArchive, NamesAreCaseSensitive) {
    if (!haveProgram("tar")) GTEST_SKIP() << "tar is not installed";
    TempDir dir;
    ASSERT_TRUE(makeTar(dir, sampleGame(), "-cf ../a.tar data"));
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    std::vector<uint8_t> bytes;
    // Backslashes, a leading slash and a ".." that stays inside the archive all resolve to the
    // stored name.
    for (const char* name : {"data/Scenes/Park/_Park.scene", "data\\Scenes\\Park\\_Park.scene",
                             "/data/Scenes/Park/_Park.scene", "data/x/../Scenes/Park/_Park.scene"})
        EXPECT_TRUE(tar->readWhole(name, bytes)) << name;
    ResourceFileInfo info;
    // Changing any letter's case, dropping the extension or climbing above the root finds nothing.
    for (const char* name : {"data/scenes/park/_park.scene", "DATA/Scenes/Park/_Park.scene", "Data", "data/Scenes/Park/_Park",
                             "../data/game.cfg"}) {
        EXPECT_FALSE(tar->readWhole(name, bytes)) << name;
        EXPECT_FALSE(tar->stat(name, info)) << name;
    }
}

TEST(TarArchive, EnumerateListsNewestFirst) {
    if (!haveProgram("tar")) GTEST_SKIP() << "tar is not installed";
    TempDir dir;
    // Members are added as a.txt, b, d.txt, so the expected list below is that order reversed.
    ASSERT_TRUE(makeTar(dir, {{"data/a.txt", "a"}, {"data/b/c.txt", "c"}, {"data/d.txt", "d"}},
                        "-cf ../a.tar data/a.txt data/b data/d.txt"));
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    std::vector<std::pair<std::string, bool>> seen;
    EXPECT_TRUE(tar->enumerate("data", [&](const std::string& name, bool isDirectory) {
        seen.emplace_back(name, isDirectory);
        return true;
    }));
    std::vector<std::pair<std::string, bool>> expected = {{"d.txt", false}, {"b", true}, {"a.txt", false}};
    EXPECT_EQ(seen, expected);
    int calls = 0;
    // A false return from the callback stops the walk and makes enumerate return false; the second
    // call returns false, so calls ends at 2.
    EXPECT_FALSE(tar->enumerate("data", [&](const std::string&, bool) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    // A file is not a folder to list.
    EXPECT_TRUE(tar->enumerate("data/a.txt", [&](const std::string&, bool) { return ++calls, true; }));
    EXPECT_EQ(calls, 2);
}

TEST(TarArchive, StatGivesSizeAndTime) {
    if (!haveProgram("tar")) GTEST_SKIP() << "tar is not installed";
    TempDir dir;
    writeTree(dir / "src", {{"data/t.txt", "twelve bytes"}});
    // touch fixes the file's time before tar stores it; the expected value comes from stat on the
    // source file, so the local time zone does not matter.
    ASSERT_TRUE(runIn(dir / "src", "touch -d '2021-02-03 04:05:07' data/t.txt && tar -cf ../a.tar data"));
    struct stat source;
    ASSERT_EQ(::stat((dir / "src/data/t.txt").c_str(), &source), 0);
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    ResourceFileInfo info;
    ASSERT_TRUE(tar->stat("data/t.txt", info));
    EXPECT_EQ(info.size, 12);
    EXPECT_TRUE(info.inArchive);
    EXPECT_FALSE(info.isDirectory);
    EXPECT_EQ(info.modificationTime, static_cast<int64_t>(source.st_mtime));
}

// A later copy of a name (tar -r) replaces the earlier one.
TEST(TarArchive, AppendedCopyWins) {
    if (!haveProgram("tar")) GTEST_SKIP() << "tar is not installed";
    TempDir dir;
    ASSERT_TRUE(makeTar(dir, {{"data/a.txt", "first"}}, "-cf ../a.tar data"));
    writeFile(dir / "src/data/a.txt", "second, longer");
    // tar -r appends a second member with the same name after the first; the reader must keep the
    // later, longer one.
    ASSERT_TRUE(runIn(dir / "src", "tar -rf ../a.tar data/a.txt"));
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    expectHolds(*tar, {{"data/a.txt", "second, longer"}});
}

TEST(TarArchive, DamagedHeaderKeepsWhatCameBefore) {
    if (!haveProgram("tar")) GTEST_SKIP() << "tar is not installed";
    TempDir dir;
    ASSERT_TRUE(makeTar(dir, {{"a.txt", "aaa"}, {"b.txt", "bbb"}, {"c.txt", "ccc"}}, "-cf ../a.tar a.txt b.txt c.txt"));
    std::string bytes = readFile(dir / "a.tar");
    // Each member takes a 512-byte header plus content padded to 512, so with 3-byte files the
    // second header starts at 1024. Changing a name byte without updating the header checksum
    // invalidates that header, and nothing after it is kept.
    bytes[1024 + 3] ^= 0x20;  // the second header's name
    writeFile(dir / "a.tar", bytes);
    LogCapture log;
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    expectHolds(*tar, {{"a.txt", "aaa"}});
    ResourceFileInfo info;
    EXPECT_FALSE(tar->stat("b.txt", info));
    EXPECT_FALSE(tar->stat("c.txt", info));
    EXPECT_TRUE(log.contains("2 [Resource Tar]: archive '" + (dir / "a.tar") + "' has a damaged header at offset 1024"))
        << log.all();
    EXPECT_TRUE(log.contains("with 1 entry")) << log.all();
}

TEST(TarArchive, EntryCutShortIsDropped) {
    if (!haveProgram("tar")) GTEST_SKIP() << "tar is not installed";
    TempDir dir;
    ASSERT_TRUE(makeTar(dir, {{"a.txt", "aaa"}, {"b.bin", sampleBytes(5000, 5, false)}}, "-cf ../a.tar a.txt b.bin"));
    std::string bytes = readFile(dir / "a.tar");
    // a.txt fills bytes 0 to 1023 and b.bin's header sits at 1024. Its 5000 bytes need 5120 after
    // the header, but the cut leaves 2048, so b.bin is dropped and the report names its header
    // offset.
    writeFile(dir / "a.tar", bytes.substr(0, 1024 + 512 + 2048));
    LogCapture log;
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    expectHolds(*tar, {{"a.txt", "aaa"}});
    ResourceFileInfo info;
    EXPECT_FALSE(tar->stat("b.bin", info));
    EXPECT_TRUE(log.contains("is truncated at offset 1024")) << log.all();
}

TEST(TarArchive, OpenRefusesWhatIsNotATar) {
    TempDir dir;
    writeFile(dir / "text.tar", std::string(2000, 'x'));
    writeFile(dir / "short.tar", "tiny");
    writeFile(dir / "empty.tar", "");
    writeFile(dir / "noise.tar", sampleBytes(10240, 6, false));
    writeFile(dir / "one-zero-block.tar", std::string(512, '\0') + std::string(512, 'x'));
    ::mkdir((dir / "folder.tar").c_str(), 0755);
    // Each must fail without an added-archive report: plain text, less than one block, empty,
    // noise, a zero block followed by a non-zero one, and a folder.
    for (const char* name : {"text.tar", "short.tar", "empty.tar", "noise.tar", "one-zero-block.tar", "folder.tar"}) {
        LogCapture log;
        EXPECT_NE(makeTarArchive()->open(dir / name, 0, ""), ResourceOk) << name;
        EXPECT_FALSE(log.contains("added archive")) << name;
    }
    // A path that does not exist must give ResourceCannotOpen specifically, not just any failure.
    EXPECT_EQ(makeTarArchive()->open(dir / "missing.tar", 0, ""), ResourceCannotOpen);
    if (haveProgram("zip")) {
        writeFile(dir / "src/a.txt", "a");
        ASSERT_TRUE(runIn(dir / "src", "zip -q ../a.zip a.txt"));
        EXPECT_NE(makeTarArchive()->open(dir / "a.zip", 0, ""), ResourceOk);
    }
    // An empty archive as tar writes it is a tar without entries.
    writeFile(dir / "blank.tar", std::string(10240, '\0'));
    LogCapture log;
    // Twenty zero blocks open with no entries, unlike the lone zero block above that is followed
    // by data.
    EXPECT_EQ(makeTarArchive()->open(dir / "blank.tar", 0, ""), ResourceOk);
    EXPECT_TRUE(log.contains("with 0 entries")) << log.all();
}

TEST(TarArchive, Base256AndNegativeSizes) {
    if (!haveProgram("tar") || !haveProgram("python3")) GTEST_SKIP() << "tar or python3 is not installed";
    TempDir dir;
    std::string big = sampleBytes(3000, 7, false);
    ASSERT_TRUE(makeTar(dir, {{"a.txt", "aaa"}, {"b.bin", big}, {"c.txt", "ccc"}},
                        "--format=gnu -cf ../a.tar a.txt b.bin c.txt"));
    // The copy is made before the rewrite, so the negative-size case starts from the unchanged
    // archive.
    ASSERT_TRUE(runIn(dir.path(), "cp a.tar n.tar"));
    // kTarTool writes b.bin's size as a 0x80 marker byte plus the size in 11 big-endian bytes,
    // then recomputes the header checksum, so only the number encoding differs.
    ASSERT_TRUE(runPython(kTarTool, {"base256", dir / "a.tar", "b.bin"}));
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    expectHolds(*tar, {{"a.txt", "aaa"}, {"b.bin", big}, {"c.txt", "ccc"}});

    ASSERT_TRUE(runPython(kTarTool, {"negative", dir / "n.tar", "b.bin"}));
    LogCapture log;
    tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "n.tar", 0, ""), ResourceOk);
    // With all twelve size bytes set to 0xff, b.bin is refused with a report, while a.txt, stored
    // before it, still reads.
    expectHolds(*tar, {{"a.txt", "aaa"}});
    ResourceFileInfo info;
    EXPECT_FALSE(tar->stat("b.bin", info));
    EXPECT_TRUE(log.contains("3 [Resource Tar]: archive '" + (dir / "n.tar") + "' seems to be invalid, WARNING"))
        << log.all();
}

TEST(TarArchive, UnusableNamesAreSkipped) {
    if (!haveProgram("tar") || !haveProgram("python3")) GTEST_SKIP() << "tar or python3 is not installed";
    TempDir dir;
    ASSERT_TRUE(makeTar(dir, {{"data/a.txt", "a"}}, "--format=gnu -cf ../a.tar data"));
    std::string tooLong = "data/" + std::string(5000, 'n');
    // Appended entries: one climbing out through "..", one whose 5005-character name passes the
    // 4096-byte limit, one whose ".." stays inside and so reads as inside.txt, and a normal one
    // last.
    ASSERT_TRUE(runPython(kTarTool, {"add", dir / "a.tar", "../evil.txt", "evil"}));
    ASSERT_TRUE(runPython(kTarTool, {"add", dir / "a.tar", tooLong, "long"}));
    ASSERT_TRUE(runPython(kTarTool, {"add", dir / "a.tar", "data/../inside.txt", "inside"}));
    ASSERT_TRUE(runPython(kTarTool, {"add", dir / "a.tar", "data/last.txt", "last"}));
    LogCapture log;
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    // data/last.txt comes after both refused entries, so refusing a name skips only that entry and
    // the scan goes on.
    expectHolds(*tar, {{"data/a.txt", "a"}, {"inside.txt", "inside"}, {"data/last.txt", "last"}});
    ResourceFileInfo info;
    EXPECT_FALSE(tar->stat("evil.txt", info));
    EXPECT_FALSE(tar->stat(tooLong, info));
    EXPECT_TRUE(log.contains("'../evil.txt'")) << log.all();
    EXPECT_TRUE(log.contains("longer than 4096 bytes")) << log.all();
}

// Several open files share the archive stream; each read seeks it.
TEST(TarArchive, InterleavedReadsOfTwoFiles) {
    if (!haveProgram("tar")) GTEST_SKIP() << "tar is not installed";
    TempDir dir;
    std::string a = sampleBytes(2000, 8, false), b = sampleBytes(3000, 9, false);
    ASSERT_TRUE(makeTar(dir, {{"a.bin", a}, {"b.bin", b}}, "-cf ../a.tar a.bin b.bin"));
    auto tar = makeTarArchive();
    ASSERT_EQ(tar->open(dir / "a.tar", 0, ""), ResourceOk);
    auto fileA = tar->openFile("a.bin");
    auto fileB = tar->openFile("b.bin");
    ASSERT_TRUE(fileA && fileB);
    std::string gotA, gotB;
    char buffer[100];
    // Alternating 100-byte reads must each continue where that file stopped, although both read
    // the same archive stream.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(fileA->read(buffer, 100), ResourceOk);
        gotA.append(buffer, 100);
        ASSERT_EQ(fileB->read(buffer, 100), ResourceOk);
        gotB.append(buffer, 100);
    }
    EXPECT_TRUE(gotA == a.substr(0, 2000));
    EXPECT_TRUE(gotB == b.substr(0, 2000));
    // The archive may go away before its open files.
    tar.reset();
    ASSERT_EQ(fileB->read(buffer, 100), ResourceOk);
    EXPECT_EQ(std::string(buffer, 100), b.substr(2000, 100));
}

TEST(TarArchive, DamagedCopiesFailCleanly) {
    if (!haveProgram("tar")) GTEST_SKIP() << "tar is not installed";
    TempDir dir;
    FileMap files = {{"data/a.txt", sampleBytes(3000, 3, true)},
                     {"data/b.bin", sampleBytes(700, 4, false)},
                     {longSamplePath(), "long"}};
    writeTree(dir / "src", files);
    std::vector<std::string> names;
    for (const auto& [name, content] : files) names.push_back(name);
    // Ustar leaves out the long path, but it stays in names, so exercise still asks for it and its
    // read fails.
    for (const char* format : {"gnu", "pax", "ustar"}) {
        SCOPED_TRACE(format);
        std::remove((dir / "a.tar").c_str());
        std::string args = std::string("--format=") + format + " -cf ../a.tar data/a.txt data/b.bin";
        if (std::string(format) != "ustar") args += " " + longSamplePath();
        ASSERT_TRUE(runIn(dir / "src", "tar " + args));
        std::string original = readFile(dir / "a.tar");
        int opened = 0;
        // Every copy that opens is driven through each read path; a copy that fails to open is
        // acceptable.
        for (const std::string& copy : damagedCopies(original)) {
            writeFile(dir / "damaged.tar", copy);
            auto tar = makeTarArchive();
            if (tar->open(dir / "damaged.tar", 0, "") != ResourceOk) continue;
            ++opened;
            exercise(*tar, names);
            // Only cut copies check content. Tar keeps no checksum over member data, so a flipped
            // byte inside a file changes what is read without any sign.
            if (copy.size() < original.size()) {
                // Whatever a cut copy still lists is whole.
                for (const auto& [name, content] : files) {
                    std::vector<uint8_t> bytes;
                    if (tar->readWhole(name, bytes)) {
                        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content) << name;
                    }
                }
            }
        }
        // At least one copy per format must open, so the loop cannot pass by refusing everything.
        EXPECT_GT(opened, 0);
    }
}

}  // namespace
