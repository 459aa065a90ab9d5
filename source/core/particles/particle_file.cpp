// The ".particles" text format: one directive letter per line, read into a
// parameter sheet, and the writer that gives the sheet back as a file.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/assets/image_reference.h"
#include "core/base/decimal.h"
#include "core/base/line_reader.h"
#include "core/base/numbers.h"
#include "core/base/text_excerpt.h"
#include "core/base/token_reader.h"
#include "core/particles/particle_system.h"
#include "platform/log.h"

namespace mengine {

namespace {

// The decimal reader never gives more than the float range; a value that
// still is not finite keeps the fallback.
float finiteOr(double value, float fallback) {
    // Infinity and NaN both take the fallback; e.g. finiteOr(NaN, 10) is 10.
    return std::isfinite(value) ? static_cast<float>(value) : fallback;
}

// A missing word gives the fallback through nextNumber, and a word that is not finite gives it
// through finiteOr, so a value read here is finite whenever its fallback is.
float nextFloat(TokenReader& tokens, float fallback) { return finiteOr(tokens.nextNumber(fallback), fallback); }

// The fallback is in seconds, like the file, and is turned into ticks only after reading; e.g. a Q
// line with no emit time gives secondsToTicks(1).
int32_t secondsTokenToTicks(TokenReader& tokens, double fallbackSeconds) {
    return secondsToTicks(tokens.nextNumber(fallbackSeconds));
}

// a [b] [: c [d]]; a line without numbers changes nothing.
void readRange(TokenReader& tokens, ParticleRange& range, float scale) {
    const char* first = tokens.next();
    if (!first) return;
    // A number that is not finite counts as 0 here, not as the range's old value.
    const float a = finiteOr(readDecimal(first), 0) * scale;
    float b = a;
    const char* token = tokens.next();
    // A colon right after the first number means the second was left out; the colon stays in token
    // for the test below.
    if (token && std::strcmp(token, ":") != 0) {
        b = finiteOr(readDecimal(token), 0) * scale;
        token = tokens.next();
    }
    float c = a, d = b;
    // Without a colon the end pair copies the start pair, so in "1 2 3" the 3 is ignored.
    if (token && std::strcmp(token, ":") == 0) {
        if (const char* third = tokens.next()) {
            c = finiteOr(readDecimal(third), 0) * scale;
            d = c;
            if (const char* fourth = tokens.next()) d = finiteOr(readDecimal(fourth), 0) * scale;
        }
    }
    range = {a, b, c, d};
}

// from [to = from], ÷255; a line without numbers changes nothing.
void readColour(TokenReader& tokens, float (&pair)[2]) {
    const char* first = tokens.next();
    if (!first) return;
    pair[0] = finiteOr(readDecimal(first), 0) / 255.0f;
    const char* second = tokens.next();
    pair[1] = second ? finiteOr(readDecimal(second), 0) / 255.0f : pair[0];
}

// The rest of the line after the letter and one more character: empty when
// the line ends there.
std::string_view restOfLine(const char* line, size_t length, const char* letter) {
    const size_t at = static_cast<size_t>(letter - line) + 2;
    return at < length ? std::string_view(line + at, length - at) : std::string_view();
}

// Only spaces and tabs are cut, from both ends; other blanks stay.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string_view withoutParticleFolder(std::string_view path);

// The I line names its image as one word: a name with a quote, a blank or a
// control byte in it would read back as another name, so it is refused.
bool writableImageName(std::string_view name) {
    for (const char c : name)
        if (c == '\'' || c == '"' || static_cast<unsigned char>(c) <= 32) return false;
    // An empty name is refused as well.
    return !name.empty();
}

// Replaces the sheet's textures: they are cleared first, so a P line with no names, or no manager,
// leaves none. Names are comma-separated and trimmed, and empty pieces are skipped; e.g. " a.png,
// ,b.png " looks up a.png and b.png under kParticleFolder.
void readTextures(ParticleSheet& sheet, std::string_view list, AssetManager* manager) {
    sheet.textures.clear();
    if (!manager) return;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view name = trimmed(list.substr(0, comma));
        // With no comma left the whole remainder is this name and the list becomes empty, ending
        // the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty()) continue;
        // A name already taken by another kind of asset gives none: skipped.
        if (MImageAsset* image = manager->getImage(std::string(kParticleFolder) + "/" + std::string(name), false, false))
            sheet.textures.push_back(image);
    }
}

// Only the first character of the first word picks the directive, so "Ex 5" is read as an E line
// with rate 5. The remaining words are read in order, each with a fallback where missing; an
// unknown letter is reported and the line is skipped.
void readLine(ParticleSheet& sheet, char* line, size_t length, const std::string& path, AssetManager* manager) {
    // Only what comes before a NUL inside the line is read.
    length = std::min(length, std::strlen(line));
    TokenReader tokens(line);
    const char* first = tokens.next();
    if (!first) return;
    const char* letter = first;
    switch (*letter) {
        case ';':
            return;
        case 'I': {
            // The line is restored before the raw text after the letter is taken, since the token
            // reader splits it in place.
            tokens.restore();
            const std::string spec(trimmed(restOfLine(line, length, letter)));
            if (spec.empty()) return;
            const ImageReference reference = parseImageReference(kParticleFolder, spec, false, path, 0, manager);
            // An image whose name the writer could not give back is refused with a warning, and
            // the sheet keeps its previous image and blend.
            if (reference.asset && !writableImageName(withoutParticleFolder(reference.asset->path()))) {
                report(LogWarning, "Particles", "%s: the image name %s cannot be written back; no image",
                       path.c_str(), textExcerpt(withoutParticleFolder(reference.asset->path())).c_str());
                return;
            }
            // A spec that resolves to no image also leaves image and blend as they were.
            if (reference.asset) {
                sheet.image = reference.asset;
                sheet.blend = reference.blend;
            }
            return;
        }
        case 'P': {
            tokens.restore();
            return readTextures(sheet, restOfLine(line, length, letter), manager);
        }
        case 'Q': {
            // The max start time defaults to the min, and negative start times become 0; emit and
            // cycle times fall back to 1 and 0 seconds.
            const double startMin = tokens.nextNumber(0);
            const double startMax = tokens.nextNumber(startMin);
            sheet.startTimeMin = std::max(0, secondsToTicks(startMin));
            sheet.startTimeMax = std::max(0, secondsToTicks(startMax));
            sheet.emitTime = secondsTokenToTicks(tokens, 1);
            sheet.cycleTime = secondsTokenToTicks(tokens, 0);
            return;
        }
        case 'E':
            // The max defaults to the min just read, so "E 4" gives 4 and 4 and a bare E line
            // gives 10 and 10.
            sheet.emitRateMin = nextFloat(tokens, 10);
            sheet.emitRateMax = nextFloat(tokens, sheet.emitRateMin);
            return;
        case 'C':
            sheet.perEmissionMin = nextFloat(tokens, 0);
            sheet.perEmissionMax = nextFloat(tokens, sheet.perEmissionMin);
            return;
        case 'Z':
            sheet.total = tokens.nextInt(0);
            return;
        case 'H':
            sheet.shape = tokens.nextInt(0);
            return;
        case 'S':
            // S and T give the max before the min, the same order the writer uses.
            sheet.sizeXMax = nextFloat(tokens, 0);
            sheet.sizeXMin = nextFloat(tokens, 0);
            return;
        case 'T':
            sheet.sizeYMax = nextFloat(tokens, 0);
            sheet.sizeYMin = nextFloat(tokens, 0);
            return;
        case 'D':
            return readRange(tokens, sheet.direction, 1);
        case 'X':
            return readRange(tokens, sheet.sizeX, 1);
        case 'Y':
            return readRange(tokens, sheet.sizeY, 1);
        case 'N':
            return readRange(tokens, sheet.angle, 1);
        case 'V':
            // File velocities are a hundred times the sheet's, matching the writer's ×100; e.g.
            // 150 becomes 1.5.
            return readRange(tokens, sheet.velocity, 0.01f);
        case 'W':
            // y defaults to x before either is scaled, so "W 5" gives 0.0005 for both.
            sheet.windX = nextFloat(tokens, 0);
            sheet.windY = nextFloat(tokens, sheet.windX);
            sheet.windX *= 0.0001f;
            sheet.windY *= 0.0001f;
            return;
        case 'L': {
            // The max life defaults to the min; both are read in seconds and kept in ticks.
            const double lifeMin = tokens.nextNumber(0);
            sheet.lifeMin = secondsToTicks(lifeMin);
            sheet.lifeMax = secondsToTicks(tokens.nextNumber(lifeMin));
            return;
        }
        case 'R':
            return readColour(tokens, sheet.red);
        case 'G':
            return readColour(tokens, sheet.green);
        case 'B':
            return readColour(tokens, sheet.blue);
        case 'A':
            return readColour(tokens, sheet.alpha);
        case 'F':
            // A missing fade falls back to 0.2, not to the sheet's earlier value.
            sheet.fadeIn = nextFloat(tokens, 0.2f);
            sheet.fadeOut = nextFloat(tokens, 0.2f);
            return;
        case 'O':
            // Only the capitals A to Z set a bit, bit 0 for A; any other word is ignored. Bits are
            // only ever set here, so readParticleText clears them before reading.
            if (const char* option = tokens.next())
                if (*option >= 'A' && *option <= 'Z') sheet.options |= 1u << (*option - 'A');
            return;
        default:
            report(LogError, "Assets", "particle system %s -> invalid option %c", path.c_str(), *letter);
            return;
    }
}

// vsnprintf returns the full length even when it had to cut, so at most the 511 characters that
// fit are appended; a negative or zero result appends nothing.
void appendf(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// A path inside the particle folder without that folder.
std::string_view withoutParticleFolder(std::string_view path) {
    // E.g. "data/_interface/particles/smoke.png" gives "smoke.png"; a path equal to the folder, or
    // one that continues without a slash, comes back whole.
    const std::string_view folder = std::string_view(kParticleFolder);
    if (path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/')
        path.remove_prefix(folder.size() + 1);
    return path;
}

// A tick is a hundredth of a second here; e.g. 250 ticks give 2.5.
double seconds(int32_t ticks) { return ticks / 100.0; }

// Both pairs are always written, so reading back goes through readRange's four-number path; scale
// undoes the reader's scale, 100 for velocity.
void appendRange(std::string& out, char letter, const ParticleRange& r, double scale) {
    appendf(out, "%c %.2f %.2f : %.2f %.2f", letter, r.fromMin * scale, r.fromMax * scale, r.toMin * scale,
            r.toMax * scale);
}

// A clear option is written as a commented-out O line, so reading the file back leaves that bit
// clear.
void appendOption(std::string& out, const ParticleSheet& sheet, const char* comment, char letter) {
    out += "; ";
    out += comment;
    out += "\r\n";
    appendf(out, "%sO %c\r\n\r\n", sheet.options & (1u << (letter - 'A')) ? "" : ";", letter);
}

}  // namespace

// Options go to 0 first because O lines only set bits; every other field keeps its earlier value
// unless a line sets it. The sheet is marked loaded even when the text holds no lines.
void readParticleText(ParticleSheet& sheet, std::string_view text, const std::string& path, AssetManager* manager) {
    if (!manager) manager = currentAssetManager();
    sheet.options = 0;
    sheet.loaded = true;
    std::string buffer(text);  // the readers split in place
    LineReader lines(buffer.data(), buffer.size());
    while (char* line = lines.next()) readLine(sheet, line, lines.length(), path, manager);
}

// Each directive follows a ';' line naming its fields and uses the inverse of readLine's scales:
// times in seconds, velocity ×100, wind ×10000, colours ×255.
std::string particleFileText(const ParticleSheet& s) {
    std::string out;
    if (const MImageAsset* image = s.image) {
        out += "; image <image> <blend-mode> <fps> <first-frame> <first-frame-delay> <frame-width> <frame-height>\r\n";
        // The frame shares keep six decimals so that 1 / share gives the
        // column and row counts back.
        const std::string name(withoutParticleFolder(image->path()));
        // The max with 1 keeps a zero column or row count from dividing by zero; e.g. 4 columns
        // give 0.250000. The delay is written divided by 100.
        appendf(out, "I %s %d %.2f %d %.2f %.6f %.6f\r\n\r\n", name.c_str(), static_cast<int>(s.blend),
                static_cast<double>(image->framesPerSecond), static_cast<int>(image->startFrame),
                image->delay / 100.0, 1.0 / std::max<int>(1, image->columns), 1.0 / std::max<int>(1, image->rows));
    }
    out += "; <min-start-time> <max-start-time> <emit-time> <life-time>\r\n";
    appendf(out, "Q %.2f %.2f %.2f %.2f", seconds(s.startTimeMin), seconds(s.startTimeMax), seconds(s.emitTime),
            seconds(s.cycleTime));
    out += "; emit rate <min> <max>\r\n";
    appendf(out, "E %.2f %.2f", s.emitRateMin, s.emitRateMax);
    out += "; emit count <min> <max>\r\n";
    appendf(out, "C %.2f %.2f", s.perEmissionMin, s.perEmissionMax);
    out += "; total particles to emit\r\n";
    appendf(out, "Z %d", static_cast<int>(s.total));
    out += "; shape\r\n";
    appendf(out, "H %d", static_cast<int>(s.shape));
    out += "; emitter size x <max> <min>\r\n";
    appendf(out, "S %.2f %.2f", s.sizeXMax, s.sizeXMin);
    out += "; emitter size y <max> <min>\r\n";
    appendf(out, "T %.2f %.2f", s.sizeYMax, s.sizeYMin);
    out += "; spawn direction <min> <max> : <min> <max>\r\n";
    appendRange(out, 'D', s.direction, 1);
    out += "; spawn velocity <min> <max> : <min> <max>\r\n";
    appendRange(out, 'V', s.velocity, 100);
    out += "; wind <wind-x> <wind-y>\r\n";
    appendf(out, "W %.2f %.2f", s.windX * 10000.0, s.windY * 10000.0);
    out += "; particles life-time <min> <max>\r\n";
    appendf(out, "L %.2f %.2f", seconds(s.lifeMin), seconds(s.lifeMax));
    out += "; color R <from> <to>\r\n";
    appendf(out, "R %.2f %.2f", s.red[0] * 255.0, s.red[1] * 255.0);
    out += "; color G <from> <to>\r\n";
    appendf(out, "G %.2f %.2f", s.green[0] * 255.0, s.green[1] * 255.0);
    out += "; color B <from> <to>\r\n";
    appendf(out, "B %.2f %.2f", s.blue[0] * 255.0, s.blue[1] * 255.0);
    out += "; alpha <from> <to>\r\n";
    appendf(out, "A %.2f %.2f", s.alpha[0] * 255.0, s.alpha[1] * 255.0);
    out += "; fadein, fadeout\r\n";
    appendf(out, "F %.2f %.2f", s.fadeIn, s.fadeOut);
    out += "; size x <min> <max> : <min> <max>\r\n";
    appendRange(out, 'X', s.sizeX, 1);
    out += "; size y <min> <max> : <min> <max>\r\n";
    appendRange(out, 'Y', s.sizeY, 1);
    out += "; angle <min> <max> : <min> <max>\r\n";
    appendRange(out, 'N', s.angle, 1);
    appendOption(out, s, "keep size aspect (size y = size x)", 'A');
    appendOption(out, s, "absolute particles", 'B');
    appendOption(out, s, "independent alpha", 'I');
    appendOption(out, s, "apply owner scale", 'S');
    appendOption(out, s, "apply owner angle", 'G');
    appendOption(out, s, "use different textures", 'R');
    out += "; additional textures\r\n";
    out += "P ";
    // An empty list still writes a P line, so reading back clears the textures.
    if (s.textures.empty()) {
        out += "\r\n";
    } else {
        std::string names;
        for (size_t i = 0; i < s.textures.size(); ++i) {
            if (i > 0) names += ",";
            // A null entry leaves an empty name between commas, which readTextures skips when
            // reading.
            if (s.textures[i]) names += withoutParticleFolder(s.textures[i]->path());
        }
        out += names;
        out += " \r\n";
    }
    return out;
}

}  // namespace mengine
