/*
 * Builds the shared inputs and checks for the archive tests. It makes deterministic sample bytes
 * and a sample game tree to write to disk. It runs shell lines and Python scripts, turning a
 * non-zero exit into a test failure. It compares an opened MResourceArchive with a FileMap.
 * walkFiles lists an archive recursively, exercise reads everything listed plus names from the
 * caller, and damagedCopies makes the broken inputs that tests open before calling exercise.
 */
#include "core/files/test_resource_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.h"

namespace resource_test {

using testing_support::runCommand;
using testing_support::shellQuote;

// Each step advances a 32-bit linear congruential state, and its top byte either picks one of six
// words or becomes the byte itself, so a given seed and size always give the same output.
std::string sampleBytes(size_t size, uint32_t seed, bool compressible) {
    std::string out;
    out.reserve(size);
    uint32_t state = seed * 2654435761u + 1;
    static const char* words[] = {"scene ", "element ", "task ", "inventory ", "hint\n", "= 12.5\n"};
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        if (compressible) out += words[(state >> 24) % 6];
        else out += static_cast<char>(state >> 24);
    }
    // Words overshoot: for size 10, "scene " then "element " reach 14 characters and this cuts
    // back to 10, mid-word. Noise adds one byte per step and lands exactly.
    out.resize(size);
    return out;
}

// 5 + 100 + 1 + 100 + 1 + 90 + 4 = 301 characters, past the 256-character ustar name limit.
std::string longSamplePath() {
    return "data/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(90, 'c') + ".txt";
}

FileMap sampleGame() {
    FileMap files;
    files["data/game.cfg"] = "BuildScreenW=800\nBuildScreenH=600\n";
    files["data/Scenes/Park/_Park.scene"] = "element bench\n";
    files["data/sub/deep/note.txt"] = "deep\n";
    files["data/empty.txt"] = "";
    files["data/big.txt"] = sampleBytes(300000, 1, true);
    files["data/noise.bin"] = sampleBytes(70000, 2, false);
    files[longSamplePath()] = "long\n";
    return files;
}

void writeTree(const std::string& root, const FileMap& files) {
    for (const auto& [name, content] : files) testing_support::writeFile(root + "/" + name, content);
}

bool runIn(const std::string& folder, const std::string& commandLine) {
    // The && keeps the command from running in the wrong folder when cd fails.
    auto result = runCommand("cd " + shellQuote(folder) + " && " + commandLine);
    if (result.exitCode != 0) {
        // ADD_FAILURE does not stop the test, so callers wrap the false return in ASSERT_TRUE to
        // stop there.
        ADD_FAILURE() << commandLine << " failed (" << result.exitCode << "):\n" << result.output;
        return false;
    }
    return true;
}

bool runPython(const std::string& script, const std::vector<std::string>& args) {
    testing_support::TempDir scratch;
    std::string path = scratch / "script.py";
    testing_support::writeFile(path, script);
    std::string line = "python3 " + shellQuote(path);
    for (const auto& arg : args) line += " " + shellQuote(arg);
    auto result = runCommand(line);
    if (result.exitCode != 0) {
        ADD_FAILURE() << "python failed (" << result.exitCode << "):\n" << result.output;
        return false;
    }
    return true;
}

void expectHolds(mengine::MResourceArchive& archive, const FileMap& files) {
    for (const auto& [name, content] : files) {
        std::vector<uint8_t> bytes;
        // ASSERT_TRUE in a void helper returns only from this helper, so the first unreadable name
        // ends the check. Entries not in files are never looked for.
        ASSERT_TRUE(archive.readWhole(name, bytes)) << name;
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content) << name << ": content differs";
        mengine::ResourceFileInfo info;
        ASSERT_TRUE(archive.stat(name, info)) << name;
        EXPECT_FALSE(info.isDirectory) << name;
        EXPECT_TRUE(info.inArchive) << name;
        EXPECT_EQ(info.size, static_cast<int64_t>(content.size())) << name;
    }
}

std::vector<std::string> walkFiles(mengine::MResourceArchive& archive, const std::string& folder) {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    archive.enumerate(folder, [&](const std::string& name, bool isDirectory) {
        std::string full = folder.empty() ? name : folder + "/" + name;
        (isDirectory ? folders : files).push_back(full);
        return true;
    });
    for (const auto& sub : folders) {
        // Stops descending once a folder path passes 8192 characters, so a listing that keeps
        // reporting deeper folders cannot recurse without end.
        if (sub.size() > 8192) continue;
        auto inner = walkFiles(archive, sub);
        files.insert(files.end(), inner.begin(), inner.end());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> damagedCopies(const std::string& bytes) {
    std::vector<std::string> copies;
    // A cut at or past the size is dropped: for a 700-byte file, size - 1024 wraps around as
    // size_t and 1024 is too large, so both are skipped.
    const size_t size = bytes.size();
    // Cuts near both ends and through the middle.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{21}, size_t{511}, size_t{512}, size_t{1024}, size / 3, size / 2,
                       size - 1024, size - 600, size - 100, size - 22, size - 1})
        if (cut < size) copies.push_back(bytes.substr(0, cut));
    // Single flipped bytes spread over the file, and the last 300 bytes
    // (where zip keeps its directory) flipped one by one in steps.
    uint32_t state = 7;
    for (int i = 0; i < 40; ++i) {
        state = state * 1664525u + 1013904223u;
        std::string copy = bytes;
        // The mask is 1 to 255, never 0, so the chosen byte always changes.
        copy[state % size] ^= static_cast<char>(1 + (state >> 24) % 255);
        copies.push_back(std::move(copy));
    }
    // Steps of 7 touch bytes 1, 8, ..., 295 from the end, giving 43 copies when the file has at
    // least 300 bytes.
    for (size_t back = 1; back <= std::min<size_t>(size, 300); back += 7) {
        std::string copy = bytes;
        copy[size - back] ^= 0x5A;
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Given names may repeat listed ones and are read again. Results of stat, openFile reads and seek
// are ignored; only readWhole successes are counted.
int exercise(mengine::MResourceArchive& archive, const std::vector<std::string>& names) {
    std::vector<std::string> all = walkFiles(archive);
    all.insert(all.end(), names.begin(), names.end());
    int ok = 0;
    for (const auto& name : all) {
        std::vector<uint8_t> bytes;
        if (archive.readWhole(name, bytes)) ++ok;
        mengine::ResourceFileInfo info;
        archive.stat(name, info);
        if (auto file = archive.openFile(name)) {
            char buffer[64];
            file->read(buffer, sizeof buffer);
            file->seek(2, -10);
            file->read(buffer, sizeof buffer);
        }
    }
    return ok;
}

}  // namespace resource_test
