// Mounts arbitrary bytes as a zip archive and reads every entry it lists.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/resource.h"
#include "platform/log.h"

namespace {

// Creates one temporary file per process, since a function-local static is set up only once, and
// turns off log mirroring to stderr at the same time. Every input is written over that same file.
std::string scratchFile() {
    static std::string path = [] {
        std::string pattern = "/tmp/fuzz-zip-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd >= 0) close(fd);
        // std::atexit takes a plain function, so the lambda cannot capture. The path is kept in a
        // static the lambda can reach.
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] { std::remove(removeAtExit.c_str()); });
        mengine::LogSettings settings;
        settings.mirrorToStderr = false;
        mengine::logConfigure(settings);
        return pattern;
    }();
    return path;
}

void readEverything(mengine::MResourceArchive& archive, const std::string& folder, int depth) {
    // The depth cap bounds recursion when folder listings nest deeply.
    if (depth > 300) return;
    std::vector<std::pair<std::string, bool>> names;
    // Names are gathered before any entry is read, so no archive call runs inside enumerate. The
    // callback returns false once 10000 names are held.
    archive.enumerate(folder, [&](const std::string& name, bool isDirectory) {
        // Full paths are built for the recursive calls: folder "a" and name "b" give "a/b".
        names.emplace_back(folder.empty() ? name : folder + "/" + name, isDirectory);
        return names.size() < 10000;
    });
    for (const auto& [name, isDirectory] : names) {
        mengine::ResourceFileInfo info;
        archive.stat(name, info);
        if (isDirectory) {
            readEverything(archive, name, depth + 1);
            continue;
        }
        std::vector<uint8_t> bytes;
        archive.readWhole(name, bytes);
        if (auto file = archive.openFile(name)) {
            uint8_t buffer[32];
            file->read(buffer, sizeof buffer);
            // A second read after a seek exercises reading from a moved position.
            file->seek(2, -4);
            file->read(buffer, sizeof buffer);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    auto archive = mengine::makeZipArchive();
    // Encrypted entries are tried with a fixed password.
    if (archive->open(path, 0, "pw") == mengine::ResourceOk) readEverything(*archive, "", 0);
    // The log state is reset so each input starts from the same configuration.
    mengine::logReset();
    return 0;
}
