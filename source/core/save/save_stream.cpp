/*
 * Writes or reads the scrambled, checksummed save data through one SaveStream type whose field
 * methods take references, so the same call sequence both stores values and reads them back. Each
 * payload byte is mixed into a running checksum of plain bytes and then scrambled with a keystream
 * derived only from its offset. marker() stores or checks that checksum raw and restarts it, so
 * each section between markers is verified on its own. Failure is sticky: the first fail keeps its
 * reason and offset, later calls do nothing, and reads yield zero or empty values.
 */
#include "core/save/save_stream.h"

#include <cstring>

namespace mengine {

namespace {

// Depends only on the offset, so any byte can be unscrambled alone once its file position is
// known.
uint32_t keystreamWord(size_t offset) {
    uint32_t x = static_cast<uint32_t>(offset) * kKeystreamStep ^ kKeystreamSeed;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// For n = 3 and 0x81: 0x81 << 3 truncates to 0x08 and 0x81 >> 5 is 0x04, giving 0x0C;
// rotateRight(0x0C, 3) gives back 0x81. The & 7 makes n = 0 shift by 0 rather than 8.
uint8_t rotateLeft(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> ((8 - n) & 7))); }
uint8_t rotateRight(uint8_t b, int n) { return static_cast<uint8_t>((b >> n) | (b << ((8 - n) & 7))); }

uint32_t mixChecksum(uint32_t sum, uint8_t plain) { return (sum ^ plain) * kChecksumPrime; }

}  // namespace

uint8_t scrambleSaveByte(uint8_t plain, size_t offset) {
    uint32_t word = keystreamWord(offset);
    // XOR with bits 0-7 of the word, then rotate by bits 8-10; unscrambleSaveByte undoes the two
    // steps in reverse order.
    return rotateLeft(static_cast<uint8_t>(plain ^ (word & 0xFF)), static_cast<int>((word >> 8) & 7));
}

uint8_t unscrambleSaveByte(uint8_t stored, size_t offset) {
    uint32_t word = keystreamWord(offset);
    return static_cast<uint8_t>(rotateRight(stored, static_cast<int>((word >> 8) & 7)) ^ (word & 0xFF));
}

SaveStream SaveStream::forWriting() { return SaveStream(); }

SaveStream SaveStream::forWritingAfter(std::string head) {
    SaveStream s;
    s.bytes_ = std::move(head);
    // Starting at the head's size keeps the keystream offsets equal to file offsets; the head
    // bytes are not part of the checksum.
    s.position_ = s.bytes_.size();
    return s;
}

SaveStream SaveStream::forReading(std::string bytes) {
    SaveStream s;
    s.writing_ = false;
    s.bytes_ = std::move(bytes);
    return s;
}

void SaveStream::fail(const char* reason) {
    if (failed_) return;
    failed_ = true;
    failReason_ = reason;
    // The offset of the first failure stays, pointing at where reading went wrong.
    failOffset_ = position_;
}

void SaveStream::putPlain(uint8_t plain) {
    checksum_ = mixChecksum(checksum_, plain);
    bytes_.push_back(static_cast<char>(scrambleSaveByte(plain, position_)));
    ++position_;
}

uint8_t SaveStream::getPlain() {
    if (failed_) return 0;
    if (position_ >= bytes_.size()) {
        fail("the data ends early");
        return 0;
    }
    uint8_t plain = unscrambleSaveByte(static_cast<uint8_t>(bytes_[position_]), position_);
    checksum_ = mixChecksum(checksum_, plain);
    ++position_;
    return plain;
}

void SaveStream::putRaw32(uint32_t v) {
    // Little-endian, neither scrambled nor checksummed; used for markers.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    position_ += 4;
}

uint32_t SaveStream::getRaw32() {
    if (failed_) return 0;
    if (bytes_.size() - position_ < 4) {
        fail("the data ends early");
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[position_ + i])) << (8 * i);
    position_ += 4;
    return v;
}

void SaveStream::checkValue(uint32_t& value) {
    int32_t first = static_cast<int32_t>(value);
    int32_t second = first;
    // Stores the value twice; on reading, both copies are read before they are compared.
    int32(first);
    int32(second);
    if (writing_ || failed_) return;
    if (first != second) fail("the two check values differ");
    value = static_cast<uint32_t>(first);
}

void SaveStream::versionWord(int& dataVersion, int& formatVersion) {
    int32_t word = writing_ ? static_cast<int32_t>((static_cast<uint32_t>(dataVersion) << 16) + static_cast<uint32_t>(formatVersion)) : 0;
    int32(word);
    if (writing_ || failed_) return;
    uint32_t u = static_cast<uint32_t>(word);
    // A word no larger than 0xFFFF sets both versions to the same value, as 118 does; 0x00020076
    // gives data version 2 and format version 118.
    if (u <= 0xFFFF) {
        dataVersion = formatVersion = static_cast<int>(u);
    } else {
        dataVersion = static_cast<int>(u >> 16);
        formatVersion = static_cast<int>(static_cast<int32_t>((u & 0xFFFFu) | (u & 0x80000000u)));
    }
}

void SaveStream::marker() {
    if (failed_) return;
    if (writing_) {
        putRaw32(checksum_);
    } else {
        size_t at = position_;
        uint32_t stored = getRaw32();
        if (failed_) return;
        if (stored != checksum_) {
            // Rewinds so the failure offset names the marker itself, not the bytes after it.
            position_ = at;
            fail("a checksum marker does not match");
            return;
        }
    }
    // Writer and reader both restart the sum here, so their sections stay in step.
    checksum_ = kChecksumSeed;
}

void SaveStream::byte(uint8_t& v) {
    if (failed_) {
        if (!writing_) v = 0;
        return;
    }
    if (writing_) putPlain(v);
    else v = getPlain();
}

void SaveStream::int16(int16_t& v) {
    uint8_t lo = static_cast<uint8_t>(v & 0xFF), hi = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
    byte(lo);
    byte(hi);
    if (!writing_) v = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void SaveStream::int32(int32_t& v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        uint8_t b = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
        byte(b);
        if (!writing_) {
            // u held v's bits for writing; clear it before gathering the read bytes.
            if (i == 0) u = 0;
            u |= static_cast<uint32_t>(b) << (8 * i);
        }
    }
    if (!writing_) v = static_cast<int32_t>(u);
}

void SaveStream::floating(float& v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    int32(bits);
    if (!writing_) std::memcpy(&v, &bits, 4);
}

void SaveStream::number(double& v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // The low half is stored first.
    int32_t lo = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
    int32_t hi = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    int32(lo);
    int32(hi);
    if (!writing_) {
        bits = static_cast<uint64_t>(static_cast<uint32_t>(lo)) | (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32);
        std::memcpy(&v, &bits, 8);
    }
}

void SaveStream::integer(int32_t& v) {
    if (failed_) {
        if (!writing_) v = 0;
        return;
    }
    if (writing_) {
        int32_t rest = v;
        // Seven bits per byte, low group first; the byte with 0x80 set ends the value. 100 becomes
        // 0x64 then 0x80; -1 fits one group and becomes 0xFF.
        while (rest < -64 || rest > 63) {
            putPlain(static_cast<uint8_t>(rest & 0x7F));
            rest >>= 7;  // arithmetic: the sign stays
        }
        putPlain(static_cast<uint8_t>((rest & 0x7F) | 0x80));
        return;
    }
    int64_t result = 0;
    for (int group = 0; group < 5; ++group) {
        uint8_t b = getPlain();
        if (failed_) {
            v = 0;
            return;
        }
        result |= static_cast<int64_t>(b & 0x7F) << (7 * group);
        if (b & 0x80) {
            int bits = 7 * (group + 1);
            // Sign-extends from the last group: 0xFF gives 127, bit 6 is set, so 127 - 128 = -1.
            if (result & (int64_t{1} << (bits - 1))) result -= int64_t{1} << bits;
            if (result < INT32_MIN || result > INT32_MAX) {
                fail("an integer lies outside 32 bits");
                v = 0;
                return;
            }
            v = static_cast<int32_t>(result);
            return;
        }
    }
    // Five groups hold 35 bits, more than any 32-bit value needs.
    fail("an integer runs past five bytes");
    v = 0;
}

void SaveStream::text(std::string& v, bool noneWhenEmpty) {
    if (failed_) {
        if (!writing_) v.clear();
        return;
    }
    if (writing_) {
        if (v.size() > static_cast<size_t>(kMaxSavedText)) {
            fail("a text is longer than 65535 bytes");
            return;
        }
        // -1 marks none, so a reader can tell none from an empty text when noneWhenEmpty is set.
        int32_t length = (noneWhenEmpty && v.empty()) ? -1 : static_cast<int32_t>(v.size());
        integer(length);
        for (char c : v) putPlain(static_cast<uint8_t>(c));
        return;
    }
    int32_t length = 0;
    integer(length);
    v.clear();
    if (failed_ || length == -1) return;
    if (length < -1 || length > kMaxSavedText) return fail("a text length is out of range");
    // Checked before resize, so a damaged length cannot make a huge allocation.
    if (static_cast<size_t>(length) > bytesLeft()) return fail("a text runs past the end");
    v.resize(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) v[static_cast<size_t>(i)] = static_cast<char>(getPlain());
}

void SaveStream::count(int32_t& v, int32_t limit, size_t minBytesEach) {
    if (writing_ && !failed_ && (v < 0 || v > limit)) return fail("a count is out of range");
    integer(v);
    if (writing_ || failed_) return;
    if (v < 0 || v > limit) {
        v = 0;
        return fail("a count is out of range");
    }
    // A count that would need more bytes than remain fails at once; for example, 10 entries of at
    // least 4 bytes each need 40 bytes left.
    if (minBytesEach > 0 && static_cast<size_t>(v) > bytesLeft() / minBytesEach) {
        v = 0;
        return fail("a count is larger than the data left");
    }
}

void SaveStream::patchInt32(size_t at, int32_t value) {
    // Needs the 4 value bytes and the 4 marker bytes after them already written.
    if (failed_ || !writing_ || at + 8 > bytes_.size()) return fail("an offset cannot be filled in");
    uint32_t sum = kChecksumSeed;
    for (int i = 0; i < 4; ++i) {
        uint8_t plain = static_cast<uint8_t>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
        sum = mixChecksum(sum, plain);
        bytes_[at + i] = static_cast<char>(scrambleSaveByte(plain, at + i));
    }
    // The patched value gets its own marker, summed from the seed over just its 4 bytes, as a
    // reader that seeks there and reads it with marker() expects.
    for (int i = 0; i < 4; ++i) bytes_[at + 4 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
}

void SaveStream::seek(size_t offset) {
    if (failed_) return;
    if (writing_ || offset > bytes_.size()) return fail("an offset lies outside the file");
    position_ = offset;
    // A seek starts a new checked section.
    checksum_ = kChecksumSeed;
}

bool SaveStream::countRecord() {
    if (failed_) return false;
    // Counts across the whole stream, bounding what one read can stage.
    if (++records_ > kMaxStagedRecords) {
        fail("too many records");
        return false;
    }
    return true;
}

bool SaveStream::enterNesting() {
    // Counted before the failure check, so depth stays counted on a stream that has already
    // failed.
    ++nesting_;
    if (failed_) return false;
    if (nesting_ > kMaxSavedNesting) {
        fail("values nest too deeply");
        return false;
    }
    return true;
}

bool SaveStream::firstOccurrence(const std::string& key, int32_t number) {
    if (failed_) return false;
    int32_t& seen = numbering_[key];
    // Numbers per key must come as 1, 2, 3 and so on. With 2 seen, 2 returns false as already
    // seen, 3 returns true, and 5 or 0 fails.
    if (number >= 1 && number <= seen) return false;
    if (number == seen + 1) {
        seen = number;
        return true;
    }
    fail("an array or instance number is out of order");
    return false;
}

}  // namespace mengine
