// Helpers for the archive tests: sample game trees, archives made by outside
// tools, damaged copies, and reading everything an archive holds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/files/resource.h"

namespace resource_test {

using FileMap = std::map<std::string, std::string>;

// Deterministic bytes: text-like when compressible, noise otherwise.
std::string sampleBytes(size_t size, uint32_t seed, bool compressible);

// A small game tree: mixed-case names, a sub-folder, an empty file, a file
// large enough to need several inflate rounds, and a path over 259 chars.
FileMap sampleGame();
// The long path in sampleGame().
std::string longSamplePath();

void writeTree(const std::string& root, const FileMap& files);

// Runs a shell line (made by the test) in a folder; adds a failure with the
// output when it does not exit 0.
bool runIn(const std::string& folder, const std::string& commandLine);

// Runs a Python script with arguments; false (with a failure) when it fails.
bool runPython(const std::string& script, const std::vector<std::string>& args);

// Expects the archive to hold exactly these bytes under these names.
void expectHolds(mengine::MResourceArchive& archive, const FileMap& files);

// Every file name below a folder, walking enumerate.
std::vector<std::string> walkFiles(mengine::MResourceArchive& archive, const std::string& folder = "");

// Truncated and byte-flipped copies of a file's bytes, deterministic.
std::vector<std::string> damagedCopies(const std::string& bytes);

// Opens an archive kind on bytes written to a file and reads all it lists
// and all the given names through readWhole and openFile. Must never crash.
// Returns how many files were read successfully.
int exercise(mengine::MResourceArchive& archive, const std::vector<std::string>& names);

}  // namespace resource_test
