// The 16-byte tagged value of configuration entries and scripts.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/base/atom.h"

namespace mengine {

enum ValueKind : uint32_t {
    ValueEmpty = 0,
    ValueNumber = 1,
    ValueText = 17,
    // Script kinds (elements, tasks, arrays, ...) are added by the script
    // engine.
};

constexpr uint32_t kValueKindMask = 0xFFF;

struct Value {
    uint32_t tag = ValueEmpty;  // bits 0-11 kind, bits 12-31 flags
    uint32_t reserved = 0;
    union {
        double number;
        Atom* atom;
        void* pointer;
        uint64_t bits;
    };

    Value() : bits(0) {}

    uint32_t kind() const { return tag & kValueKindMask; }
    bool isEmpty() const { return kind() == ValueEmpty; }
    bool isNumber() const { return kind() == ValueNumber; }
    bool isText() const { return kind() == ValueText; }

    static Value makeNumber(double n) {
        Value v;
        v.tag = ValueNumber;
        v.number = n;
        return v;
    }
    static Value makeText(Atom* a) {
        Value v;
        v.tag = ValueText;
        v.atom = a;
        return v;
    }
};

static_assert(sizeof(Value) == 16, "Value must stay 16 bytes");

}  // namespace mengine
