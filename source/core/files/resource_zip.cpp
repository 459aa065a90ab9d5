// Zip archives. minizip walks the central directory and checks each local
// header; the entry data is then read straight from the archive stream,
// decrypted (traditional PKWARE scheme, which Debian's minizip lacks) and
// inflated here, so that every size is checked against the archive before
// anything is allocated and every entry's checksum is verified.
#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>
#include <new>

#include "core/files/resource.h"
#include "core/files/resource_internal.h"
#include "core/files/zip_crypto.h"
#include "platform/log.h"

namespace mengine {
namespace {

// Serves files from a zip archive as a resource archive. open walks the central directory once
// through minizip, over SDL stream callbacks, and builds an entry list, a case-insensitive name
// index and a set of implied folders. enumerate and stat answer from those tables alone. readWhole
// and openFile find the entry and let minizip check its local header. They then read the raw bytes
// from the shared stream, decrypt and inflate them, and check size and checksum. The stream, the
// minizip handle and the tables live together from open until close or destruction, and each read
// seeks the shared stream itself before using it.
constexpr const char* kCategory = "Resource Zip";
// Walking stops after this many records; the rest are reported and ignored.
constexpr size_t kMaxEntries = 1000000;
// Passwords are cut to this many bytes on open.
constexpr size_t kMaxPasswordLength = 256;
// A 32-bit size field holding this value means the real size is in the zip64 extra field.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
// Deflate cannot expand data by more than about 1032 to 1.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Added to the ratio bound so tiny compressed entries are not rejected: a 10-byte payload may
// claim up to 10 * 1032 + 1024 = 11344 bytes.
constexpr uint64_t kDeflateSlack = 1024;

// minizip stream callbacks over an SDL stream that the archive owns: close
// leaves the stream open.
voidpf ZCALLBACK streamOpen(voidpf opaque, const void*, int) { return opaque; }

// Returns the count readFully reports, which minizip compares with the size it asked for.
uLong ZCALLBACK streamRead(voidpf, voidpf stream, void* buffer, uLong size) {
    return static_cast<uLong>(readFully(static_cast<SDL_RWops*>(stream), buffer, size));
}

// The archive is read-only: every write reports zero bytes.
uLong ZCALLBACK streamWrite(voidpf, voidpf, const void*, uLong) { return 0; }

// SDL reports failure as a negative position; it is passed on as the largest unsigned value
// instead of a cast negative number.
ZPOS64_T ZCALLBACK streamTell(voidpf, voidpf stream) {
    Sint64 at = SDL_RWtell(static_cast<SDL_RWops*>(stream));
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

// Maps minizip's seek origins to SDL's and returns 0 on success, -1 on failure or an unknown
// origin.
long ZCALLBACK streamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: whence = RW_SEEK_SET; break;
        case ZLIB_FILEFUNC_SEEK_CUR: whence = RW_SEEK_CUR; break;
        case ZLIB_FILEFUNC_SEEK_END: whence = RW_SEEK_END; break;
        default: return -1;
    }
    // minizip passes backward relative moves as wrapped-around unsigned values.
    Sint64 signedOffset = static_cast<Sint64>(offset);
    // An absolute offset above INT64_MAX turns negative in the cast and is refused rather than
    // passed to SDL.
    if (whence == RW_SEEK_SET && signedOffset < 0) return -1;
    return SDL_RWseek(static_cast<SDL_RWops*>(stream), signedOffset, whence) < 0 ? -1 : 0;
}

// Closing does nothing here because close() frees the stream itself.
int ZCALLBACK streamClose(voidpf, voidpf) { return 0; }
int ZCALLBACK streamError(voidpf, voidpf) { return 0; }

// Assembles a little-endian unsigned value of the given byte count, starting from the last byte:
// bytes 0x34 0x12 with a count of 2 give 0x1234.
uint64_t readLittle(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

// One usable central directory record, its sizes already corrected from zip64 fields; position
// lets minizip jump back to its local header.
struct ZipEntry {
    std::string name;       // normalized game path
    std::string lowerName;  // for case-insensitive lookup
    bool isDirectory = false;
    // Raw general-purpose flags as readEntry tests them: bit 0 encrypted, bit 3 data descriptor,
    // bit 6 strong encryption.
    uint32_t flags = 0;
    uint32_t method = 0;
    // DOS time in the low 16 bits and date in the high 16; readEntry takes its second byte as the
    // encryption check byte when bit 3 is set.
    uint32_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    tm_unz date{};
    unz64_file_pos position{};
};

// Owns the SDL stream and the minizip handle and releases both in close(), which open also calls
// first so a reopened object starts empty.
class MResourceArchiveZip final : public MResourceArchive {
public:
    ~MResourceArchiveZip() override { close(); }

    // Returns ResourceArchiveMissing for a path that is not a regular file, cannot be opened or
    // sized, or that minizip cannot parse. After that, bad entries only shrink the listing, and
    // the result is ResourceOk even with no usable entries.
    int open(const std::string& fileSystemPath, int, const std::string& password) override {
        close();
        struct stat st;
        if (::stat(fileSystemPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ResourceArchiveMissing;
        stream_ = SDL_RWFromFile(fileSystemPath.c_str(), "rb");
        if (!stream_) return ResourceArchiveMissing;
        // Kept so readEntry can bound each entry's data by the end of the archive.
        fileSize_ = streamSize(stream_);
        if (fileSize_ < 0) {
            close();
            return ResourceArchiveMissing;
        }
        zlib_filefunc64_def functions{};
        functions.zopen64_file = streamOpen;
        functions.zread_file = streamRead;
        functions.zwrite_file = streamWrite;
        functions.ztell64_file = streamTell;
        functions.zseek64_file = streamSeek;
        functions.zclose_file = streamClose;
        functions.zerror_file = streamError;
        // The callbacks reach the stream through opaque, so streamOpen ignores the path minizip
        // passes and hands back this stream.
        functions.opaque = stream_;
        zip_ = unzOpen2_64(fileSystemPath.c_str(), &functions);
        if (!zip_) {
            close();
            return ResourceArchiveMissing;
        }
        path_ = fileSystemPath;
        password_ = password.substr(0, kMaxPasswordLength);
        size_t walked = walkDirectory();
        report(LogInfo, kCategory, "added archive '%s' with %d %s", path_.c_str(), static_cast<int>(walked),
               walked == 1 ? "entry" : "entries");
        return ResourceOk;
    }

    bool enumerate(const std::string& folder, const ResourceEnumerateCallback& callback) override {
        std::string normalized;
        // A folder name that does not normalize lists nothing but still reports a completed walk.
        if (!normalizeGamePath(folder, normalized)) return true;
        // An empty normalized folder is the archive root, so every entry matches the empty prefix.
        std::string prefix = normalized.empty() ? std::string() : lowerAscii(normalized) + "/";
        std::unordered_set<std::string> seen;
        for (const ZipEntry& entry : entries_) {
            // An entry no longer than the prefix is the folder itself and is skipped. Matching
            // uses the lowercase name, but rest is cut from the stored name, so children keep
            // their stored case.
            if (entry.lowerName.size() <= prefix.size() ||
                entry.lowerName.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::string rest = entry.name.substr(prefix.size());
            size_t slash = rest.find('/');
            bool isDirectory = entry.isDirectory;
            if (slash != std::string::npos) {
                // A deeper entry shows its folder, also when the archive has
                // no entry of its own for it.
                rest.resize(slash);
                isDirectory = true;
            }
            // Each lowercase spelling is reported once, with the case of the first entry seen.
            // Example: prefix "data/" with entries "data/a/x.png" and "data/A/y.png" gives one
            // callback, "a" as a folder.
            if (!seen.insert(lowerAscii(rest)).second) continue;
            // A false from the callback stops the listing and is passed back.
            if (!callback(rest, isDirectory)) return false;
        }
        return true;
    }

    bool stat(const std::string& name, ResourceFileInfo& info) override {
        std::string lower;
        if (!lookupKey(name, lower)) return false;
        // Reset first so fields not set below read as zero.
        info = ResourceFileInfo{};
        info.inArchive = true;
        if (auto it = byName_.find(lower); it != byName_.end()) {
            const ZipEntry& entry = entries_[it->second];
            info.isDirectory = entry.isDirectory;
            // Sizes above INT64_MAX are clamped so the signed field stays positive; folders report
            // 0.
            info.size = entry.isDirectory ? 0 : static_cast<int64_t>(std::min<uint64_t>(entry.uncompressedSize, INT64_MAX));
            info.modificationTime = localTime(entry.date);
            return true;
        }
        // A name without its own entry is still a folder when some entry lies beneath it, and the
        // empty name is the archive root.
        if (lower.empty() || folders_.count(lower)) {
            info.isDirectory = true;
            return true;
        }
        return false;
    }

    std::unique_ptr<MResourceFile> openFile(const std::string& name) override {
        std::vector<uint8_t> bytes;
        // The whole entry is read and verified before a memory-backed file is made, so a damaged
        // entry never opens.
        if (!readWhole(name, bytes)) return nullptr;
        return makeMemoryFile(std::move(bytes));
    }

    bool readWhole(const std::string& name, std::vector<uint8_t>& out) override {
        out.clear();
        std::string lower;
        if (!lookupKey(name, lower)) return false;
        auto it = byName_.find(lower);
        // Folders and unknown names fail here without going through fail().
        if (it == byName_.end() || entries_[it->second].isDirectory) return false;
        const ZipEntry& entry = entries_[it->second];
        bool ok = false;
        try {
            ok = readEntry(entry, out);
        } catch (const std::bad_alloc&) {
            // Sizes are capped, but memory may still be short: a report, not
            // the end of the process.
            std::vector<uint8_t>().swap(out);
            ok = fail("out of memory", entry);
        }
        // On any failure the caller gets an empty vector, never partial data.
        if (!ok) out.clear();
        return ok;
    }

    std::string sourcePath() const override { return path_; }

private:
    // Keys are the normalized path lowered with ASCII rules, the same form addEntry stores as
    // lowerName.
    static bool lookupKey(const std::string& name, std::string& lower) {
        std::string normalized;
        if (!normalizeGamePath(name, normalized)) return false;
        lower = lowerAscii(normalized);
        return true;
    }

    // Converts the entry's broken-down date, which carries the full year, to a time_t in the local
    // zone; a mktime failure gives 0.
    static int64_t localTime(const tm_unz& date) {
        struct tm t {};
        t.tm_sec = static_cast<int>(date.tm_sec);
        t.tm_min = static_cast<int>(date.tm_min);
        t.tm_hour = static_cast<int>(date.tm_hour);
        t.tm_mday = static_cast<int>(date.tm_mday);
        t.tm_mon = static_cast<int>(date.tm_mon);
        t.tm_year = static_cast<int>(date.tm_year) - 1900;
        t.tm_isdst = -1;  // the C runtime decides about daylight saving
        time_t value = mktime(&t);
        return value == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(value);
    }

    // The minizip handle is closed before the stream because its callbacks use the stream; since
    // streamClose does nothing, the stream is freed here.
    void close() {
        if (zip_) unzClose(zip_);
        zip_ = nullptr;
        if (stream_) SDL_RWclose(stream_);
        stream_ = nullptr;
        entries_.clear();
        byName_.clear();
        folders_.clear();
    }

    // Lists every entry of the central directory. A damaged directory keeps
    // the entries read before the damage. Returns the number of records.
    size_t walkDirectory() {
        unz_global_info64 global{};
        if (unzGetGlobalInfo64(zip_, &global) != UNZ_OK || global.number_entry == 0) return 0;
        // Zip name and extra-field lengths are 16-bit, so 65535 bytes always fit; the name buffer
        // has one byte more.
        std::vector<char> nameBuffer(65536 + 1);
        std::vector<uint8_t> extra(65536);
        size_t walked = 0;
        int status = unzGoToFirstFile(zip_);
        while (status == UNZ_OK) {
            // Checked before each record is read, so at most kMaxEntries records are taken.
            if (walked >= kMaxEntries) {
                report(LogError, kCategory, "archive '%s' has more than %d entries; the rest are ignored",
                       path_.c_str(), static_cast<int>(kMaxEntries));
                return walked;
            }
            unz_file_info64 info{};
            unz64_file_pos position{};
            // A record whose info or position cannot be read counts as damage and ends the walk,
            // keeping what was already added.
            if (unzGetCurrentFileInfo64(zip_, &info, nameBuffer.data(), nameBuffer.size() - 1, extra.data(),
                                        extra.size(), nullptr, 0) != UNZ_OK ||
                unzGetFilePos64(zip_, &position) != UNZ_OK) {
                status = UNZ_BADZIPFILE;
                break;
            }
            // walked counts records read, including ones addEntry then skips, so the logged number
            // can exceed the entries listed.
            ++walked;
            // Lengths are clamped to the buffers in case the record claims more than was copied.
            size_t nameLength = std::min<size_t>(info.size_filename, nameBuffer.size() - 1);
            size_t extraLength = std::min<size_t>(info.size_file_extra, extra.size());
            addEntry(std::string(nameBuffer.data(), nameLength), info, position, extra.data(), extraLength);
            status = unzGoToNextFile(zip_);
        }
        // Any status but the normal end of list means the walk stopped early.
        if (status != UNZ_END_OF_LIST_OF_FILE)
            report(LogWarning, kCategory, "archive '%s' has a damaged directory after %d entries", path_.c_str(),
                   static_cast<int>(walked));
        return walked;
    }

    void addEntry(const std::string& rawName, const unz_file_info64& info, const unz64_file_pos& position,
                  const uint8_t* extra, size_t extraLength) {
        // The name comes from a length-counted buffer, so it can hold an embedded NUL that would
        // cut it short in C-string uses; such names, and ones over kMaxEntryNameLength, are
        // skipped with a warning.
        if (rawName.find('\0') != std::string::npos || rawName.size() > kMaxEntryNameLength) {
            report(LogWarning, kCategory, "archive '%s' has an entry with a bad name; it is skipped", path_.c_str());
            return;
        }
        ZipEntry entry;
        if (!normalizeGamePath(rawName, entry.name)) {
            report(LogWarning, kCategory, "entry '%s' in archive '%s' points outside the game folder; it is skipped",
                   rawName.c_str(), path_.c_str());
            return;
        }
        // A name that normalizes to an empty path is dropped without a warning.
        if (entry.name.empty()) return;
        if (splitPath(entry.name).size() > kMaxEntryNameDepth) {
            report(LogWarning, kCategory, "entry '%s' in archive '%s' is nested too deeply; it is skipped",
                   rawName.c_str(), path_.c_str());
            return;
        }
        entry.lowerName = lowerAscii(entry.name);
        // Folder status is taken from the raw name, before normalization, by its trailing slash or
        // backslash.
        entry.isDirectory = rawName.back() == '/' || rawName.back() == '\\';
        entry.flags = static_cast<uint32_t>(info.flag);
        entry.method = static_cast<uint32_t>(info.compression_method);
        entry.dosDate = static_cast<uint32_t>(info.dosDate);
        entry.crc = static_cast<uint32_t>(info.crc);
        entry.compressedSize = info.compressed_size;
        entry.uncompressedSize = info.uncompressed_size;
        entry.date = info.tmu_date;
        entry.position = position;
        // Entries whose saturated sizes cannot be resolved are skipped, since their real sizes are
        // unknown.
        if (!applyZip64Sizes(entry, extra, extraLength)) {
            report(LogWarning, kCategory, "entry '%s' in archive '%s' has unreadable zip64 sizes; it is skipped",
                   rawName.c_str(), path_.c_str());
            return;
        }
        size_t index = entries_.size();
        entries_.push_back(std::move(entry));
        const ZipEntry& added = entries_.back();
        // Every entry stays in entries_ and shows in enumerate, but lookups by name resolve to the
        // first of equal lowercase names.
        byName_.emplace(added.lowerName, index);  // the first of equal names wins
        // Each ancestor folder is recorded: "a/b/c.png" adds "a" and "a/b", so stat finds folders
        // that have no entry of their own.
        for (size_t slash = added.lowerName.find('/'); slash != std::string::npos;
             slash = added.lowerName.find('/', slash + 1))
            folders_.insert(added.lowerName.substr(0, slash));
    }

    // Sizes of 0xFFFFFFFF stand for 64-bit values in the zip64 extra field
    // (id 1), which Debian's minizip does not read on 64-bit systems.
    static bool applyZip64Sizes(ZipEntry& entry, const uint8_t* extra, size_t length) {
        // Only saturated fields appear in the zip64 block, uncompressed size first, then
        // compressed; fields after those are not read.
        bool needUncompressed = entry.uncompressedSize == kMax32;
        bool needCompressed = entry.compressedSize == kMax32;
        if (!needUncompressed && !needCompressed) return true;
        size_t at = 0;
        // Walks the extra blocks, each a 2-byte id and a 2-byte size followed by its data, and
        // fails on a block running past the end. Example: id 1 with size 16 and both sizes
        // saturated reads the uncompressed size from data bytes 0 to 7 and the compressed size
        // from bytes 8 to 15.
        while (at + 4 <= length) {
            uint32_t id = static_cast<uint32_t>(readLittle(extra + at, 2));
            size_t size = static_cast<size_t>(readLittle(extra + at + 2, 2));
            const uint8_t* data = extra + at + 4;
            if (at + 4 + size > length) return false;
            if (id == 1) {
                size_t field = 0;
                if (needUncompressed) {
                    if (field + 8 > size) return false;
                    entry.uncompressedSize = readLittle(data + field, 8);
                    field += 8;
                }
                if (needCompressed) {
                    if (field + 8 > size) return false;
                    entry.compressedSize = readLittle(data + field, 8);
                }
                return true;
            }
            at += 4 + size;
        }
        // Saturated sizes with no zip64 block leave the entry unusable.
        return false;
    }

    // Logs the reason with the entry and archive names and returns false, so callers can write
    // return fail(...).
    bool fail(const char* what, const ZipEntry& entry) {
        report(LogError, kCategory, "%s: entry '%s' in archive '%s'", what, entry.name.c_str(), path_.c_str());
        return false;
    }

    bool readEntry(const ZipEntry& entry, std::vector<uint8_t>& out) {
        // Bit 0 marks encryption; bit 6 marks strong encryption, which the traditional decrypter
        // cannot handle.
        const bool encrypted = entry.flags & 1;
        // Only stored (method 0) and deflated entries can be read.
        if (entry.method != 0 && entry.method != Z_DEFLATED) return fail("unsupported compression method", entry);
        if (encrypted && (entry.flags & 0x40)) return fail("unsupported strong encryption", entry);
        if (encrypted && password_.empty()) return fail("encrypted and no password is set", entry);

        // minizip checks the local header and tells where the data starts.
        unz64_file_pos position = entry.position;
        int method = 0, level = 0;
        // Opened raw (last argument 1), so minizip only reads the local header and neither
        // inflates nor decrypts; the data offset is taken and the entry is closed at once.
        if (unzGoToFilePos64(zip_, &position) != UNZ_OK || unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK)
            return fail("damaged local header", entry);
        const uint64_t dataStart = unzGetCurrentFileZStreamPos64(zip_);
        unzCloseCurrentFile(zip_);

        const uint64_t archiveSize = static_cast<uint64_t>(fileSize_);
        // Written as a subtraction so that dataStart plus compressedSize cannot overflow.
        if (dataStart > archiveSize || entry.compressedSize > archiveSize - dataStart)
            return fail("truncated data", entry);
        uint64_t payload = entry.compressedSize;
        if (encrypted) {
            // Encrypted data starts with the 12-byte header, which is not part of the payload.
            if (payload < kZipCryptoHeaderSize) return fail("truncated data", entry);
            payload -= kZipCryptoHeaderSize;
        }
        // Stored data must be exactly the declared length. Deflated data may not claim more than
        // the ratio bound, so a small payload cannot ask for a huge buffer.
        if (entry.method == 0 ? entry.uncompressedSize != payload
                              : entry.uncompressedSize > payload * kMaxDeflateRatio + kDeflateSlack)
            return fail("inconsistent sizes", entry);
        // Both caps are checked before any allocation; the second one depends on the entry's name.
        if (entry.uncompressedSize > static_cast<uint64_t>(kMaxWholeFileSize)) return fail("too large", entry);
        if (entry.uncompressedSize > static_cast<uint64_t>(entrySizeCap(entry.name)))
            return fail("larger than any file of its kind", entry);
        // The stream is shared with minizip, so it is positioned again here before reading.
        if (SDL_RWseek(stream_, static_cast<Sint64>(dataStart), RW_SEEK_SET) < 0) return fail("read error", entry);

        // Keyed from the password even for plain entries, but only handed on when the entry is
        // encrypted.
        ZipDecrypter decrypter(password_);
        if (encrypted) {
            uint8_t header[kZipCryptoHeaderSize];
            if (readFully(stream_, header, sizeof header) != sizeof header) return fail("read error", entry);
            // With a data descriptor the check byte comes from the time, since
            // the checksum was not known when the header was written.
            uint8_t check = (entry.flags & 8) ? static_cast<uint8_t>(entry.dosDate >> 8)
                                              : static_cast<uint8_t>(entry.crc >> 24);
            if (!decrypter.checkHeader(header, check)) return fail("wrong password", entry);
        }

        // Both paths start with the stream just past the header, and the decrypter carries its key
        // state from the header bytes into the data.
        bool ok = entry.method == 0 ? copyStored(entry, payload, encrypted ? &decrypter : nullptr, out)
                                    : inflateEntry(entry, payload, encrypted ? &decrypter : nullptr, out);
        if (!ok) return false;
        // Catches inflate output that ended short of the declared size.
        if (out.size() != entry.uncompressedSize) return fail("size mismatch", entry);
        // CRC-32 over the whole output, seeded with zlib's initial value.
        uLong crc = crc32_z(0L, Z_NULL, 0);
        crc = crc32_z(crc, out.data(), out.size());
        if (static_cast<uint32_t>(crc) != entry.crc) {
            // A wrong password can pass the one-byte check; say which is likelier.
            return fail(encrypted ? "checksum error (wrong password?)" : "checksum error", entry);
        }
        return true;
    }

    bool copyStored(const ZipEntry& entry, uint64_t payload, ZipDecrypter* decrypter, std::vector<uint8_t>& out) {
        // payload equals uncompressedSize here and is under the caps, so this allocation is
        // bounded.
        out.resize(static_cast<size_t>(payload));
        if (readFully(stream_, out.data(), out.size()) != out.size()) return fail("read error", entry);
        if (decrypter) decrypter->decrypt(out.data(), out.size());
        return true;
    }

    bool inflateEntry(const ZipEntry& entry, uint64_t payload, ZipDecrypter* decrypter, std::vector<uint8_t>& out) {
        z_stream zs{};
        // Negative window bits select raw deflate with no zlib header or trailer, as zip entries
        // store it.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return fail("out of memory", entry);
        // One byte more than declared shows an entry that is longer than it says.
        const uint64_t limit = entry.uncompressedSize + 1;
        // The first buffer is at most four times the payload plus 64 KiB and doubles up to limit:
        // a 100000-byte payload declaring 10000000 starts at 465536 bytes, then 931072, and so on
        // until 10000001.
        out.resize(static_cast<size_t>(std::min<uint64_t>(limit, payload * 4 + 65536)));
        size_t produced = 0;
        uint64_t remaining = payload;
        bool ended = false, ok = true;
        std::vector<uint8_t> chunk(65536);
        while (ok && !ended && remaining > 0) {
            // Input is read in 64 KiB chunks, never past the payload.
            size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, chunk.size()));
            if (readFully(stream_, chunk.data(), want) != want) {
                ok = fail("read error", entry);
                break;
            }
            remaining -= want;
            // Chunks are decrypted in order because the key state follows the byte stream.
            if (decrypter) decrypter->decrypt(chunk.data(), want);
            zs.next_in = chunk.data();
            zs.avail_in = static_cast<uInt>(want);
            // Also runs on when the input is used up but the output was full:
            // inflate may still hold bytes to write.
            for (;;) {
                if (produced == out.size()) {
                    // A full buffer of limit bytes means a byte beyond the declared size was
                    // produced.
                    if (out.size() >= limit) {
                        ok = fail("size mismatch", entry);
                        break;
                    }
                    out.resize(static_cast<size_t>(std::min<uint64_t>(limit, out.size() * 2)));
                }
                // avail_out is a uInt, so each inflate call gets at most 1 GiB of room.
                size_t room = std::min<size_t>(out.size() - produced, 1u << 30);
                zs.next_out = out.data() + produced;
                zs.avail_out = static_cast<uInt>(room);
                int status = inflate(&zs, Z_NO_FLUSH);
                produced += room - zs.avail_out;
                if (status == Z_STREAM_END) {
                    ended = true;
                    break;
                }
                // Z_BUF_ERROR only means no progress was possible this call; any other code is
                // damage.
                if (status != Z_OK && status != Z_BUF_ERROR) {
                    ok = fail("damaged data", entry);
                    break;
                }
                // With output room left and no input left, inflate needs the next chunk; with
                // output full, the loop grows the buffer instead.
                if (zs.avail_in == 0 && zs.avail_out != 0) break;  // needs more input
            }
        }
        inflateEnd(&zs);
        // The payload ran out before the deflate stream ended.
        if (ok && !ended) ok = fail("truncated data", entry);
        // Trimmed to the bytes written so readEntry's size check sees the true length.
        out.resize(produced);
        return ok;
    }

    std::string path_;
    std::string password_;
    // Owned; used both by minizip's callbacks and by direct reads.
    SDL_RWops* stream_ = nullptr;
    unzFile zip_ = nullptr;
    // Archive size in bytes, the bound for every entry's data.
    int64_t fileSize_ = 0;
    std::vector<ZipEntry> entries_;
    // Lowercase name to index in entries_; the first entry is kept for duplicates.
    std::unordered_map<std::string, size_t> byName_;
    // Lowercase paths of every folder some entry lies under.
    std::unordered_set<std::string> folders_;
};

}  // namespace

std::unique_ptr<MResourceArchive> makeZipArchive() { return std::make_unique<MResourceArchiveZip>(); }

}  // namespace mengine
