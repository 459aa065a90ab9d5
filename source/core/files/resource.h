// Every file of the game is read through one chain: mounted archives, newest
// first, then the plain game folder.
//
// A game path ("data/ch1/park/_park.scene") is relative to the game folder
// and uses '/'; '\' is read as '/'. A file-system path (patches, the
// per-user folder) is native and absolute and only used to mount archives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mengine {

enum ResourceError : int {
    ResourceOk = 0,
    ResourceNotAvailable = 1000,
    ResourceIoFailure = 1002,
    ResourceCannotOpen = 1003,
    ResourceArchiveMissing = 1004,
};

struct ResourceFileInfo {
    bool isDirectory = false;
    bool inArchive = false;
    int64_t modificationTime = 0;  // seconds since 1970
    int64_t size = 0;
};

// An open file.
class MResourceFile {
public:
    virtual ~MResourceFile() = default;
    // origin 0 from the start, 1 from the current position, 2 from the end.
    virtual int seek(int origin, int64_t offset) = 0;
    virtual int tell(int64_t& position) = 0;
    // ResourceOk only when all count bytes were delivered.
    virtual int read(void* buffer, size_t count) = 0;
};

// Returns false to stop the walk.
using ResourceEnumerateCallback =
    std::function<bool(const std::string& name, bool isDirectory)>;

class MResourceArchive {
public:
    virtual ~MResourceArchive() = default;
    virtual int open(const std::string& fileSystemPath, int flags,
                     const std::string& password) = 0;
    virtual bool enumerate(const std::string& folder,
                           const ResourceEnumerateCallback& callback) = 0;
    virtual bool stat(const std::string& name, ResourceFileInfo& info) = 0;
    virtual std::unique_ptr<MResourceFile> openFile(const std::string& name) = 0;
    virtual bool readWhole(const std::string& name, std::vector<uint8_t>& out) = 0;
    // The file-system path this archive was opened from (empty for the
    // plain folder).
    virtual std::string sourcePath() const { return {}; }
};

// Turns a game path into the name archives are searched with: '\' becomes
// '/', one leading '/', '\' or ':' is dropped, "." parts and empty parts are
// skipped. Returns false for a path that climbs out of the game folder with
// "..".
bool normalizeGamePath(const std::string& gamePath, std::string& out);

// The archive chain of one process. Mounted archives stay across engine
// restarts.
class ResourceChain {
public:
    ResourceChain();
    ~ResourceChain();
    ResourceChain(const ResourceChain&) = delete;
    ResourceChain& operator=(const ResourceChain&) = delete;

    // The game folder that plain game paths are resolved against.
    void setGameFolder(const std::string& fileSystemFolder);
    const std::string& gameFolder() const;

    // Tries zip, then tar. On success the archive takes precedence over
    // everything mounted before. Returns ResourceOk or ResourceArchiveMissing.
    int mount(const std::string& fileSystemPath, bool quiet,
              const std::string& password);
    // Puts an archive made by the caller (tests, in-memory data) in front.
    void mountArchive(std::unique_ptr<MResourceArchive> archive);
    void unmountAll();
    size_t mountedCount() const;
    // File-system paths of the mounted archives, newest first.
    std::vector<std::string> mountedPaths() const;
    bool isMounted(const std::string& fileSystemPath) const;

    bool stat(const std::string& gamePath, ResourceFileInfo& info);
    bool exists(const std::string& gamePath);
    std::unique_ptr<MResourceFile> open(const std::string& gamePath);
    // The whole file.
    bool readBytes(const std::string& gamePath, std::vector<uint8_t>& out);
    // The whole file as UTF-8 text: a UTF-8 byte-order mark is dropped,
    // UTF-16 (either order, with its mark) is converted with a warning.
    bool readText(const std::string& gamePath, std::string& out);
    // Names directly inside a game folder, merged over the chain, each once.
    bool enumerate(const std::string& gameFolderPath,
                   const ResourceEnumerateCallback& callback);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide chain.
ResourceChain& resources();

// Decodes a whole text file read as bytes (the rules of readText); path is
// only used in the warning.
std::string decodeTextFile(const std::vector<uint8_t>& bytes, const std::string& path);

// Names of the plain files in a file-system folder (no sub-folders, nothing
// starting with '.').
std::vector<std::string> listFolder(const std::string& fileSystemFolder);

// Archive kinds, for tests and tools.
std::unique_ptr<MResourceArchive> makeZipArchive();
std::unique_ptr<MResourceArchive> makeTarArchive();
std::unique_ptr<MResourceArchive> makeFolderArchive(const std::string& fileSystemFolder);
// An archive of in-memory files (name -> bytes), for tests.
std::unique_ptr<MResourceArchive> makeMemoryArchive(
    std::vector<std::pair<std::string, std::string>> files);

// Archive passwords: settings whose defaults the engine chose. The
// environment variables MENGINE_DATA_PAK_PASSWORD and
// MENGINE_BUILD_PAK_PASSWORD replace them.
std::string dataPakPassword();
std::string buildPakPassword();

}  // namespace mengine
