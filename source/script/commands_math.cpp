// Values and math: set, arithmetic, angles, random numbers, conversions.
#include <cmath>

#include "core/base/angle_tables.h"
#include "core/base/decimal.h"
#include "core/base/numbers.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/names.h"

namespace mengine {

namespace {

constexpr double kSmallestDivisor = 0.0001;

// Results that would be NaN or infinite become 0, so no script value ever
// holds a number that conditions and printing cannot judge.
Value numberResult(double n) { return Value::makeNumber(std::isfinite(n) ? n : 0.0); }

// Every math command writes its number here and returns 1.
uint32_t setDest(Value* args, double n) {
    args[0] = numberResult(n);
    return 1;
}

// Copies the value as it is, of any kind, not only numbers.
uint32_t cmdSet(ScriptRuntime&, Value* args, int) {
    args[0] = args[1];
    return 1;
}

uint32_t cmdAbs(ScriptRuntime&, Value* args, int) { return setDest(args, std::fabs(numberOr0(args[1]))); }
// add, sub and mul use the destination as the first operand, so "add x 3" makes x equal to x + 3.
// A destination that is not a number counts as 0.
uint32_t cmdAdd(ScriptRuntime&, Value* args, int) { return setDest(args, numberOr0(args[0]) + numberOr0(args[1])); }
uint32_t cmdSub(ScriptRuntime&, Value* args, int) { return setDest(args, numberOr0(args[0]) - numberOr0(args[1])); }
uint32_t cmdMul(ScriptRuntime&, Value* args, int) { return setDest(args, numberOr0(args[0]) * numberOr0(args[1])); }

uint32_t cmdDiv(ScriptRuntime&, Value* args, int) {
    double x = numberOr0(args[1]);
    return setDest(args, std::fabs(x) < kSmallestDivisor ? 0.0 : numberOr0(args[0]) / x);
}

// Truncates toward zero: -7 idiv 2 gives -3.
uint32_t cmdIdiv(ScriptRuntime&, Value* args, int) {
    double x = numberOr0(args[1]);
    return setDest(args, std::fabs(x) < kSmallestDivisor ? 0.0 : std::trunc(numberOr0(args[0]) / x));
}

// The remainder takes the sign of the dividend. -7 imod 2 gives -7 - 2*(-3) = -1, and 7.5 imod 2
// gives 1.5.
uint32_t cmdImod(ScriptRuntime&, Value* args, int) {
    double x = numberOr0(args[1]);
    if (std::fabs(x) < kSmallestDivisor) return setDest(args, 0.0);
    double d = numberOr0(args[0]);
    return setDest(args, d - x * std::trunc(d / x));
}

uint32_t cmdSqrt(ScriptRuntime&, Value* args, int) {
    double x = numberOr0(args[1]);
    // Zero and negative inputs give 0.
    return setDest(args, x > 0 ? std::sqrt(x) : 0.0);
}

uint32_t cmdPow(ScriptRuntime&, Value* args, int) {
    // A non-finite power, such as pow 0 -1, becomes 0 through numberResult.
    return setDest(args, std::pow(numberOr0(args[1]), numberOr0(args[2])));
}

uint32_t cmdSin(ScriptRuntime&, Value* args, int) {
    double degrees = args[1].isNumber() ? args[1].number : 0.0;
    // The value comes from lookup tables indexed by angleIndex, not from std::sin.
    return setDest(args, tableSin(angleIndex(degrees)));
}

uint32_t cmdCos(ScriptRuntime&, Value* args, int) {
    double degrees = args[1].isNumber() ? args[1].number : 1.0;
    return setDest(args, tableCos(angleIndex(degrees)));
}

// The coordinates after dest: an element gives its absolute x and y (while
// at most two are filled), a number one coordinate, anything else 0.
int readPoints(ScriptRuntime& rt, const Value* args, int given, double (&c)[4]) {
    int filled = 0;
    for (int i = 1; i < given && filled < 4; ++i) {
        const Value& v = args[i];
        if (v.kind() == KindElement) {
            if (filled > 2) continue;
            Value x, y;
            readMember(rt, v, nm::abs_x, -1, x);
            readMember(rt, v, nm::abs_y, -1, y);
            c[filled++] = numberOr0(x);
            c[filled++] = numberOr0(y);
        } else {
            c[filled++] = numberOr0(v);
        }
    }
    return filled;
}

uint32_t cmdGetAngle(ScriptRuntime& rt, Value* args, int given) {
    double c[4] = {};
    int n = readPoints(rt, args, given, c);
    double angle = 0;
    // The angle is negated, so from (0,0) to (0,10) the result is -90. With 2 coordinates the
    // point is measured from the origin; any other count gives 0.
    if (n == 4) angle = -std::atan2(c[3] - c[1], c[2] - c[0]) * 180.0 / M_PI;
    else if (n == 2) angle = -std::atan2(c[1], c[0]) * 180.0 / M_PI;
    return setDest(args, angle);
}

uint32_t cmdGetDistance(ScriptRuntime& rt, Value* args, int given) {
    double c[4] = {};
    int n = readPoints(rt, args, given, c);
    double distance = 0;
    // From (0,0) to (3,4) the result is 5; as with get_angle, counts other than 2 and 4 give 0.
    if (n == 4) distance = std::hypot(c[2] - c[0], c[3] - c[1]);
    else if (n == 2) distance = std::hypot(c[0], c[1]);
    return setDest(args, distance);
}

// One step of the xorshift64* generator kept in elements 1-4 of a state
// array (element 1 the lowest 16 bits).
double seededUniform(ScriptRuntime& rt, ArrayRecord* state) {
    // A state shorter than four elements is grown first; if it cannot grow, the library random
    // number is used and the state is not touched.
    if (state->count() < 4 && !rt.growArray(state, 4)) return rt.library.random();
    uint64_t s = 0;
    for (int i = 0; i < 4; ++i) {
        const Value& part = state->at(i);
        // Each part is rounded and masked to 16 bits before it is shifted into place.
        uint64_t bits = part.isNumber() ? static_cast<uint64_t>(roundToInt(part.number)) & 0xFFFF : 0;
        s |= bits << (16 * i);
    }
    // An all-zero state is seeded from the library random, because the shifts alone would keep it
    // at zero forever.
    if (s == 0) {
        for (int i = 0; i < 4; ++i) {
            uint64_t bits = static_cast<uint64_t>(truncateToInt(rt.library.random() * 65535.0 + 1.0)) & 0xFFFF;
            s |= bits << (16 * i);
        }
    }
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    uint64_t p = s * 2685821657736338717ull;
    // The multiplied value p is what is stored back as the next state. The result is p's top 32
    // bits divided by 2^32.
    for (int i = 0; i < 4; ++i) state->at(i) = Value::makeNumber(static_cast<double>((p >> (16 * i)) & 0xFFFF));
    return static_cast<double>(p >> 32) / 4294967296.0;
}

// Both bounds are included through the +0.999. With lo 1 and hi 6 the span is 5.999: u = 0 gives
// 1, and u = 0.99 gives 6.939, truncated to 6. set_random and get_random share this code; a fourth
// argument that is an array makes the sequence seeded.
uint32_t cmdRandom(ScriptRuntime& rt, Value* args, int given) {
    int32_t lo = args[1].isNumber() ? roundToInt(args[1].number) : 0;
    int32_t hi = args[2].isNumber() ? roundToInt(args[2].number) : 0;
    ArrayRecord* state = given > 3 ? objectOfKind<ArrayRecord>(args[3], KindArray) : nullptr;
    double u = state ? seededUniform(rt, state) : rt.library.random();
    float span = static_cast<float>(hi) - static_cast<float>(lo) + 0.999f;
    float r = span * static_cast<float>(u) + static_cast<float>(lo);
    return setDest(args, std::trunc(static_cast<double>(r)));
}

uint32_t cmdSetNumber(ScriptRuntime&, Value* args, int) {
    const Value& x = args[1];
    if (x.isNumber()) return setDest(args, x.number);
    // Text is read as a decimal number, and any other kind gives 0.
    if (x.isText()) return setDest(args, readDecimal(x.atom->text));
    return setDest(args, 0.0);
}

uint32_t cmdRound(ScriptRuntime&, Value* args, int) {
    return setDest(args, static_cast<double>(roundToInt64(numberOr0(args[1]))));
}

uint32_t cmdGetType(ScriptRuntime&, Value* args, int) {
    Atom* name = kindName(args[1]);
    // A kind without a name leaves the destination empty.
    args[0] = name ? Value::makeText(name) : Value();
    return 1;
}

const CommandSpec kCommands[] = {
    {27, "set", cmdSet, 2, 0},
    {28, "abs", cmdAbs, 2, 0},
    {29, "add", cmdAdd, 2, 0},
    {30, "sub", cmdSub, 2, 0},
    {31, "mul", cmdMul, 2, 0},
    {32, "div", cmdDiv, 2, 0},
    {33, "idiv", cmdIdiv, 2, 0},
    {34, "imod", cmdImod, 2, 0},
    {35, "sqrt", cmdSqrt, 2, 0},
    {36, "pow", cmdPow, 3, 0},
    {37, "sin", cmdSin, 2, 0},
    {38, "cos", cmdCos, 2, 0},
    {39, "get_angle", cmdGetAngle, 3, 0},
    {40, "get_distance", cmdGetDistance, 3, 0},
    {41, "set_random", cmdRandom, 4, 0},
    {42, "get_random", cmdRandom, 4, 0},
    {43, "set_number", cmdSetNumber, 2, 0},
    {44, "round", cmdRound, 2, 0},
    {45, "get_type", cmdGetType, 2, 0},
};

}  // namespace

const CommandGroup kMathCommands = commandGroup(kCommands);

}  // namespace mengine
