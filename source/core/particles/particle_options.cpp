// The script names of a particle sheet's parameters and their conversions
// between script units and the sheet's units.
#include <cmath>

#include "core/base/numbers.h"
#include "core/particles/particle_system.h"

namespace mengine {

namespace {

enum class Unit {
    Plain,     // as given
    Ticks,     // seconds in scripts, ticks in the sheet
    Whole,     // nearest integer
    Wind,      // per second² in scripts (×0.0001)
    Colour,    // 0..255 in scripts
};

// Each entry sets exactly one of number and whole, chosen by the macros below: Ticks and Whole
// entries go through whole, Plain, Wind and Colour through number.
struct OptionSpec {
    const char* name;
    Unit unit;
    float& (*number)(ParticleSheet&);
    int32_t& (*whole)(ParticleSheet&);
};

// The unary plus turns each capture-less lambda into a plain function pointer; each macro fills
// both pointer fields, one of them with nullptr.
#define NUMBER(field) +[](ParticleSheet& s) -> float& { return s.field; }, nullptr
#define WHOLE(field) nullptr, +[](ParticleSheet& s) -> int32_t& { return s.field; }

// 48 entries; with ps_is_additive and the 26 letter names they make up the names
// particleOptionNames lists.
const OptionSpec kOptions[] = {
    {"ps_emit_start_time_min", Unit::Ticks, WHOLE(startTimeMin)},
    {"ps_emit_start_time_max", Unit::Ticks, WHOLE(startTimeMax)},
    {"ps_emit_life_time", Unit::Ticks, WHOLE(emitTime)},
    {"ps_emit_loop_time", Unit::Ticks, WHOLE(cycleTime)},
    {"ps_emit_rate_min", Unit::Plain, NUMBER(emitRateMin)},
    {"ps_emit_rate_max", Unit::Plain, NUMBER(emitRateMax)},
    {"ps_particles_per_emit_min", Unit::Plain, NUMBER(perEmissionMin)},
    {"ps_particles_per_emit_max", Unit::Plain, NUMBER(perEmissionMax)},
    {"ps_particles_to_emit", Unit::Whole, WHOLE(total)},
    {"ps_emit_shape", Unit::Whole, WHOLE(shape)},
    {"ps_emitter_size_x_min", Unit::Plain, NUMBER(sizeXMin)},
    {"ps_emitter_size_x_max", Unit::Plain, NUMBER(sizeXMax)},
    {"ps_emitter_size_y_min", Unit::Plain, NUMBER(sizeYMin)},
    {"ps_emitter_size_y_max", Unit::Plain, NUMBER(sizeYMax)},
    {"ps_spawn_direction_from_min", Unit::Plain, NUMBER(direction.fromMin)},
    {"ps_spawn_direction_from_max", Unit::Plain, NUMBER(direction.fromMax)},
    {"ps_spawn_direction_to_min", Unit::Plain, NUMBER(direction.toMin)},
    {"ps_spawn_direction_to_max", Unit::Plain, NUMBER(direction.toMax)},
    {"ps_spawn_velocity_from_min", Unit::Plain, NUMBER(velocity.fromMin)},
    {"ps_spawn_velocity_from_max", Unit::Plain, NUMBER(velocity.fromMax)},
    {"ps_spawn_velocity_to_min", Unit::Plain, NUMBER(velocity.toMin)},
    {"ps_spawn_velocity_to_max", Unit::Plain, NUMBER(velocity.toMax)},
    {"ps_wind_x", Unit::Wind, NUMBER(windX)},
    {"ps_wind_y", Unit::Wind, NUMBER(windY)},
    {"ps_life_time_min", Unit::Ticks, WHOLE(lifeMin)},
    {"ps_life_time_max", Unit::Ticks, WHOLE(lifeMax)},
    {"ps_color_r_from", Unit::Colour, NUMBER(red[0])},
    {"ps_color_r_to", Unit::Colour, NUMBER(red[1])},
    {"ps_color_g_from", Unit::Colour, NUMBER(green[0])},
    {"ps_color_g_to", Unit::Colour, NUMBER(green[1])},
    {"ps_color_b_from", Unit::Colour, NUMBER(blue[0])},
    {"ps_color_b_to", Unit::Colour, NUMBER(blue[1])},
    {"ps_alpha_from", Unit::Colour, NUMBER(alpha[0])},
    {"ps_alpha_to", Unit::Colour, NUMBER(alpha[1])},
    {"ps_fadein_time", Unit::Plain, NUMBER(fadeIn)},
    {"ps_fadeout_time", Unit::Plain, NUMBER(fadeOut)},
    {"ps_size_x_from_min", Unit::Plain, NUMBER(sizeX.fromMin)},
    {"ps_size_x_from_max", Unit::Plain, NUMBER(sizeX.fromMax)},
    {"ps_size_x_to_min", Unit::Plain, NUMBER(sizeX.toMin)},
    {"ps_size_x_to_max", Unit::Plain, NUMBER(sizeX.toMax)},
    {"ps_size_y_from_min", Unit::Plain, NUMBER(sizeY.fromMin)},
    {"ps_size_y_from_max", Unit::Plain, NUMBER(sizeY.fromMax)},
    {"ps_size_y_to_min", Unit::Plain, NUMBER(sizeY.toMin)},
    {"ps_size_y_to_max", Unit::Plain, NUMBER(sizeY.toMax)},
    {"ps_angle_from_min", Unit::Plain, NUMBER(angle.fromMin)},
    {"ps_angle_from_max", Unit::Plain, NUMBER(angle.fromMax)},
    {"ps_angle_to_min", Unit::Plain, NUMBER(angle.toMin)},
    {"ps_angle_to_max", Unit::Plain, NUMBER(angle.toMax)},
};

#undef NUMBER
#undef WHOLE

constexpr std::string_view kAdditive = "ps_is_additive";
constexpr std::string_view kOptionPrefix = "ps_option_";

// A linear search by exact name; an unknown name gives nullptr.
const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& spec : kOptions)
        if (name == spec.name) return &spec;
    return nullptr;
}

// The option letter of "ps_option_a" .. "ps_option_z", or -1.
int optionLetter(std::string_view name) {
    // Only lower-case letters count: "ps_option_c" gives 2, the bit of file option C, while
    // "ps_option_C" or "ps_option_cc" gives -1.
    if (name.size() != kOptionPrefix.size() + 1 || name.substr(0, kOptionPrefix.size()) != kOptionPrefix) return -1;
    const char c = name.back();
    return c >= 'a' && c <= 'z' ? c - 'a' : -1;
}

}  // namespace

bool setParticleOption(ParticleSheet& sheet, std::string_view name, double value) {
    // NaN or infinity is refused before anything changes.
    if (!std::isfinite(value)) return false;
    if (name == kAdditive) {
        // After rounding, 1 and 2 are kept and any other value becomes 0, e.g. 3 gives 0.
        const int32_t blend = roundToInt(value);
        sheet.blend = blend == 1 || blend == 2 ? blend : 0;
        return true;
    }
    if (const int letter = optionLetter(name); letter >= 0) {
        // A value that rounds to nonzero sets the letter's bit; one that rounds to 0 clears it.
        if (roundToInt(value) != 0) sheet.options |= 1u << letter;
        else sheet.options &= ~(1u << letter);
        return true;
    }
    const OptionSpec* spec = findOption(name);
    if (!spec) return false;
    switch (spec->unit) {
        case Unit::Ticks: spec->whole(sheet) = secondsToTicks(value); break;
        case Unit::Whole: spec->whole(sheet) = roundToInt(value); break;
        // Wind and colours are scaled to sheet units: 5 gives 0.0005 wind, and 255 gives colour 1.
        case Unit::Wind: spec->number(sheet) = static_cast<float>(value * 0.0001); break;
        case Unit::Colour: spec->number(sheet) = static_cast<float>(value / 255.0); break;
        case Unit::Plain: spec->number(sheet) = static_cast<float>(value); break;
    }
    // A value beyond the float range would become infinite.
    if (spec->number && !std::isfinite(spec->number(sheet))) spec->number(sheet) = 0;
    return true;
}

bool getParticleOption(const ParticleSheet& constSheet, std::string_view name, double& value) {
    // The accessors hand out references; reading through them changes nothing.
    ParticleSheet& sheet = const_cast<ParticleSheet&>(constSheet);
    if (name == kAdditive) {
        // Only blend 1 reads as 1; blend 2 reads as 0, like blend 0.
        value = sheet.blend == 1 ? 1 : 0;
        return true;
    }
    if (const int letter = optionLetter(name); letter >= 0) {
        // 1 when the letter's bit is set, else 0.
        value = (sheet.options >> letter) & 1u;
        return true;
    }
    const OptionSpec* spec = findOption(name);
    if (!spec) return false;
    switch (spec->unit) {
        // Ticks come back as seconds, e.g. 150 ticks give 1.5.
        case Unit::Ticks: value = spec->whole(sheet) / 100.0; break;
        case Unit::Whole: value = spec->whole(sheet); break;
        case Unit::Wind: value = spec->number(sheet) / 0.0001; break;
        case Unit::Colour: value = spec->number(sheet) * 255.0; break;
        case Unit::Plain: value = spec->number(sheet); break;
    }
    // A result that is not finite is given as 0.
    if (!std::isfinite(value)) value = 0;
    return true;
}

// The order is ps_is_additive, then the table, then ps_option_a to ps_option_z.
std::vector<std::string_view> particleOptionNames() {
    std::vector<std::string_view> names;
    names.push_back(kAdditive);
    // The table's names are string literals, so these views stay valid after return.
    for (const OptionSpec& spec : kOptions) names.push_back(spec.name);
    // The 26 letter names are built once into one static string with no separators; each view
    // below covers eleven characters of it and stays valid because the string is static.
    static const std::string letters = [] {
        std::string all;
        for (char c = 'a'; c <= 'z'; ++c) all += std::string(kOptionPrefix) + c;
        return all;
    }();
    const size_t each = kOptionPrefix.size() + 1;
    for (size_t i = 0; i < 26; ++i) names.push_back(std::string_view(letters).substr(i * each, each));
    return names;
}

}  // namespace mengine
