// The shared number conversions: rounding halves away from zero, saturation,
// NaN, and colour bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/numbers.h"

using namespace mengine;

namespace {

// roundToInt rounds halves away from zero (-2.5 gives -3). Values outside the int32 range clamp to
// INT32_MIN or INT32_MAX, and NaN gives 0.
TEST(Numbers, RoundingSaturatesAndTakesNanAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double in;
        int32_t out;
    } cases[] = {{0.5, 1}, {-0.5, -1}, {1.49, 1}, {-2.5, -3}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {nan, 0}};
    for (const auto& c : cases) EXPECT_EQ(roundToInt(c.in), c.out) << c.in;
}

// colourByte scales 0..1 to 0..255 and rounds, so 0.5 × 255 = 127.5 gives 128. Values outside the
// range clamp; NaN gives 0 and infinity gives 255.
TEST(Numbers, ColourBytes) {
    const struct {
        double in;
        int out;
    } cases[] = {{0, 0}, {1, 255}, {0.5, 128}, {-3, 0}, {7, 255}, {std::nan(""), 0}, {INFINITY, 255}};
    for (const auto& c : cases) EXPECT_EQ(colourByte(c.in), c.out) << c.in;
}

}  // namespace
