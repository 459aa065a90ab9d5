/*
 * Tests the reading and writing of particle sheet text, the named script options and the managed
 * particle asset. The read helper parses text into a fresh sheet under a fixed path, so image
 * names resolve in that path's folder. Parser tests cover defaults, each letter with missing
 * numbers, four-number ranges, unknown letters and image and texture lines. Writer tests compare
 * particleFileText with kWritten byte for byte and check round trips. Option tests follow unit
 * conversions, and the ParticleAsset fixture mounts an in-memory archive to follow use counts
 * through load and release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/files/resource.h"
#include "core/particles/particle_system.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;

namespace {

// Each call starts from a default-constructed sheet, so a result shows the defaults plus whatever
// the text sets; the path's folder, data/_interface/particles/, is joined to every image and
// texture name.
ParticleSheet read(const std::string& text, AssetManager& manager) {
    ParticleSheet sheet;
    readParticleText(sheet, text, "data/_interface/particles/test.particles", &manager);
    return sheet;
}

// Text holding only a comment and a blank line still marks the sheet loaded. Times are in
// hundredths of a second, as the Q and L cases show (0.5 becomes 50), so emitTime 100 is one
// second.
TEST(ParticleFile, AFileWithoutLinesKeepsTheDefaults) {
    AssetManager manager;
    const ParticleSheet s = read("; only a comment\r\n\r\n", manager);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s.image, nullptr);
    EXPECT_EQ(s.emitTime, 100);
    EXPECT_EQ(s.cycleTime, 0);
    EXPECT_FLOAT_EQ(s.emitRateMin, 10);
    EXPECT_FLOAT_EQ(s.perEmissionMax, 1);
    EXPECT_EQ(s.lifeMin, 100);
    EXPECT_EQ(s.lifeMax, 100);
    EXPECT_FLOAT_EQ(s.alpha[1], 1);
    EXPECT_FLOAT_EQ(s.fadeIn, 0.25f);
    EXPECT_FLOAT_EQ(s.fadeOut, 0.25f);
    EXPECT_EQ(s.options, 0u);
}

// One letter line and the check run on the sheet read from it; a std::function lets each case
// assert different fields.
struct LineCase {
    const char* line;
    std::function<void(const ParticleSheet&)> check;
};

// A single number fills both min and max ("Q 0.25" gives 25 and 25), negative times become 0, V
// divides by 100, W gives 100 to both wind axes as 0.01, and colours divide by 255 (51 becomes
// 0.2). Bare letters differ: "E" and "Q" keep their defaults, while "C" and "L" set zero. S and T
// take max before min. O lines add up, and "z" or "1" add no bit. Tabs and repeated spaces both
// separate numbers.
TEST(ParticleFile, EveryLetterWithItsMissingNumbers) {
    const LineCase cases[] = {
        {"Q", [](const ParticleSheet& s) { EXPECT_EQ(s.startTimeMin, 0); EXPECT_EQ(s.emitTime, 100); EXPECT_EQ(s.cycleTime, 0); }},
        {"Q 0.5 1 2 3", [](const ParticleSheet& s) { EXPECT_EQ(s.startTimeMin, 50); EXPECT_EQ(s.startTimeMax, 100); EXPECT_EQ(s.emitTime, 200); EXPECT_EQ(s.cycleTime, 300); }},
        {"Q 0.25", [](const ParticleSheet& s) { EXPECT_EQ(s.startTimeMin, 25); EXPECT_EQ(s.startTimeMax, 25); }},
        {"Q -1 -2", [](const ParticleSheet& s) { EXPECT_EQ(s.startTimeMin, 0); EXPECT_EQ(s.startTimeMax, 0); }},
        {"E 5", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.emitRateMin, 5); EXPECT_FLOAT_EQ(s.emitRateMax, 5); }},
        {"E", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.emitRateMin, 10); EXPECT_FLOAT_EQ(s.emitRateMax, 10); }},
        {"C", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.perEmissionMin, 0); EXPECT_FLOAT_EQ(s.perEmissionMax, 0); }},
        {"C 2 4", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.perEmissionMin, 2); EXPECT_FLOAT_EQ(s.perEmissionMax, 4); }},
        {"Z 7", [](const ParticleSheet& s) { EXPECT_EQ(s.total, 7); }},
        {"H 2", [](const ParticleSheet& s) { EXPECT_EQ(s.shape, 2); }},
        {"S 10", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.sizeXMax, 10); EXPECT_FLOAT_EQ(s.sizeXMin, 0); }},
        {"T 8 3", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.sizeYMax, 8); EXPECT_FLOAT_EQ(s.sizeYMin, 3); }},
        {"V 100 200", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.velocity.fromMin, 1); EXPECT_FLOAT_EQ(s.velocity.toMax, 2); }},
        {"W 100", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.windX, 0.01f); EXPECT_FLOAT_EQ(s.windY, 0.01f); }},
        {"L 0.5", [](const ParticleSheet& s) { EXPECT_EQ(s.lifeMin, 50); EXPECT_EQ(s.lifeMax, 50); }},
        {"L", [](const ParticleSheet& s) { EXPECT_EQ(s.lifeMin, 0); EXPECT_EQ(s.lifeMax, 0); }},
        {"R 255 0", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.red[0], 1); EXPECT_FLOAT_EQ(s.red[1], 0); }},
        {"G 51", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.green[0], 0.2f); EXPECT_FLOAT_EQ(s.green[1], 0.2f); }},
        {"A", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.alpha[0], 1); EXPECT_FLOAT_EQ(s.alpha[1], 1); }},
        {"F", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.fadeIn, 0.2f); EXPECT_FLOAT_EQ(s.fadeOut, 0.2f); }},
        {"F 0.1 0.5", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.fadeIn, 0.1f); EXPECT_FLOAT_EQ(s.fadeOut, 0.5f); }},
        {"O A\nO R\nO z\nO 1", [](const ParticleSheet& s) { EXPECT_EQ(s.options, ParticleKeepAspect | ParticleTextures); }},
        {"\tE\t3  4 ", [](const ParticleSheet& s) { EXPECT_FLOAT_EQ(s.emitRateMin, 3); EXPECT_FLOAT_EQ(s.emitRateMax, 4); }},
    };
    // Each case gets its own manager so images registered by one case cannot reach the next;
    // SCOPED_TRACE names the failing line.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        AssetManager manager;
        c.check(read(c.line, manager));
    }
}

// A range line is "from-min from-max : to-min to-max". One number fills all four. Without a number
// after a colon, the to pair copies the from pair, as it does after "x" or a bare trailing colon.
// One number after the colon fills both to values ("D 1 : 3" gives 1, 1, 3, 3). A ';' starts a
// comment that ends the numbers.
TEST(ParticleFile, FourNumberRangesInEveryForm) {
    struct Case {
        const char* line;
        ParticleRange expected;
    } cases[] = {
        {"D 1", {1, 1, 1, 1}},
        {"D 1 2", {1, 2, 1, 2}},
        {"D 1 : 3", {1, 1, 3, 3}},
        {"D 1 2 : 3", {1, 2, 3, 3}},
        {"D 1 2 : 3 4", {1, 2, 3, 4}},
        {"D 1 2 x 3 4", {1, 2, 1, 2}},
        {"D 1 2 :", {1, 2, 1, 2}},
        {"D 1 2 : 3 4; a comment", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AssetManager manager;
        const ParticleSheet s = read(c.line, manager);
        EXPECT_FLOAT_EQ(s.direction.fromMin, c.expected.fromMin);
        EXPECT_FLOAT_EQ(s.direction.fromMax, c.expected.fromMax);
        EXPECT_FLOAT_EQ(s.direction.toMin, c.expected.toMin);
        EXPECT_FLOAT_EQ(s.direction.toMax, c.expected.toMax);
    }
    // Reads into a sheet filled beforehand, so the check can tell "unchanged" from "reset to
    // defaults".
    AssetManager manager;
    ParticleSheet s;
    s.sizeX = {5, 6, 7, 8};
    readParticleText(s, "X\n", "p", &manager);
    EXPECT_FLOAT_EQ(s.sizeX.toMax, 8) << "a range line without numbers changes nothing";
}

// A read into an existing sheet clears every option bit first, but leaves fields no line sets:
// emitRateMin stays 3 and is not reset to 10.
TEST(ParticleFile, ALoadClearsOptionsAndKeepsWhatNoLineSets) {
    AssetManager manager;
    ParticleSheet s;
    s.options = ParticleAbsolute;
    s.emitRateMin = 3;
    readParticleText(s, "Z 4\n", "p", &manager);
    EXPECT_EQ(s.options, 0u);
    EXPECT_FLOAT_EQ(s.emitRateMin, 3);
    EXPECT_EQ(s.total, 4);
}

// The log names the sheet's path and the unknown letter, and the next line is still read, so E 4
// takes effect.
TEST(ParticleFile, AnUnknownLetterIsReportedAndSkipped) {
    AssetManager manager;
    LogCapture log;
    const ParticleSheet s = read("K 1 2\nE 4\n", manager);
    EXPECT_TRUE(log.contains("particle system data/_interface/particles/test.particles -> invalid option K"));
    EXPECT_FLOAT_EQ(s.emitRateMin, 4);
}

// The line holds name, blend, fps, first frame, first-frame delay, frame width and frame height.
// Frame sizes are fractions of the picture: 0.25 gives 4 columns and 0.5 gives 2 rows. The delay
// 0.5 is stored as 50 hundredths. Reading only registers the picture, so its use count stays 0
// until the asset load at ParticleAsset takes it.
TEST(ParticleFile, ImageLineSetsPictureBlendAndFrames) {
    AssetManager manager;
    const ParticleSheet s = read("I spark.png 1 12 2 0.5 0.25 0.5\n", manager);
    ASSERT_NE(s.image, nullptr);
    EXPECT_EQ(s.image->path(), "data/_interface/particles/spark.png");
    EXPECT_EQ(s.blend, 1);
    EXPECT_EQ(s.image->columns, 4);
    EXPECT_EQ(s.image->rows, 2);
    EXPECT_EQ(s.image->delay, 50);
    EXPECT_EQ(s.image->startFrame, 2);
    EXPECT_EQ(s.image->useCount, 0) << "registered, not taken";
}

// Only the last path part is kept and joined to the sheet's folder, and the folder part is logged
// with the sheet's path.
TEST(ParticleFile, AnImageWithAFolderIsReportedAndItsNameUsed) {
    AssetManager manager;
    LogCapture log;
    const ParticleSheet s = read("I other/dust.png\n", manager);
    ASSERT_NE(s.image, nullptr);
    EXPECT_EQ(s.image->path(), "data/_interface/particles/dust.png");
    EXPECT_TRUE(log.contains("[data/_interface/particles/test.particles] image filename cannot be absolute: other/dust.png"));
}

TEST(ParticleFile, AnImageNameTheLineCannotHoldIsRefused) {
    // An open quote makes the rest of a written line one word: such a name
    // would come back as another one, so it is refused and the sheet keeps
    // no picture; written and read again, the sheet stays the same.
    for (const char* text : {"I!'\366\273\n", "I 'a.png\n", "I a\"b.png 1\n"}) {
        AssetManager manager;
        LogCapture log;
        const ParticleSheet s = read(text, manager);
        EXPECT_EQ(s.image, nullptr) << text;
        // Each refusal is logged, and log.all() shows the whole log when the message is missing.
        EXPECT_TRUE(log.contains("cannot be written back")) << log.all();
        const std::string written = particleFileText(s);
        EXPECT_EQ(particleFileText(read(written, manager)), written) << text;
    }
}

// The first read sets one picture and one texture, so the second read shows what the bare lines
// change.
TEST(ParticleFile, BareImageAndTextureLinesReadNothingPastTheirEnd) {
    AssetManager manager;
    ParticleSheet s;
    readParticleText(s, "I a.png\nP b.png\n", "p", &manager);
    ASSERT_NE(s.image, nullptr);
    ASSERT_EQ(s.textures.size(), 1u);
    // A bare I leaves the picture; a bare P (or "P ") clears the textures.
    readParticleText(s, "I\nP", "p", &manager);
    EXPECT_EQ(s.image->path(), "data/_interface/particles/a.png");
    EXPECT_TRUE(s.textures.empty());
    // A later P line replaces the list instead of adding to it; "P " followed by CR holds no name,
    // so the list ends empty.
    readParticleText(s, "P b.png\nP \r\n", "p", &manager);
    EXPECT_TRUE(s.textures.empty());
}

// Names are split on commas and trimmed of spaces, tabs and CR. Empty entries, between two commas
// or after the last one, are dropped, and order is kept.
TEST(ParticleFile, TextureNamesAreTrimmedAndEmptyOnesSkipped) {
    AssetManager manager;
    const ParticleSheet s = read("P  a.png , b.png,,\tc.png \r\n", manager);
    ASSERT_EQ(s.textures.size(), 3u);
    EXPECT_EQ(s.textures[0]->path(), "data/_interface/particles/a.png");
    EXPECT_EQ(s.textures[1]->path(), "data/_interface/particles/b.png");
    EXPECT_EQ(s.textures[2]->path(), "data/_interface/particles/c.png");
}

// Exact writer output for kSource. Lines end in CRLF, and each line's trailing comment is the
// header of the line after it. Numbers get two decimals, frame width and height six, and Z and H
// are whole. Every option letter gets its own header; letters not set are written behind ';', so
// reading them back sets nothing.
const char kWritten[] =
    "; image <image> <blend-mode> <fps> <first-frame> <first-frame-delay> <frame-width> <frame-height>\r\n"
    "I spark.png 1 12.00 0 0.50 0.083333 0.500000\r\n\r\n"
    "; <min-start-time> <max-start-time> <emit-time> <life-time>\r\n"
    "Q 0.50 1.00 2.00 3.00; emit rate <min> <max>\r\n"
    "E 5.00 6.00; emit count <min> <max>\r\n"
    "C 1.00 2.00; total particles to emit\r\n"
    "Z 9; shape\r\n"
    "H 1; emitter size x <max> <min>\r\n"
    "S 10.00 2.00; emitter size y <max> <min>\r\n"
    "T 4.00 1.00; spawn direction <min> <max> : <min> <max>\r\n"
    "D 0.00 90.00 : 180.00 270.00; spawn velocity <min> <max> : <min> <max>\r\n"
    "V 50.00 60.00 : 70.00 80.00; wind <wind-x> <wind-y>\r\n"
    "W 10.00 -20.00; particles life-time <min> <max>\r\n"
    "L 0.50 1.50; color R <from> <to>\r\n"
    "R 255.00 0.00; color G <from> <to>\r\n"
    "G 51.00 102.00; color B <from> <to>\r\n"
    "B 0.00 255.00; alpha <from> <to>\r\n"
    "A 255.00 0.00; fadein, fadeout\r\n"
    "F 0.10 0.30; size x <min> <max> : <min> <max>\r\n"
    "X 4.00 8.00 : 1.00 2.00; size y <min> <max> : <min> <max>\r\n"
    "Y 3.00 3.00 : 3.00 3.00; angle <min> <max> : <min> <max>\r\n"
    "N 0.00 45.00 : 90.00 180.00; keep size aspect (size y = size x)\r\n"
    "O A\r\n\r\n"
    "; absolute particles\r\n"
    ";O B\r\n\r\n"
    "; independent alpha\r\n"
    ";O I\r\n\r\n"
    "; apply owner scale\r\n"
    "O S\r\n\r\n"
    "; apply owner angle\r\n"
    ";O G\r\n\r\n"
    "; use different textures\r\n"
    "O R\r\n\r\n"
    "; additional textures\r\n"
    "P a.png,b.png \r\n";

// The same sheet written loosely: "Y 3" fills all four Y values, as the written "Y 3.00 3.00 :
// 3.00 3.00" shows. "O M" has no written line because the writer skips letters without a meaning.
const char kSource[] =
    "I spark.png 1 12 0 0.5 0.083333 0.5\n"
    "Q 0.5 1 2 3\nE 5 6\nC 1 2\nZ 9\nH 1\nS 10 2\nT 4 1\nD 0 90 : 180 270\nV 50 60 : 70 80\nW 10 -20\n"
    "L 0.5 1.5\nR 255 0\nG 51 102\nB 0 255\nA 255 0\nF 0.1 0.3\nX 4 8 : 1 2\nY 3\nN 0 45 : 90 180\n"
    "O A\nO S\nO R\nO M\nP a.png, b.png\n";

TEST(ParticleFile, SaveWritesTheTextsByteForByte) {
    AssetManager manager;
    const ParticleSheet s = read(kSource, manager);
    // The two texts must match byte for byte, so any change to number formats, headers or line
    // ends shows up here.
    EXPECT_EQ(particleFileText(s), kWritten);
}

TEST(ParticleFile, WithoutPictureOrTexturesTheWriterSkipsTheImageLine) {
    AssetManager manager;
    // An empty text gives a sheet with no picture and no textures. The output then starts with the
    // timing header, and still ends with the empty P line; 27 is the length of "; additional
    // textures\r\nP \r\n".
    const std::string text = particleFileText(read("", manager));
    EXPECT_EQ(text.rfind("; <min-start-time>", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 27), "; additional textures\r\nP \r\n");
}

// Options are compared through a mask of the six letters the writer emits, so the unwritten M bit
// cannot fail the check. Each option value must agree within 0.005, half the step of a two-decimal
// number.
TEST(ParticleFile, WhatIsWrittenReadsBackToTheSameSheet) {
    AssetManager manager;
    const ParticleSheet a = read(kSource, manager);
    ParticleSheet b;
    readParticleText(b, particleFileText(a), "p", &manager);
    EXPECT_EQ(particleFileText(b), particleFileText(a));
    EXPECT_EQ(b.options, a.options & (ParticleKeepAspect | ParticleAbsolute | ParticleOwnAlpha | ParticleOwnerScale |
                                      ParticleOwnerAngle | ParticleTextures));
    EXPECT_EQ(b.textures, a.textures);
    EXPECT_EQ(b.image, a.image);
    for (std::string_view name : particleOptionNames()) {
        // Letters without a meaning are not written.
        if (name == "ps_option_m") continue;
        double va = 0, vb = 0;
        ASSERT_TRUE(getParticleOption(a, name, va));
        ASSERT_TRUE(getParticleOption(b, name, vb));
        EXPECT_NEAR(va, vb, 0.005) << name;
    }
}

// Column and row counts up to 127, the int8_t range, are written as six-decimal fractions. Each
// must print without an exponent and read back as the same whole count; for 7 columns that is
// 0.142857, which must come back as 7.
TEST(ParticleFile, FrameCountsComeBackWhole) {
    for (int columns : {1, 2, 3, 7, 12, 15, 16, 18, 64, 127}) {
        SCOPED_TRACE(columns);
        AssetManager manager;
        ParticleSheet s = read("I f.png\n", manager);
        s.image->columns = static_cast<int8_t>(columns);
        s.image->rows = static_cast<int8_t>(columns);
        const std::string text = particleFileText(s);
        const size_t line = text.find("\nI ");
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(text.substr(line, text.find('\r', line) - line).find_first_of("eE"), std::string::npos)
            << "no exponent";
        // Resetting to 1 first makes the read, not leftover state, responsible for the counts
        // checked below.
        s.image->columns = s.image->rows = 1;
        readParticleText(s, text, "p", &manager);
        EXPECT_EQ(s.image->columns, columns);
        EXPECT_EQ(s.image->rows, columns);
    }
}

// 75 names. Flags (ps_is_additive and every ps_option_ name) get 1, all others get 12.34. The
// particle total and emit shape are stored whole, so 12.34 reads back as 12; everything else must
// come back within 1e-3 in script units.
TEST(ParticleOptions, EveryNameRoundTripsInScriptUnits) {
    const std::vector<std::string_view> names = particleOptionNames();
    EXPECT_EQ(names.size(), 75u);
    for (std::string_view name : names) {
        SCOPED_TRACE(name);
        ParticleSheet s;
        const bool flag = name == "ps_is_additive" || name.substr(0, 10) == "ps_option_";
        const double value = flag ? 1 : 12.34;
        ASSERT_TRUE(setParticleOption(s, name, value));
        double back = -1;
        ASSERT_TRUE(getParticleOption(s, name, back));
        const bool whole = name == "ps_particles_to_emit" || name == "ps_emit_shape";
        EXPECT_NEAR(back, whole ? 12 : value, 1e-3);
    }
}

// Conversions: 1.5 seconds becomes 150 hundredths, wind 100 becomes 0.01 and colour 51 becomes
// 0.2. A total of 2.5 becomes 3. For flags, 0.4 leaves B clear and 0.6 sets G. Blend mode 2 is
// stored as is, and 7 falls back to 0.
TEST(ParticleOptions, ConversionsIntoTheSheet) {
    ParticleSheet s;
    setParticleOption(s, "ps_emit_life_time", 1.5);
    setParticleOption(s, "ps_wind_x", 100);
    setParticleOption(s, "ps_color_g_to", 51);
    setParticleOption(s, "ps_particles_to_emit", 2.5);
    setParticleOption(s, "ps_option_b", 0.4);
    setParticleOption(s, "ps_option_g", 0.6);
    EXPECT_EQ(s.emitTime, 150);
    EXPECT_FLOAT_EQ(s.windX, 0.01f);
    EXPECT_FLOAT_EQ(s.green[1], 0.2f);
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.options, static_cast<uint32_t>(ParticleOwnerAngle));
    double v = 0;
    setParticleOption(s, "ps_is_additive", 2);
    EXPECT_EQ(s.blend, 2);
    getParticleOption(s, "ps_is_additive", v);
    EXPECT_EQ(v, 0) << "only the additive mode reads as 1";
    setParticleOption(s, "ps_is_additive", 7);
    EXPECT_EQ(s.blend, 0);
}

// Only exact names from the list are accepted, and the bare "ps_option_" prefix is not one. NaN
// and infinity are refused and leave the default 10. A huge but finite value is accepted yet
// stored as a finite float.
TEST(ParticleOptions, UnknownNamesAndValuesThatAreNotFiniteAreRefused) {
    ParticleSheet s;
    double v = 0;
    EXPECT_FALSE(setParticleOption(s, "ps_emmiter_size_x_from_min", 1));
    EXPECT_FALSE(getParticleOption(s, "ps_option_", v));
    EXPECT_FALSE(setParticleOption(s, "ps_emit_rate_min", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(setParticleOption(s, "ps_emit_rate_min", std::numeric_limits<double>::infinity()));
    EXPECT_FLOAT_EQ(s.emitRateMin, 10);
    ASSERT_TRUE(setParticleOption(s, "ps_size_x_to_max", 1e300));
    EXPECT_TRUE(std::isfinite(s.sizeX.toMax));
}

// mount replaces every mounted archive with one in-memory archive of path and content pairs.
// TearDown unmounts it so the global resources do not carry into other tests.
class ParticleAsset : public ::testing::Test {
protected:
    void mount(std::vector<std::pair<std::string, std::string>> files) {
        resources().unmountAll();
        resources().mountArchive(makeMemoryArchive(std::move(files)));
    }
    void TearDown() override { resources().unmountAll(); }
};

// The first getParticleSystem loads the file and takes one use of the picture and of each texture.
// The second call returns the same asset and adds a use. Only the second release unloads it and
// gives the picture uses back; the sheet keeps its image pointer after unloading.
TEST_F(ParticleAsset, LoadTakesItsPicturesAndUnloadGivesThemBack) {
    mount({{"data/_interface/particles/fire.particles", "I spark.png\nP a.png,b.png\nE 4\n"}});
    AssetManager manager;
    MParticleSystemAsset* fire = getParticleSystem(manager, "data/_interface/particles/fire.particles");
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->isLoaded());
    EXPECT_EQ(fire->useCount, 1);
    EXPECT_FLOAT_EQ(fire->sheet.emitRateMin, 4);
    ASSERT_NE(fire->sheet.image, nullptr);
    EXPECT_EQ(fire->sheet.image->useCount, 1);
    EXPECT_EQ(fire->sheet.textures[1]->useCount, 1);
    EXPECT_EQ(getParticleSystem(manager, "data/_interface/particles/fire.particles"), fire);
    EXPECT_EQ(fire->useCount, 2);
    manager.release(fire);
    manager.release(fire);
    EXPECT_FALSE(fire->isLoaded());
    EXPECT_EQ(fire->sheet.image->useCount, 0);
    EXPECT_EQ(fire->sheet.textures[0]->useCount, 0);
}

// A missing and an empty file both still yield an asset object, which is dereferenced directly
// here, only not loaded.
TEST_F(ParticleAsset, AMissingOrEmptyFileLeavesItNotLoaded) {
    mount({{"data/_interface/particles/empty.particles", ""}});
    AssetManager manager;
    EXPECT_FALSE(getParticleSystem(manager, "data/_interface/particles/none.particles")->isLoaded());
    EXPECT_FALSE(getParticleSystem(manager, "data/_interface/particles/empty.particles")->isLoaded());
}

// The saved file must equal kWritten and leave no ".tmp" file beside it. Saving under a path whose
// parent is an ordinary file must fail and log at least one line.
TEST_F(ParticleAsset, SavedThroughATemporaryFileAndReadBack) {
    testing_support::TempDir dir;
    AssetManager manager;
    const ParticleSheet s = read(kSource, manager);
    const std::string path = dir / "data/_interface/particles/fire.particles";
    ASSERT_TRUE(saveParticleFile(s, path));
    EXPECT_EQ(testing_support::readFile(path), kWritten);
    EXPECT_FALSE(testing_support::fileExists(path + ".tmp"));
    LogCapture log;
    testing_support::writeFile(dir / "blocked", "a file where a folder should be");
    EXPECT_FALSE(saveParticleFile(s, dir / "blocked/fire.particles"));
    EXPECT_FALSE(log.lines().empty());
}

}  // namespace
