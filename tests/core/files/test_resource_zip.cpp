// Zip archives made by Info-ZIP and by Python's zipfile, including
// encrypted, streamed (data descriptor) and zip64 forms, and damaged copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/files/resource.h"
#include "core/files/resource_internal.h"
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

// make MODE SOURCE OUT: writes a zip of every file under SOURCE.
// patch ZIP NAME FIELD VALUE: rewrites a size or checksum field of one entry
// in both its local and its central header.
const char* kZipTool = R"PY(
import io, os, struct, sys, zipfile, zlib

def files_of(src):
    out = []
    for root, dirs, names in os.walk(src):
        dirs.sort()
        for n in sorted(names):
            full = os.path.join(root, n)
            out.append((os.path.relpath(full, src), full))
    return out

class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): self.f.write(b); return len(b)

def dos_time():
    return (7 << 11) | (8 << 5) | (10 // 2), ((2020 - 1980) << 9) | (5 << 5) | 6

def craft64(src, out):
    # Every size lives in the zip64 extra field, in local and central headers.
    body, central = b'', b''
    tm, dt = dos_time()
    entries = files_of(src)
    for arc, full in entries:
        data = open(full, 'rb').read()
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = c.compress(data) + c.flush()
        crc = zlib.crc32(data)
        name = arc.encode()
        extra = struct.pack('<HHQQ', 1, 16, len(data), len(packed))
        offset = len(body)
        body += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 8, tm, dt, crc,
                            0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra)) + name + extra + packed
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 8, tm, dt, crc,
                               0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0,
                               offset) + name + extra
    eocd = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries),
                       len(central), len(body), 0)
    open(out, 'wb').write(body + central + eocd)

def make(mode, src, out):
    if mode == 'craft64':
        return craft64(src, out)
    method = zipfile.ZIP_STORED if mode == 'stored' else zipfile.ZIP_DEFLATED
    with open(out, 'wb') as raw:
        target = Unseekable(raw) if mode == 'stream' else raw
        with zipfile.ZipFile(target, 'w', method) as z:
            for arc, full in files_of(src):
                data = open(full, 'rb').read()
                if mode == 'zip64':
                    info = zipfile.ZipInfo(arc, date_time=(2020, 5, 6, 7, 8, 10))
                    info.compress_type = method
                    with z.open(info, 'w', force_zip64=True) as w:
                        w.write(data)
                else:
                    z.write(full, arc)

def patch(path, target, field, value):
    data = bytearray(open(path, 'rb').read())
    end = data.rfind(b'PK\x05\x06')
    count, size, start = struct.unpack_from('<HII', data, end + 10)
    at = start
    for _ in range(count):
        nlen, xlen, clen = struct.unpack_from('<HHH', data, at + 28)
        name = bytes(data[at + 46:at + 46 + nlen]).decode()
        local = struct.unpack_from('<I', data, at + 42)[0]
        if name == target:
            central_at = {'crc': 16, 'csize': 20, 'usize': 24}[field]
            old = struct.unpack_from('<I', data, at + central_at)[0]
            new = eval(value, {'old': old}) & 0xFFFFFFFF
            struct.pack_into('<I', data, at + central_at, new)
            struct.pack_into('<I', data, local + central_at - 2, new)
            open(path, 'wb').write(data)
            return
        at += 46 + nlen + xlen + clen
    sys.exit('no entry ' + target)

if sys.argv[1] == 'make':
    make(*sys.argv[2:5])
else:
    patch(*sys.argv[2:6])
)PY";

// One way of writing the sample archive; its tool is checked with haveProgram and the test is
// skipped when the tool is missing.
struct ZipMaker {
    const char* label;
    const char* tool;     // "zip" or "python3"
    // For zip, a shell line whose "OUT" is replaced by the quoted archive path. For python3, the
    // mode passed to the make command of kZipTool.
    const char* command;  // Info-ZIP arguments, or the Python mode
    // Given to open; empty for archives written without encryption.
    const char* password;
    bool folderEntries;
};

// Makes the archive OUT from the folder "src" under dir.
bool makeZip(const TempDir& dir, const ZipMaker& maker, const std::string& out) {
    // Python writers go through kZipTool's make command, which walks "src" itself.
    if (std::string(maker.tool) == "python3")
        return runPython(kZipTool, {"make", maker.command, dir / "src", out});
    std::string line = maker.command;
    // Only the first "OUT" is replaced, and each zip command in the list has exactly one. A
    // command without it would give npos, and replace would throw std::out_of_range.
    size_t at = line.find("OUT");
    line.replace(at, 3, shellQuote(out));
    // Runs inside "src" so the stored names start at "data/", the same names the sample map uses.
    return runIn(dir / "src", line);
}

// Lets googletest print the label in failure messages instead of the raw bytes of the struct.
void PrintTo(const ZipMaker& maker, std::ostream* out) { *out << maker.label; }

class ZipFormats : public ::testing::TestWithParam<ZipMaker> {};

// For each writer, every file reads back byte for byte and the walk lists exactly the sample
// names. Folders resolve the same way whether or not the archive stores entries for them. Opening
// logs one level-3 line and nothing else, and the password never appears in the log.
TEST_P(ZipFormats, EveryFileReadsBackExactly) {
    const ZipMaker& maker = GetParam();
    if (!haveProgram(maker.tool)) GTEST_SKIP() << maker.tool << " is not installed";
    TempDir dir;
    FileMap files = sampleGame();
    writeTree(dir / "src", files);
    std::string out = dir / "test.zip";
    ASSERT_TRUE(makeZip(dir, maker, out));

    LogCapture log;
    auto zip = makeZipArchive();
    ASSERT_EQ(zip->open(out, 0, maker.password), ResourceOk) << log.all();
    EXPECT_TRUE(log.contains("3 [Resource Zip]: added archive '" + out + "' with ")) << log.all();
    EXPECT_EQ(zip->sourcePath(), out);
    expectHolds(*zip, files);

    std::vector<std::string> names;
    for (const auto& [name, content] : files) names.push_back(name);
    // walkFiles must give the names in the same order the FileMap iterates them.
    EXPECT_EQ(walkFiles(*zip), names);

    // Folders are seen whether or not the archive has entries for them.
    for (const char* folder : {"data", "data/sub", "data/Scenes/Park", "DATA/SCENES"}) {
        ResourceFileInfo info;
        ASSERT_TRUE(zip->stat(folder, info)) << folder;
        EXPECT_TRUE(info.isDirectory) << folder;
        std::vector<uint8_t> bytes;
        // A folder has no content: a whole read fails and no stream opens.
        EXPECT_FALSE(zip->readWhole(folder, bytes)) << folder;
        EXPECT_EQ(zip->openFile(folder), nullptr) << folder;
    }
    EXPECT_EQ(log.count("[Resource Zip]: added"), 1) << log.all();
    // The first character of a captured line is its level, and '3' is the level of the "added
    // archive" report, so no warning or error was logged.
    for (const auto& line : log.lines()) EXPECT_EQ(line[0], '3') << "unexpected report: " << line;
    EXPECT_FALSE(log.contains("qf-data1")) << "a password reached the log";
}

// Covered layouts: deflate and stored; no folder entries; encryption; output through a pipe;
// Python writing to a seekable and an unseekable file; forced zip64; and craft64, which writes
// 0xFFFFFFFF in every 32-bit size field and the real sizes only in the zip64 extra field. The last
// argument names each instance by its label.
INSTANTIATE_TEST_SUITE_P(
    Writers, ZipFormats,
    ::testing::Values(ZipMaker{"InfoZipDeflate", "zip", "zip -q -r -X OUT data", "", true},
                      ZipMaker{"InfoZipStored", "zip", "zip -q -r -X -0 OUT data", "", true},
                      ZipMaker{"InfoZipNoFolderEntries", "zip", "zip -q -r -X -D OUT data", "", false},
                      ZipMaker{"InfoZipEncrypted", "zip", "zip -q -r -X -P qf-data1 OUT data", "qf-data1", true},
                      ZipMaker{"InfoZipEncryptedStored", "zip", "zip -q -r -X -0 -P qf-data1 OUT data", "qf-data1",
                               true},
                      // Written to a pipe: data descriptors, zip64 local headers.
                      ZipMaker{"InfoZipStreamed", "zip", "zip -q -r -X - data | cat > OUT", "", true},
                      ZipMaker{"InfoZipStreamedEncrypted", "zip", "zip -q -r -X -P qf-data1 - data | cat > OUT",
                               "qf-data1", true},
                      ZipMaker{"PythonDeflate", "python3", "deflate", "", false},
                      ZipMaker{"PythonStored", "python3", "stored", "", false},
                      ZipMaker{"PythonStreamed", "python3", "stream", "", false},
                      ZipMaker{"PythonZip64LocalHeaders", "python3", "zip64", "", false},
                      ZipMaker{"Zip64CentralSizes", "python3", "craft64", "", false}),
    [](const ::testing::TestParamInfo<ZipMaker>& info) { return std::string(info.param.label); });

// A password on an archive without encryption is ignored.
TEST(ZipArchive, PasswordIsIgnoredForPlainEntries) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir dir;
    writeTree(dir / "src", {{"data/a.txt", "plain"}});
    ASSERT_TRUE(runIn(dir / "src", "zip -q -r -X ../a.zip data"));
    auto zip = makeZipArchive();
    // A password is given for an archive with no encrypted entries, and every entry still reads.
    ASSERT_EQ(zip->open(dir / "a.zip", 0, "anything"), ResourceOk);
    expectHolds(*zip, {{"data/a.txt", "plain"}});
}

TEST(ZipArchive, NamesMatchIgnoringCaseButNotLength) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir dir;
    writeTree(dir / "src", sampleGame());
    ASSERT_TRUE(runIn(dir / "src", "zip -q -r -X ../a.zip data"));
    auto zip = makeZipArchive();
    ASSERT_EQ(zip->open(dir / "a.zip", 0, ""), ResourceOk);
    std::vector<uint8_t> bytes;
    // All five spellings reach the same entry. The reader turns backslashes into slashes, drops a
    // leading slash or "./", merges doubled slashes, and compares names without regard to case.
    for (const char* name : {"DATA/scenes/park/_park.SCENE", "data/Scenes/Park/_Park.scene", "data\\scenes\\PARK\\_park.scene",
                             "/data/scenes/park/_park.scene", "./data//scenes/park/_park.scene"}) {
        ASSERT_TRUE(zip->readWhole(name, bytes)) << name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "element bench\n");
    }
    // A name one character short or long, a name missing its first folder, and a name that climbs
    // above the root all fail, for stat as well as for reads.
    for (const char* name : {"data/scenes/park/_park.scen", "data/scenes/park/_park.scenes", "scenes/park/_park.scene",
                             "../data/game.cfg"}) {
        EXPECT_FALSE(zip->readWhole(name, bytes)) << name;
        ResourceFileInfo info;
        EXPECT_FALSE(zip->stat(name, info)) << name;
    }
}

TEST(ZipArchive, EntryCountIsLoggedWithTheRightWord) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir dir;
    writeTree(dir / "src", {{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}});
    // One archive holds one entry and the other three, so both the singular and the plural wording
    // of the report are checked.
    ASSERT_TRUE(runIn(dir / "src", "zip -q -X ../one.zip one.txt && zip -q -X ../three.zip one.txt two.txt three.txt"));
    LogCapture log;
    EXPECT_EQ(makeZipArchive()->open(dir / "one.zip", 0, ""), ResourceOk);
    EXPECT_EQ(makeZipArchive()->open(dir / "three.zip", 0, ""), ResourceOk);
    EXPECT_TRUE(log.contains("3 [Resource Zip]: added archive '" + (dir / "one.zip") + "' with 1 entry")) << log.all();
    EXPECT_TRUE(log.contains("3 [Resource Zip]: added archive '" + (dir / "three.zip") + "' with 3 entries"))
        << log.all();
}

TEST(ZipArchive, EnumerateListsOneLevel) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
    // The checks run with and without -D, so the listing must be the same whether folders are
    // stored or only implied by file paths.
    for (const char* options : {"", "-D"}) {
        TempDir dir;
        writeTree(dir / "src", sampleGame());
        ASSERT_TRUE(runIn(dir / "src", std::string("zip -q -r -X ") + options + " ../a.zip data"));
        auto zip = makeZipArchive();
        ASSERT_EQ(zip->open(dir / "a.zip", 0, ""), ResourceOk);
        std::map<std::string, bool> seen;
        // "Data" differs in case from the stored "data". Each direct child must come back once
        // with its folder flag, and deeper names such as files under "Scenes" must not.
        EXPECT_TRUE(zip->enumerate("Data", [&](const std::string& name, bool isDirectory) {
            EXPECT_EQ(seen.count(name), 0u) << name << " listed twice";
            seen[name] = isDirectory;
            return true;
        }));
        // Names keep their stored case ("Scenes"). The 100-character name is a folder, so long
        // folder names are listed like any other.
        std::map<std::string, bool> expected = {{"game.cfg", false}, {"Scenes", true},  {"sub", true},
                                                {"empty.txt", false}, {"big.txt", false}, {"noise.bin", false},
                                                {std::string(100, 'a'), true}};
        EXPECT_EQ(seen, expected) << "options " << options;

        int calls = 0;
        // The walk stops as soon as the callback returns false. The second call makes calls 2, and
        // 2 < 2 is false, so enumerate returns false and no third call happens.
        EXPECT_FALSE(zip->enumerate("data", [&](const std::string&, bool) { return ++calls < 2; }));
        EXPECT_EQ(calls, 2);
        // A name that only starts like the folder is not inside it.
        seen.clear();
        // "dat" is a prefix of "data" but names no folder, so nothing may be listed.
        zip->enumerate("dat", [&](const std::string& name, bool d) { seen[name] = d; return true; });
        EXPECT_TRUE(seen.empty());
    }
}

TEST(ZipArchive, StatGivesSizeAndLocalModificationTime) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir dir;
    writeTree(dir / "src", {{"data/t.txt", "twelve bytes"}});
    // touch sets a known time before zipping. The even seconds fit the two-second resolution of
    // the zip time field.
    ASSERT_TRUE(runIn(dir / "src", "touch -d '2020-05-06 07:08:10' data/t.txt && zip -q -r -X ../a.zip data"));
    struct stat source;
    ASSERT_EQ(::stat((dir / "src/data/t.txt").c_str(), &source), 0);
    auto zip = makeZipArchive();
    ASSERT_EQ(zip->open(dir / "a.zip", 0, ""), ResourceOk);
    ResourceFileInfo info;
    ASSERT_TRUE(zip->stat("data/t.txt", info));
    EXPECT_EQ(info.size, 12);
    EXPECT_TRUE(info.inArchive);
    EXPECT_FALSE(info.isDirectory);
    // The zip time field stores local time with no zone. Comparing against the source file's own
    // st_mtime, not a fixed number, keeps the check true in any time zone, provided the reader
    // converts the field as local time.
    EXPECT_EQ(info.modificationTime, static_cast<int64_t>(source.st_mtime));
}

// The same checks run on a normally written archive and on one written through a pipe, which uses
// data descriptors.
TEST(ZipArchive, EncryptedEntriesNeedTheRightPassword) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir dir;
    FileMap files = sampleGame();
    writeTree(dir / "src", files);
    for (const char* command : {"zip -q -r -X -P right-one ../a.zip data",
                                "zip -q -r -X -P right-one - data | cat > ../a.zip"}) {
        // The old archive is removed first so zip writes a new one instead of updating it.
        std::remove((dir / "a.zip").c_str());
        ASSERT_TRUE(runIn(dir / "src", command));
        struct Case {
            const char* password;
            const char* words;
        };
        // No password, a wrong one, one a character short and one a character too long must all
        // fail. Only the missing password is expected to say so in specific words.
        for (Case c : {Case{"", "encrypted and no password is set"}, Case{"wrong-one", ""}, Case{"right-on", ""},
                       Case{"right-one!", ""}}) {
            LogCapture log;
            auto zip = makeZipArchive();
            // Opening succeeds whatever the password; it is only checked when an entry is read.
            ASSERT_EQ(zip->open(dir / "a.zip", 0, c.password), ResourceOk);
            for (const auto& [name, content] : files) {
                // An empty entry has only the one check byte of the scheme to
                // tell a wrong password (1 in 256 pass it), and nothing to leak.
                if (content.empty() && *c.password) continue;
                std::vector<uint8_t> bytes;
                EXPECT_FALSE(zip->readWhole(name, bytes)) << name << " with password '" << c.password << "'";
                EXPECT_TRUE(bytes.empty());
                EXPECT_EQ(zip->openFile(name), nullptr);
                // The report names the entry and the archive.
                EXPECT_TRUE(log.contains("1 [Resource Zip]: ")) << log.all();
                EXPECT_TRUE(log.contains("entry '" + name + "' in archive '" + (dir / "a.zip") + "'")) << log.all();
            }
            EXPECT_TRUE(log.contains(c.words)) << log.all();
            EXPECT_FALSE(log.contains("right-one")) << "a password reached the log";
        }
        // After all the failed attempts, the right password reads every entry.
        auto zip = makeZipArchive();
        ASSERT_EQ(zip->open(dir / "a.zip", 0, "right-one"), ResourceOk);
        expectHolds(*zip, files);
    }
}

// Headers that lie about sizes or checksums fail the read with a report,
// never allocate from the claim, and leave other entries readable.
TEST(ZipArchive, LyingHeadersFailCleanly) {
    if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* mode;
        const char* field;
        const char* value;
        const char* words;
    };
    // Each case rewrites one field of data/big.txt with a Python expression of the old value,
    // masked to 32 bits. For example, usize 0xFFFFFFFF means "see zip64" while the entry has no
    // zip64 data, so the sizes cannot be read. A stored entry whose uncompressed size differs from
    // its compressed size is inconsistent. A compressed size of 0x7FFFFFF0 runs past the end of
    // the file.
    const Case cases[] = {
        {"deflate", "crc", "old ^ 1", "checksum error"},
        {"stored", "crc", "old ^ 0x80000000", "checksum error"},
        {"deflate", "usize", "old + 1", "size mismatch"},
        {"deflate", "usize", "old - 1", "size mismatch"},
        {"deflate", "usize", "0x7FFFFFF0", "inconsistent sizes"},
        {"stored", "usize", "old + 1", "inconsistent sizes"},
        {"deflate", "csize", "0x7FFFFFF0", "truncated data"},
        {"deflate", "csize", "old - 1", "truncated data"},
        {"deflate", "usize", "0xFFFFFFFF", "unreadable zip64 sizes"},
    };
    TempDir dir;
    const FileMap sample = sampleGame();
    writeTree(dir / "src", sample);
    // The two base archives are written once. Each case then patches a fresh copy made from them.
    for (const char* mode : {"deflate", "stored"})
        ASSERT_TRUE(runPython(kZipTool, {"make", mode, dir / "src", dir / (std::string(mode) + ".zip")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.field + " = " + c.value);
        FileMap files = sample;
        std::string out = dir / "a.zip";
        writeFile(out, readFile(dir / (std::string(c.mode) + ".zip")));
        // The patch finds the entry through the central directory and writes the field there and
        // in the local header. In the local header the field sits 2 bytes earlier, because that
        // header has no "version made by" field.
        ASSERT_TRUE(runPython(kZipTool, {"patch", out, "data/big.txt", c.field, c.value}));
        LogCapture log;
        auto zip = makeZipArchive();
        ASSERT_EQ(zip->open(out, 0, ""), ResourceOk);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(zip->readWhole("data/big.txt", bytes));
        EXPECT_EQ(zip->openFile("data/big.txt"), nullptr);
        EXPECT_TRUE(log.contains(c.words)) << log.all();
        EXPECT_TRUE(log.contains("'data/big.txt'")) << log.all();
        // Only the patched entry is lost; every other sample file must still read exactly.
        files.erase("data/big.txt");
        expectHolds(*zip, files);
    }
}

TEST(ZipArchive, OpenFailsForWhatIsNotAZip) {
    TempDir dir;
    // Text, an empty file, random bytes, a folder and a path that does not exist must all fail to
    // open, with the same result and no "added" report.
    writeFile(dir / "text.zip", "just some text, not an archive\n");
    writeFile(dir / "empty.zip", "");
    writeFile(dir / "noise.zip", sampleBytes(5000, 9, false));
    ::mkdir((dir / "folder.zip").c_str(), 0755);
    for (const char* name : {"text.zip", "empty.zip", "noise.zip", "folder.zip", "missing.zip"}) {
        LogCapture log;
        EXPECT_EQ(makeZipArchive()->open(dir / name, 0, ""), ResourceArchiveMissing) << name;
        EXPECT_FALSE(log.contains("added archive")) << name;
    }
    // An unopened archive knows nothing and does not crash.
    auto zip = makeZipArchive();
    std::vector<uint8_t> bytes;
    ResourceFileInfo info;
    EXPECT_FALSE(zip->readWhole("a", bytes));
    EXPECT_FALSE(zip->stat("a", info));
    EXPECT_TRUE(zip->enumerate("", [](const std::string&, bool) { return true; }));
}

// Truncated and flipped copies never crash; an entry that still reads from a
// truncated copy has its original bytes, since every read checks the CRC.
TEST(ZipArchive, DamagedCopiesFailCleanly) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir dir;
    FileMap files = {{"data/a.txt", sampleBytes(3000, 3, true)},
                     {"data/b.bin", sampleBytes(700, 4, false)},
                     {"data/c/d.txt", "small\n"}};
    writeTree(dir / "src", files);
    std::vector<std::string> names;
    for (const auto& [name, content] : files) names.push_back(name);
    // The archive is written as deflate, encrypted, encrypted through a pipe, and stored. "pw" is
    // passed for all four; the unencrypted ones ignore it.
    for (const char* command : {"zip -q -r -X ../a.zip data", "zip -q -r -X -P pw ../a.zip data",
                                "zip -q -r -X -P pw - data | cat > ../a.zip", "zip -q -r -X -0 ../a.zip data"}) {
        SCOPED_TRACE(command);
        std::remove((dir / "a.zip").c_str());
        ASSERT_TRUE(runIn(dir / "src", command));
        std::string original = readFile(dir / "a.zip");
        int opened = 0;
        for (const std::string& copy : damagedCopies(original)) {
            writeFile(dir / "damaged.zip", copy);
            LogCapture log;
            auto zip = makeZipArchive();
            // Copies that fail to open are skipped; those that open are run through the same calls
            // as an intact archive.
            if (zip->open(dir / "damaged.zip", 0, "pw") != ResourceOk) continue;
            ++opened;
            exercise(*zip, names);
            // Only copies shorter than the original have their content checked; the other copies
            // only have to run without crashing.
            if (copy.size() < original.size()) {
                for (const auto& [name, content] : files) {
                    std::vector<uint8_t> bytes;
                    if (zip->readWhole(name, bytes)) {
                        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content) << name;
                    }
                }
            }
        }
        // At least one damaged copy of each archive must still open, so the checks above run at
        // all.
        EXPECT_GT(opened, 0);
    }
}


// A few kilobytes that inflate to more than any settings file is: the entry
// is refused by its kind, while a picture and a text of the same size read.
TEST(ZipArchive, EntriesAreCappedByTheirKind) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip is not installed";
    struct Case {
        const char* name;
        int64_t size;
        bool reads;
    };
    // The kind of an entry, not its size alone, decides the cap. A settings file one byte over its
    // cap is refused, one exactly at the cap reads, and a script is held to its own cap. A
    // localization text and a picture read well past the settings and script caps.
    const Case cases[] = {
        {"data/game.cfg", kMaxSettingsEntrySize + 1, false},
        {"data/ok.cfg", kMaxSettingsEntrySize, true},
        {"data/ch1/a.SCRIPT", kMaxScriptEntrySize + 1, false},
        {"data/_localization.txt", kMaxSettingsEntrySize + 1, true},
        {"data/sky.png", kMaxScriptEntrySize + 1, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / (std::string("src/") + c.name);
        // mkdir -p makes each parent folder, and head -c writes exactly the given number of zero
        // bytes, which compress to almost nothing at -9.
        ASSERT_TRUE(runIn(dir / "", "mkdir -p \"$(dirname '" + path + "')\" && head -c " + std::to_string(c.size) +
                                   " /dev/zero > '" + path + "'"));
    }
    ASSERT_TRUE(runIn(dir / "src", "zip -q -r -X -9 ../bomb.zip data"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "bomb.zip").c_str(), &st), 0);
    // The archive stays under 1 MiB on disk although it unpacks to far more.
    EXPECT_LT(st.st_size, 1 << 20);  // small on disk
    auto zip = makeZipArchive();
    ASSERT_EQ(zip->open(dir / "bomb.zip", 0, ""), ResourceOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(zip->readWhole(c.name, bytes), c.reads);
        // A refused read leaves the buffer empty; an accepted one holds exactly the stored size.
        EXPECT_EQ(bytes.size(), c.reads ? static_cast<size_t>(c.size) : 0u);
        EXPECT_EQ(log.contains("larger than any file of its kind"), !c.reads) << log.all();
        if (!c.reads) {
            EXPECT_TRUE(log.contains(std::string("'") + c.name + "'")) << log.all();
        }
    }
}

TEST(ZipArchive, EntryCapsGoByTheExtension) {
    struct Case {
        const char* name;
        int64_t cap;
    };
    const Case cases[] = {
        {"data/game.cfg", kMaxSettingsEntrySize},   {"x.INI", kMaxSettingsEntrySize},
        {"a/b.script", kMaxScriptEntrySize},        {"s.scene", kMaxScriptEntrySize},
        {"s.mscene", kMaxScriptEntrySize},          {"data/_localization_de.txt", kMaxTextEntrySize},
        {"v.srt", kMaxTextEntrySize},               {"p.png", kMaxWholeFileSize},
        {"v.ogv", kMaxWholeFileSize},               {"no_extension", kMaxWholeFileSize},
        {"dir.cfg/file", kMaxWholeFileSize},
    };
    for (const Case& c : cases) EXPECT_EQ(entrySizeCap(c.name), c.cap) << c.name;
    // The text cap admits a localization table of a million keys with lines
    // of 500 bytes.
    EXPECT_GE(kMaxTextEntrySize, int64_t{1000000} * 500);
}

}  // namespace
