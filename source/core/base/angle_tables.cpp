/*
 * Builds the sine and cosine tables on first use, one entry per 360/65536 degrees, and maps
 * degrees to an index by scaling, cutting toward zero and keeping the low 16 bits.
 */
#include "core/base/angle_tables.h"

#include <cmath>

#include "core/base/numbers.h"

namespace mengine {

namespace {

struct AngleTables {
    float sine[65536];
    float cosine[65536];
    AngleTables() {
        for (int i = 0; i < 65536; ++i) {
            double radians = static_cast<double>(i) * (2.0 * M_PI / 65536.0);
            sine[i] = static_cast<float>(std::sin(radians));
            cosine[i] = static_cast<float>(std::cos(radians));
        }
    }
};

const AngleTables& tables() {
    static const AngleTables* t = new AngleTables;
    return *t;
}

}  // namespace

uint16_t angleIndex(double degrees) {
    // Masking makes negative and large angles wrap: -90 degrees scales to -16384, which becomes
    // 49152, the entry for 270 degrees.
    return static_cast<uint16_t>(static_cast<uint64_t>(truncateToInt64(degrees * 182.04445)) & 0xFFFF);
}

float tableSin(uint16_t index) { return tables().sine[index]; }
float tableCos(uint16_t index) { return tables().cosine[index]; }

}  // namespace mengine
