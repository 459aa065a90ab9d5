// Sine and cosine tables of 65536 entries, indexed by the angle in degrees
// times 182.04445 (65536 / 360), cut toward zero and taken to 16 bits.
#pragma once

#include <cstdint>

namespace mengine {

// The table index of an angle in degrees (any finite or infinite number;
// NaN gives 0).
uint16_t angleIndex(double degrees);
float tableSin(uint16_t index);
float tableCos(uint16_t index);

}  // namespace mengine
