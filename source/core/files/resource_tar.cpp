// Tar archives as GNU tar and Python's tarfile write them: old GNU, ustar
// and pax headers, GNU long names, base-256 numbers. The headers are read
// once into a tree of entries; file data is read from the shared archive
// stream, which each read seeks first.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <new>

#include "core/files/resource.h"
#include "core/files/resource_internal.h"
#include "platform/log.h"

namespace mengine {
namespace {

// Log category of every report in this file.
constexpr const char* kCategory = "Resource Tar";
// Tar headers and data are laid out in 512-byte blocks.
constexpr int64_t kBlock = 512;
// Upper bound on tree nodes, counting the root and the folders implied by paths.
constexpr size_t kMaxNodes = 1000000;
// Largest pax header data read, 1 MiB; bigger ones are skipped with a warning.
constexpr int64_t kMaxPaxHeaderSize = 1 << 20;

using SharedStream = std::shared_ptr<SDL_RWops>;

// One file or folder of the tree built by scan. Nodes refer to each other by index into the
// archive's node vector.
struct TarNode {
    std::string name;  // one path part
    bool isFolder = false;
    // Offset and size stay 0 for folders.
    int64_t offset = 0;  // of the data in the archive
    int64_t size = 0;
    int64_t modificationTime = 0;
    // Indices into the node vector, in the order the nodes were created.
    std::vector<uint32_t> children;  // oldest first
};

// Records that describe the header after them.
struct PendingHeader {
    // Set by a GNU 'L' record. It is reset by the next 'L' record and after each real entry.
    std::optional<std::string> longName;
    // Set when an 'L' record's data exceeds the name limit. The following entry is then skipped
    // unless a pax path names it.
    bool longNameTooLong = false;
    std::optional<std::string> paxPath;
    std::optional<int64_t> paxSize;
    std::optional<int64_t> paxTime;
};

// Octal text (leading spaces, ended by a space or NUL) or GNU base-256
// (first byte 0x80 for positive, 0xFF for negative numbers). False when the
// field is neither or the number does not fit in 63 bits.
bool parseNumber(const uint8_t* field, size_t length, int64_t& value) {
    value = 0;
    if (field[0] & 0x80) {
        if (field[0] & 0x40) {
            value = -1;  // negative: never a valid size or time here
            return true;
        }
        // Base-256 takes the six low bits of the first byte, then each later byte big-endian.
        // Example: a 12-byte field of 0x80, ten zero bytes and 0x01 gives 1.
        uint64_t number = field[0] & 0x3F;
        for (size_t i = 1; i < length; ++i) {
            // If any of the top 9 bits is set, shifting by 8 more would pass 63 bits.
            if (number >> 55) return false;
            number = number << 8 | field[i];
        }
        if (number > static_cast<uint64_t>(INT64_MAX)) return false;
        value = static_cast<int64_t>(number);
        return true;
    }
    // Example: a size field "00000001750" followed by NUL reads as 1000. An all-NUL or all-space
    // field gives 0.
    size_t i = 0;
    while (i < length && field[i] == ' ') ++i;
    uint64_t number = 0;
    for (; i < length && field[i] != ' ' && field[i] != 0; ++i) {
        if (field[i] < '0' || field[i] > '7') return false;
        // Checked before multiplying by 8, so the value stays under 2^63 and the cast below cannot
        // turn negative.
        if (number >> 60) return false;
        number = number * 8 + (field[i] - '0');
    }
    // Only spaces and NULs may follow the digits, so "12 3" fails.
    for (; i < length; ++i)
        if (field[i] != ' ' && field[i] != 0) return false;
    value = static_cast<int64_t>(number);
    return true;
}

// The checksum treats its own field as spaces; some old writers summed
// signed bytes, so either sum is accepted.
bool checksumMatches(const uint8_t* block) {
    // The stored value sits at bytes 148..155. Each sum counts those eight bytes as spaces, 256 in
    // all. A mismatch or an unreadable field means the block is not a header.
    int64_t stored;
    if (!parseNumber(block + 148, 8, stored)) return false;
    int64_t unsignedSum = 0, signedSum = 0;
    for (int i = 0; i < kBlock; ++i) {
        uint8_t byte = (i >= 148 && i < 156) ? ' ' : block[i];
        unsignedSum += byte;
        signedSum += static_cast<int8_t>(byte);
    }
    return stored == unsignedSum || stored == signedSum;
}

bool allZero(const uint8_t* block) {
    for (int i = 0; i < kBlock; ++i)
        if (block[i]) return false;
    return true;
}

// Text up to the first NUL, or the whole field when it has none, as with a 100-byte name that
// fills its field.
std::string fieldText(const uint8_t* field, size_t length) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(field, 0, length));
    return std::string(reinterpret_cast<const char*>(field), end ? static_cast<size_t>(end - field) : length);
}

// Pax records: "LENGTH key=value\n", LENGTH counting the whole record.
bool parsePaxRecords(const std::string& data, PendingHeader& pending) {
    // Example: "18 path=a/b/c.txt\n" has length 18, counting its own digits and newline, and
    // leaves the record "path=a/b/c.txt". Any malformed record fails the whole header. Keys other
    // than path, size and mtime are ignored, and a later record overrides an earlier one.
    size_t at = 0;
    while (at < data.size()) {
        size_t space = data.find(' ', at);
        // At most 18 digits, so the length cannot overflow uint64_t.
        if (space == std::string::npos || space == at || space - at > 18) return false;
        uint64_t length = 0;
        for (size_t i = at; i < space; ++i) {
            if (data[i] < '0' || data[i] > '9') return false;
            length = length * 10 + static_cast<uint64_t>(data[i] - '0');
        }
        // The length must leave something after the space, stay inside the data and end on the
        // newline.
        if (length <= space - at + 1 || length > data.size() - at || data[at + length - 1] != '\n') return false;
        std::string_view record(data.data() + space + 1, at + length - 1 - (space + 1));
        at += length;
        size_t equals = record.find('=');
        if (equals == std::string_view::npos) return false;
        std::string_view key = record.substr(0, equals), value = record.substr(equals + 1);
        if (key == "path") {
            pending.paxPath = std::string(value);
        } else if (key == "size" || key == "mtime") {
            // Whole seconds of a time; a size has no fraction.
            int64_t number = 0;
            size_t i = 0;
            bool negative = !value.empty() && value[0] == '-';
            if (negative) ++i;
            size_t digits = 0;
            // Digits stop at the first non-digit, so "mtime=12.75" keeps 12.
            for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i, ++digits) {
                // A slightly conservative bound that keeps number * 10 + 9 within int64_t.
                if (number > (INT64_MAX - 9) / 10) return false;
                number = number * 10 + (value[i] - '0');
            }
            if (digits == 0) return false;
            if (key == "size") {
                // A size must be all digits, with no sign.
                if (negative || i != value.size()) return false;
                pending.paxSize = number;
            } else {
                pending.paxTime = negative ? -number : number;
            }
        }
    }
    return true;
}

class MResourceFileTar final : public MResourceFile {
public:
    // Reads the window [offset, offset + size) of the archive stream, which is shared with the
    // archive and every other opened entry.
    MResourceFileTar(SharedStream stream, int64_t offset, int64_t size)
        : stream_(std::move(stream)), offset_(offset), size_(size) {}

    int seek(int origin, int64_t offset) override {
        int64_t target;
        if (!seekTarget(origin, offset, position_, size_, target)) return ResourceIoFailure;
        position_ = target;
        return ResourceOk;
    }

    int tell(int64_t& position) override {
        position = position_;
        return ResourceOk;
    }

    // Follows the same zero-fill and position rules as the memory file. The shared stream is
    // seeked before every read because other files move its position. A failed seek or a short
    // read zeroes the span and fails.
    int read(void* buffer, size_t count) override {
        if (count == 0) return ResourceOk;
        // The stream is null when the archive was never opened or its open failed.
        if (!stream_) return ResourceNotAvailable;
        FileSpan span;
        bool whole = spanForRead(position_, size_, buffer, count, span);
        if (span.count) {
            uint8_t* target = static_cast<uint8_t*>(buffer) + span.bufferOffset;
            if (SDL_RWseek(stream_.get(), offset_ + span.fileOffset, RW_SEEK_SET) < 0 ||
                readFully(stream_.get(), target, span.count) != span.count) {
                std::memset(target, 0, span.count);
                whole = false;
            }
        }
        // Saturating advance: the position never wraps past INT64_MAX.
        int64_t next;
        if (count > static_cast<size_t>(INT64_MAX) ||
            __builtin_add_overflow(position_, static_cast<int64_t>(count), &next))
            next = INT64_MAX;
        position_ = next;
        return whole ? ResourceOk : ResourceIoFailure;
    }

private:
    SharedStream stream_;
    int64_t offset_;
    int64_t size_;
    int64_t position_ = 0;
};

class MResourceArchiveTar final : public MResourceArchive {
public:
    // Node 0 is always the root folder, so find("") works even before open.
    MResourceArchiveTar() { nodes_.assign(1, TarNode{}); nodes_[0].isFolder = true; }

    // All earlier state is dropped first, so a failed reopen leaves an empty archive. Only regular
    // files are accepted. ResourceArchiveMissing means the file opened but scan found no tar data.
    // The log counts only top-level entries.
    int open(const std::string& fileSystemPath, int, const std::string&) override {
        stream_.reset();
        nodes_.assign(1, TarNode{});
        nodes_[0].isFolder = true;
        byPath_.clear();
        struct stat st;
        if (::stat(fileSystemPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ResourceCannotOpen;
        SDL_RWops* stream = SDL_RWFromFile(fileSystemPath.c_str(), "rb");
        if (!stream) return ResourceCannotOpen;
        // The stream closes once the archive and every opened entry have released it.
        stream_ = SharedStream(stream, SDL_RWclose);
        path_ = fileSystemPath;
        if (!scan()) {
            stream_.reset();
            return ResourceArchiveMissing;
        }
        size_t top = nodes_[0].children.size();
        report(LogInfo, kCategory, "added archive '%s' with %d %s", path_.c_str(), static_cast<int>(top),
               top == 1 ? "entry" : "entries");
        return ResourceOk;
    }

    // An unknown name or a file lists nothing and still returns true. A false from the callback
    // stops the walk and is returned.
    bool enumerate(const std::string& folder, const ResourceEnumerateCallback& callback) override {
        const TarNode* node = find(folder);
        if (!node || !node->isFolder) return true;
        // Newest first.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            const TarNode& child = nodes_[*it];
            if (!callback(child.name, child.isFolder)) return false;
        }
        return true;
    }

    bool stat(const std::string& name, ResourceFileInfo& info) override {
        const TarNode* node = find(name);
        if (!node) return false;
        info = ResourceFileInfo{};
        info.isDirectory = node->isFolder;
        info.inArchive = true;
        info.size = node->size;
        info.modificationTime = node->modificationTime;
        return true;
    }

    std::unique_ptr<MResourceFile> openFile(const std::string& name) override {
        const TarNode* node = find(name);
        if (!node || node->isFolder) return nullptr;
        // The file holds its own reference to the stream, so it stays usable if the archive is
        // reopened or destroyed.
        return std::make_unique<MResourceFileTar>(stream_, node->offset, node->size);
    }

    // out is empty on every failure. Both the whole-file limit and the cap for the name's kind are
    // checked before allocating, and an allocation failure is reported instead of thrown.
    bool readWhole(const std::string& name, std::vector<uint8_t>& out) override {
        out.clear();
        const TarNode* node = find(name);
        if (!node || node->isFolder || !stream_) return false;
        if (node->size > kMaxWholeFileSize) {
            report(LogError, kCategory, "entry '%s' in archive '%s' is too large to read whole", name.c_str(),
                   path_.c_str());
            return false;
        }
        if (node->size > entrySizeCap(name)) {
            report(LogError, kCategory, "larger than any file of its kind: entry '%s' in archive '%s'", name.c_str(),
                   path_.c_str());
            return false;
        }
        try {
            out.resize(static_cast<size_t>(node->size));
        } catch (const std::bad_alloc&) {
            report(LogError, kCategory, "out of memory: entry '%s' in archive '%s'", name.c_str(), path_.c_str());
            return false;
        }
        if (SDL_RWseek(stream_.get(), node->offset, RW_SEEK_SET) < 0 ||
            readFully(stream_.get(), out.data(), out.size()) != out.size()) {
            report(LogError, kCategory, "read error: entry '%s' in archive '%s'", name.c_str(), path_.c_str());
            out.clear();
            return false;
        }
        return true;
    }

    std::string sourcePath() const override { return path_; }

private:
    // The name is normalized before lookup, so any form normalizeGamePath accepts will match. A
    // name it rejects finds nothing.
    const TarNode* find(const std::string& name) const {
        std::string normalized;
        if (!normalizeGamePath(name, normalized)) return nullptr;
        if (normalized.empty()) return &nodes_[0];
        auto it = byPath_.find(normalized);
        return it == byPath_.end() ? nullptr : &nodes_[it->second];
    }

    // Reads every header. False when the file is not a tar archive at all;
    // damage after the first good header keeps the entries read so far.
    bool scan() {
        // Reads 512-byte blocks while a whole one fits; a trailing partial block is ignored.
        const int64_t fileSize = streamSize(stream_.get());
        if (fileSize < kBlock) return false;
        uint8_t block[kBlock];
        int64_t offset = 0;
        int zeroBlocks = 0;
        int headers = 0;
        PendingHeader pending;
        while (offset <= fileSize - kBlock) {
            if (SDL_RWseek(stream_.get(), offset, RW_SEEK_SET) < 0 ||
                readFully(stream_.get(), block, kBlock) != static_cast<size_t>(kBlock))
                break;
            // A single zero block is skipped; two in a row end the archive.
            if (allZero(block)) {
                if (++zeroBlocks == 2) break;
                offset += kBlock;
                continue;
            }
            if (!checksumMatches(block)) {
                // A bad first header means the file is not a tar archive. A bad later header keeps
                // what was read.
                if (headers == 0) return false;
                report(LogWarning, kCategory, "archive '%s' has a damaged header at offset %lld; the rest is ignored",
                       path_.c_str(), static_cast<long long>(offset));
                break;
            }
            zeroBlocks = 0;
            ++headers;
            int64_t size;
            // A negative base-256 size parses as -1 and stops the scan here.
            if (!parseNumber(block + 124, 12, size) || size < 0) {
                report(LogInfo, kCategory, "archive '%s' seems to be invalid, WARNING", path_.c_str());
                break;
            }
            const char type = static_cast<char>(block[156]);
            // 'K' and 'g' records are skipped over without reading their data. A pax size applies
            // only to the real entry, never to another describing record.
            const bool describesNext = type == 'L' || type == 'K' || type == 'x' || type == 'g';
            if (!describesNext && pending.paxSize) size = *pending.paxSize;
            const int64_t dataOffset = offset + kBlock;
            // Written as a subtraction so that dataOffset + size cannot overflow. The loop
            // condition keeps dataOffset at most fileSize.
            if (size > fileSize - dataOffset) {
                report(LogWarning, kCategory, "archive '%s' is truncated at offset %lld; the rest is ignored",
                       path_.c_str(), static_cast<long long>(offset));
                break;
            }
            if (type == 'L') {
                readLongName(dataOffset, size, pending);
            } else if (type == 'x') {
                readPaxHeader(dataOffset, size, pending);
            } else if (!describesNext) {
                if (!addEntry(block, type, dataOffset, size, pending)) break;
                // Pending data serves exactly one real entry, even one that is skipped, such as a
                // link or device.
                pending = PendingHeader{};
            }
            // The next header follows the data, rounded up to whole blocks.
            offset = dataOffset + (size + kBlock - 1) / kBlock * kBlock;
        }
        // True for any valid header, or for an archive made only of two zero blocks. A lone zero
        // block followed by the end returns false.
        return headers > 0 || zeroBlocks == 2;
    }

    bool readData(int64_t offset, int64_t size, std::string& out) {
        // Callers bound size first, so the allocation stays small.
        out.assign(static_cast<size_t>(size), '\0');
        return SDL_RWseek(stream_.get(), offset, RW_SEEK_SET) >= 0 &&
               readFully(stream_.get(), out.data(), out.size()) == out.size();
    }

    // Any earlier long name is discarded first, and the limit allows one extra byte for a trailing
    // NUL. On a failed read no long name is set, and the entry falls back to its own name field.
    void readLongName(int64_t offset, int64_t size, PendingHeader& pending) {
        pending.longName.reset();
        pending.longNameTooLong = false;
        std::string name;
        if (size > static_cast<int64_t>(kMaxEntryNameLength) + 1) {
            pending.longNameTooLong = true;
            return;
        }
        if (!readData(offset, size, name)) return;
        size_t end = name.find('\0');
        if (end != std::string::npos) name.resize(end);
        pending.longName = std::move(name);
    }

    void readPaxHeader(int64_t offset, int64_t size, PendingHeader& pending) {
        std::string data;
        if (size > kMaxPaxHeaderSize) {
            report(LogWarning, kCategory, "archive '%s' has an oversized pax header at offset %lld; it is ignored",
                   path_.c_str(), static_cast<long long>(offset - kBlock));
            return;
        }
        // Parsed into a copy so that a damaged header leaves the earlier pending values as they
        // were. In the reports, offset - kBlock is the header's own offset.
        PendingHeader parsed = pending;
        if (!readData(offset, size, data) || !parsePaxRecords(data, parsed)) {
            report(LogWarning, kCategory, "archive '%s' has a damaged pax header at offset %lld; it is ignored",
                   path_.c_str(), static_cast<long long>(offset - kBlock));
            return;
        }
        pending = std::move(parsed);
    }

    // Returns false when the archive holds more entries than are kept.
    bool addEntry(const uint8_t* block, char type, int64_t dataOffset, int64_t size, const PendingHeader& pending) {
        // Types '\0', '0' and '7' are files and '5' is a folder. Any other type is ignored and
        // scanning goes on.
        const bool isFile = type == '\0' || type == '0' || type == '7';
        const bool isFolder = type == '5';
        if (!isFile && !isFolder) return true;  // links, devices and the like

        std::string rawName;
        // Name priority: the pax path, then the too-long marker, then a GNU long name, then the
        // header's name field with a ustar prefix.
        if (pending.paxPath) {
            rawName = *pending.paxPath;
        } else if (pending.longNameTooLong) {
            report(LogWarning, kCategory, "archive '%s' has an entry name longer than %d bytes; it is skipped",
                   path_.c_str(), static_cast<int>(kMaxEntryNameLength));
            return true;
        } else if (pending.longName) {
            rawName = *pending.longName;
        } else {
            rawName = fieldText(block, 100);
            std::string prefix = fieldText(block + 345, 155);
            // Only the "ustar" magic followed by NUL marks a prefix field; with other magic, the
            // bytes from 345 onwards are not used here.
            if (std::memcmp(block + 257, "ustar\0", 6) == 0 && !prefix.empty()) rawName = prefix + "/" + rawName;
        }
        std::string name;
        // A pax path can exceed the limit or contain NUL; either way the entry is skipped.
        if (rawName.size() > kMaxEntryNameLength || rawName.find('\0') != std::string::npos) {
            report(LogWarning, kCategory, "archive '%s' has an entry with a bad name; it is skipped", path_.c_str());
            return true;
        }
        if (!normalizeGamePath(rawName, name)) {
            report(LogWarning, kCategory, "entry '%s' in archive '%s' points outside the game folder; it is skipped",
                   rawName.c_str(), path_.c_str());
            return true;
        }
        // For example, "./" normalizes to empty.
        if (name.empty()) return true;  // "./" itself
        std::vector<std::string_view> parts = splitPath(name);
        if (parts.size() > kMaxEntryNameDepth) {
            report(LogWarning, kCategory, "entry '%s' in archive '%s' is nested too deeply; it is skipped",
                   rawName.c_str(), path_.c_str());
            return true;
        }
        int64_t time = 0;
        // The time comes from the pax mtime, else from the header field, else it is 0.
        if (pending.paxTime) time = *pending.paxTime;
        else if (!parseNumber(block + 136, 12, time)) time = 0;

        // Walks the parts from the root, reusing nodes by full path and creating missing ones.
        // Parts before the last always end up as folders.
        uint32_t parent = 0;
        std::string pathSoFar;
        for (size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            if (i) pathSoFar += '/';
            pathSoFar += parts[i];
            uint32_t index;
            auto it = byPath_.find(pathSoFar);
            if (it != byPath_.end()) {
                index = it->second;
            } else {
                // Checked before each new node, so a deep path can stop partway with its upper
                // folders already added.
                if (nodes_.size() >= kMaxNodes) {
                    report(LogError, kCategory, "archive '%s' has more than %d entries; the rest are ignored",
                           path_.c_str(), static_cast<int>(kMaxNodes));
                    return false;
                }
                index = static_cast<uint32_t>(nodes_.size());
                TarNode node;
                node.name = std::string(parts[i]);
                // Implied folders take the time of the entry that first implied them.
                node.isFolder = !last || isFolder;
                node.modificationTime = time;
                nodes_.push_back(std::move(node));
                nodes_[parent].children.push_back(index);
                byPath_.emplace(pathSoFar, index);
            }
            TarNode& node = nodes_[index];
            if (!last) {
                // A file at a path later used as a parent turns into a folder and loses its data:
                // "a" as a file, then "a/b", makes "a" a folder.
                if (!node.isFolder) {
                    node.isFolder = true;
                    node.offset = node.size = 0;
                }
                parent = index;
            } else if (isFolder) {
                node.isFolder = true;
                node.offset = node.size = 0;
                node.modificationTime = time;
            } else if (!node.isFolder || node.children.empty()) {
                // A later copy of a file replaces the earlier one, as when
                // tar extracts it.
                node.isFolder = false;
                // A file entry for a folder that already has children is ignored, while an empty
                // folder becomes the file.
                node.offset = dataOffset;
                node.size = size;
                node.modificationTime = time;
            }
        }
        return true;
    }

    std::string path_;
    SharedStream stream_;
    std::vector<TarNode> nodes_;  // node 0 is the root folder
    // Maps each normalized full path to its node index; the root is not in it.
    std::unordered_map<std::string, uint32_t> byPath_;
};

}  // namespace

std::unique_ptr<MResourceArchive> makeTarArchive() { return std::make_unique<MResourceArchiveTar>(); }

}  // namespace mengine
