// One stream for writing and reading save files: each record has one
// transfer routine that calls the primitives below, which append a field
// when writing and fill it when reading. A failure is sticky: after the
// first one every primitive does nothing and reading yields zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/save/save_format.h"

namespace mengine {

class SaveStream {
public:
    // An empty stream that appends.
    static SaveStream forWriting();
    // A stream that appends after bytes already finished (the checksum
    // starts afresh, as after a marker).
    static SaveStream forWritingAfter(std::string head);
    // A stream over a whole file's bytes (the caller caps the size).
    static SaveStream forReading(std::string bytes);

    bool writing() const { return writing_; }
    bool reading() const { return !writing_; }
    bool failed() const { return failed_; }
    const std::string& failReason() const { return failReason_; }
    size_t failOffset() const { return failOffset_; }
    // Fails with a reason at the current position; only the first counts.
    void fail(const char* reason);

    int version() const { return version_; }
    void setVersion(int version) { version_ = version; }

    size_t position() const { return position_; }
    size_t size() const { return bytes_.size(); }
    size_t bytesLeft() const { return failed_ ? 0 : bytes_.size() - position_; }
    bool atEnd() const { return position_ >= bytes_.size(); }
    const std::string& bytes() const { return bytes_; }
    std::string takeBytes() { return std::move(bytes_); }

    // Header parts.
    void checkValue(uint32_t& value);
    void versionWord(int& dataVersion, int& formatVersion);
    void marker();

    // Fixed-size primitives, little-endian.
    void byte(uint8_t& v);
    void int16(int16_t& v);
    void int32(int32_t& v);
    void floating(float& v);
    void number(double& v);
    // Variable-length signed integer (at most 5 bytes).
    void integer(int32_t& v);
    // A text of at most 65535 bytes; none (-1) reads as empty. noneWhenEmpty
    // writes an empty text as none.
    void text(std::string& v, bool noneWhenEmpty = false);
    // A count written as an integer, read back within 0..limit and never more
    // than the bytes left divided by minBytesEach.
    void count(int32_t& v, int32_t limit, size_t minBytesEach);

    // Writing: fills an int32 placeholder and rewrites the marker after it,
    // which covers only those four bytes.
    void patchInt32(size_t at, int32_t value);
    // Reading: continues at an offset inside the file; the checksum restarts.
    void seek(size_t offset);

    // Staging records made while reading; fails past the cap.
    bool countRecord();
    // Nesting of values: enter fails past the cap.
    bool enterNesting();
    void leaveNesting() { --nesting_; }

    // Numbering of anonymous arrays and instances, per section. For a key
    // (an array group or a class) a number is new when it is the next one;
    // firstOccurrence says whether its contents follow here, and fails on a
    // number that is neither seen nor the next.
    void restartNumbering() { numbering_.clear(); }
    bool firstOccurrence(const std::string& key, int32_t number);

private:
    void putPlain(uint8_t plain);
    uint8_t getPlain();
    void putRaw32(uint32_t v);
    uint32_t getRaw32();

    bool writing_ = true;
    std::string bytes_;
    size_t position_ = 0;
    int version_ = kSaveVersion;
    uint32_t checksum_ = kChecksumSeed;
    bool failed_ = false;
    std::string failReason_;
    size_t failOffset_ = 0;
    size_t records_ = 0;
    int nesting_ = 0;
    std::map<std::string, int32_t> numbering_;
};

// A list of named records ended by an empty name, written and read by one
// routine: `body` transfers a record's fields after its name. Reading stops at
// the empty name; every record counts against the stream's record cap.
// `unnamed` is the failure when a record to write has no name.
template <class T, class Body>
void transferNamedList(SaveStream& s, std::vector<T>& list, const char* unnamed, Body body) {
    if (s.writing()) {
        for (T& item : list) {
            if (item.name.empty()) return s.fail(unnamed);
            s.text(item.name);
            body(item);
        }
        std::string end;
        s.text(end);
        return;
    }
    list.clear();
    for (;;) {
        std::string name;
        s.text(name);
        if (s.failed() || name.empty() || !s.countRecord()) return;
        list.emplace_back();
        list.back().name = std::move(name);
        body(list.back());
    }
}

// The keystream scrambling of one byte at an offset, and its inverse.
uint8_t scrambleSaveByte(uint8_t plain, size_t offset);
uint8_t unscrambleSaveByte(uint8_t stored, size_t offset);

}  // namespace mengine
