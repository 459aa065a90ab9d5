// Number conversions shared by every subsystem.
#pragma once

#include <cmath>
#include <cstdint>

namespace mengine {

// Nearest integer, halves away from zero; saturates at the int32 range and
// gives 0 for NaN.
inline int32_t roundToInt(double x) {
    if (std::isnan(x)) return 0;
    double r = x > 0 ? x + 0.5 : x - 0.5;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);  // truncates toward zero
}

// A colour fraction (0..1) as a byte: rounded, clamped to 0..255, 0 for NaN.
inline uint8_t colourByte(double fraction) {
    const int32_t v = roundToInt(fraction * 255.0);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Truncation toward zero with the same saturation.
inline int32_t truncateToInt(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The same two conversions for 64-bit results.
inline int64_t roundToInt64(double x) {
    if (std::isnan(x)) return 0;
    double r = x > 0 ? x + 0.5 : x - 0.5;
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

inline int64_t truncateToInt64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Seconds given by files and scripts become ticks of 10 ms.
inline int32_t secondsToTicks(double seconds) { return roundToInt(seconds * 100.0); }

}  // namespace mengine
