// Bitmap fonts: the glyph file reader, text decoding with colour tags,
// widths, layout (wrapping, overflow, CJK, justification, alignment, the
// character limit) and drawing in a box; the font table's lookup and
// loading fonts made by tools/make_font.sh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assets/asset_manager.h"
#include "core/text/font.h"
#include "core/assets/image_asset.h"
#include "core/files/resource.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;

namespace {

// A font with round numbers: every letter advances 10, the space 5, 'W' 20
// with a pre-offset of 2 and a y offset of 3; line height 16; CJK 20.
const char* const kTestFont =
    "FONT 1 1 8 made by hand\n"
    "65 0 0 9 15 10 16 0 0 0\n"      // A
    "66 10 0 19 15 10 16 0 0 0\n"    // B
    "67 20 0 29 15 10 16 0 0 0\n"    // C
    "87 30 0 49 15 20 16 0 2 3\n"    // W
    "32 50 0 54 15 5 16 0 0 0\n"     // space
    "12354 60 0 79 15 20 16 0 0 0\n" // あ
    "26085 80 0 99 15 20 16 0 0 0\n" // 日
    "33 100 0 104 15 5 16 0 0 0\n";  // !

std::unique_ptr<MFontBitmapType> testFont(float lineSpacing = 0) {
    auto font = std::make_unique<MFontBitmapType>();
    int pages = 0;
    EXPECT_TRUE(font->readGlyphFile(kTestFont, "test.font", pages));
    EXPECT_EQ(pages, 1);
    font->lineSpacing = lineSpacing;
    return font;
}

struct Recorded {
    std::vector<GlyphQuad> quads;
    GlyphSink sink() {
        return [this](const GlyphQuad& q) { quads.push_back(q); };
    }
    std::string text() const {
        std::string s;
        for (const auto& q : quads) s += q.code < 128 ? static_cast<char>(q.code) : '?';
        return s;
    }
};

TextLayoutRequest box(float width, int align = AlignLeft) {
    TextLayoutRequest r;
    r.left = 0;
    r.right = width;
    r.alignType = align;
    return r;
}

// The lines of a laid-out text: y of each glyph groups them.
std::vector<std::string> lines(const Recorded& rec) {
    std::vector<std::string> out;
    float lastY = -1e9f;
    for (const auto& q : rec.quads) {
        float y = q.y - (q.code == 'W' ? 3 : 0);
        if (y != lastY) out.emplace_back();
        lastY = y;
        out.back() += q.code < 128 ? static_cast<char>(q.code) : '#';
    }
    return out;
}

}  // namespace

TEST(FontFile, HeaderAndRecordFaultsAreRejectedOrSkipped) {
    struct Case {
        const char* text;
        bool accepted;
        size_t glyphs;
    } cases[] = {
        {"FONT 1 1 1\n65 0 0 9 15 10 16 0 0 0\n", true, 1},
        {"FONX 1 1 1\n65 0 0 9 15 10 16 0 0 0\n", false, 0},
        {"FONT 2 1 1\n65 0 0 9 15 10 16 0 0 0\n", false, 0},
        {"FONT 1 9 1\n", false, 0},            // more pages than a font holds
        {"FONT 1 1 -4\n", false, 0},
        {"FONT 1\n", false, 0},
        {"", false, 0},
        // A glyph on a page the font does not have, a negative code, an
        // inverted rectangle and a short line are dropped.
        {"FONT 1 2 5\n65 0 0 9 15 10 16 5 0 0\n-3 0 0 9 15 10 16 0 0 0\n66 9 0 0 15 10 16 0 0 0\n67 1 2\n"
         "68 0 0 9 15 10 16 1 0 0\n",
         true, 1},
        // Fewer glyph lines than declared: the ones present count.
        {"FONT 1 1 3\r\n65 0 0 9 15 10 16 0 0 0\r\n", true, 1},
    };
    for (const auto& c : cases) {
        LogCapture log;
        MFontBitmapType font;
        int pages = 0;
        EXPECT_EQ(font.readGlyphFile(c.text, "case.font", pages), c.accepted) << c.text;
        EXPECT_EQ(font.glyphCount(), c.glyphs) << c.text;
    }
}

TEST(FontFile, GlyphIndexSpansBlocksAndMissingGlyphsTakeNoSpace) {
    auto font = testFont();
    EXPECT_EQ(font->LineHeight(), 16);
    EXPECT_TRUE(font->HasGlyph('A'));
    EXPECT_TRUE(font->HasGlyph(26085));
    EXPECT_FALSE(font->HasGlyph('Z'));
    EXPECT_FALSE(font->HasGlyph(26085 + 2048));  // same index in another block
    EXPECT_FLOAT_EQ(font->CharAdvance('W', 1), 23);
    EXPECT_FLOAT_EQ(font->CharAdvance('Z', 1), 0);
    EXPECT_FLOAT_EQ(font->CharAdvance(0, 1), 0);
    EXPECT_FLOAT_EQ(font->CharOffset('W'), 2);

    struct Case {
        const char* text;
        float extra, scale, width;
    } cases[] = {
        {"AB", 0, 1, 20},
        {"AW", 0, 1, 32},   // W's pre-offset counts after the first glyph
        {"WA", 0, 1, 30},   // ... but not on the first
        {"AZB", 0, 1, 20},  // Z has no glyph
        {"AB", 1, 2, 44},
        {"", 0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(font->TextWidth(c.text, c.extra, c.scale, EncodingUtf8), c.width) << c.text;
}

TEST(FontText, EncodingsDecodeToTheSameCodePoints) {
    const std::vector<uint32_t> expected = {'A', 0xE4, 0x65E5, 0x1F600};
    auto codes = [](std::string_view bytes, int encoding) {
        std::vector<DecodedCharacter> out;
        decodeText(bytes, encoding, out);
        std::vector<uint32_t> c;
        for (auto& d : out) c.push_back(d.code);
        return c;
    };
    EXPECT_EQ(codes("A\xC3\xA4\xE6\x97\xA5\xF0\x9F\x98\x80", EncodingUtf8), expected);
    EXPECT_EQ(codes("A\xC3\xA4\xE6\x97\xA5\xF0\x9F\x98\x80", -1), expected);
    EXPECT_EQ(codes(std::string("A\0\xE4\0\xE5\x65\x3D\xD8\x00\xDE", 10), EncodingUtf16LittleEndian), expected);
    EXPECT_EQ(codes(std::string("\0A\0\xE4\x65\xE5\xD8\x3D\xDE\x00", 10), EncodingUtf16Swapped), expected);
    EXPECT_EQ(codes(std::string("A\0\0\0\xE4\0\0\0\xE5\x65\0\0\x00\xF6\x01\0", 16), EncodingUtf32), expected);
    EXPECT_EQ(codes("A\xE4", EncodingBytes), (std::vector<uint32_t>{'A', 0xE4}));

    // Malformed input never reads past its end.
    EXPECT_EQ(codes("\xF0\x9F", EncodingUtf8), (std::vector<uint32_t>{}));
    EXPECT_EQ(codes("A\x80" "B", EncodingUtf8), (std::vector<uint32_t>{'A', 0xFFFD, 'B'}));
    EXPECT_EQ(codes("A\xC3", EncodingUtf8), (std::vector<uint32_t>{'A'}));
    EXPECT_EQ(codes(std::string("\x3D\xD8", 2), EncodingUtf16LittleEndian), (std::vector<uint32_t>{0xFFFD}));
    EXPECT_EQ(codes(std::string("A\0\0", 3), EncodingUtf16LittleEndian), (std::vector<uint32_t>{'A'}));
    EXPECT_EQ(codes(std::string("\xFF\xFF\xFF\xFF", 4), EncodingUtf32), (std::vector<uint32_t>{0xFFFD}));
    EXPECT_EQ(codes(std::string("A\0B", 3), EncodingUtf8), (std::vector<uint32_t>{'A'}));
}

TEST(FontText, ColourTagsAreNotDrawnAndColourTheirCharacters) {
    auto font = testFont();
    font->SetColor(SDL_Color{255, 255, 255, 128});
    Recorded rec;
    font->DrawText(rec.sink(), "A{c:FF0000}B{/c}C{x}{cFF00FF00}", 0, 0, 0, 1, 1, EncodingUtf8, -1);
    ASSERT_EQ(rec.text(), "ABC");
    EXPECT_EQ(rec.quads[0].colour.r, 255);
    EXPECT_EQ(rec.quads[0].colour.g, 255);
    EXPECT_EQ(rec.quads[0].colour.a, 128);
    EXPECT_EQ(rec.quads[1].colour.r, 255);
    EXPECT_EQ(rec.quads[1].colour.g, 0);
    EXPECT_EQ(rec.quads[1].colour.a, 128);  // times the font colour
    EXPECT_EQ(rec.quads[2].colour.g, 255);
    // Eight digits carry alpha; an unclosed brace is text.
    std::vector<DecodedCharacter> out;
    decodeText("{c 80102030}A{unclosed", EncodingUtf8, out);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0].colour.a, 0x80);
    EXPECT_EQ(out[0].colour.r, 0x10);
    EXPECT_EQ(out[1].code, static_cast<uint32_t>('{'));
    // The stack holds 31 colours; more pushes are dropped, pops past the
    // bottom do nothing.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "{c:0000" + std::string(i < 31 ? "01" : "FF") + "}";
    decodeText(many + "A{/c}{/c}", EncodingUtf8, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].colour.b, 1);
    decodeText("{/c}{/c}A", EncodingUtf8, out);
    EXPECT_EQ(out[0].colour.r, 255);
}

TEST(FontText, DrawingPlacesGlyphsWithOffsetsScaleAndSpaceExtra) {
    auto font = testFont();
    font->SetSpaceExtra(4);
    Recorded rec;
    font->DrawText(rec.sink(), "A W", 100, 50, 1, 2, 3, EncodingUtf8, -1);
    ASSERT_EQ(rec.quads.size(), 3u);
    EXPECT_FLOAT_EQ(rec.quads[0].x, 100);  // whole pixels: no half-pixel pull
    EXPECT_FLOAT_EQ(rec.quads[0].y, 50);
    EXPECT_FLOAT_EQ(rec.quads[0].width, 20);
    EXPECT_FLOAT_EQ(rec.quads[0].height, 48);
    EXPECT_FLOAT_EQ(rec.quads[0].srcX1, 10);
    // A: (10 + 1)·2; space: (5 + 1 + 4)·2; W: pre-offset 2·2 and y offset 3·3.
    EXPECT_FLOAT_EQ(rec.quads[1].x, 100 + 22);
    EXPECT_FLOAT_EQ(rec.quads[2].x, 100 + 22 + 20 + 4);
    EXPECT_FLOAT_EQ(rec.quads[2].y, 50 + 9);
    Recorded limited;
    font->DrawText(limited.sink(), "ABC", 0, 0, 0, 1, 1, EncodingUtf8, 2);
    EXPECT_EQ(limited.text(), "AB");
}

TEST(FontLayout, WrapsAtSpacesLongWordsOverflowAndCjkBreaksAnywhere) {
    auto font = testFont();
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"AB AB AB", 50, {"AB AB", "AB"}},
        {"AB  AB", 25, {"AB", "AB"}},               // blanks at the break vanish
        {"ABCABCABC AB", 30, {"ABCABCABC", "AB"}},  // one word wider than the box overflows
        {"AB\nC", 100, {"AB", "C"}},
        {"\xE6\x97\xA5\xE3\x81\x82\xE6\x97\xA5\xE3\x81\x82\xE6\x97\xA5", 50, {"##", "##", "#"}},
        {"AB\xE6\x97\xA5\xE6\x97\xA5", 45, {"AB#", "#"}},
        // A box narrower than any glyph still shows one word a line.
        {"ABC", 3, {"ABC"}},
        {"A B C", 0, {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        Recorded rec;
        layoutText(*font, c.text, box(c.width), rec.sink());
        EXPECT_EQ(lines(rec), c.lines) << c.text << " in " << c.width;
    }
}

TEST(FontLayout, SizesAlignmentJustificationAndTheCharacterLimit) {
    auto font = testFont(4);
    // Height: lines times (16 + 4), less the spacing after the last.
    TextSize size = layoutText(*font, "AB AB AB", box(50), nullptr);
    EXPECT_FLOAT_EQ(size.width, 45);
    EXPECT_FLOAT_EQ(size.height, 36);
    TextLayoutRequest scaled = box(100);
    scaled.scaleX = scaled.scaleY = 2;
    size = layoutText(*font, "AB", scaled, nullptr);
    EXPECT_FLOAT_EQ(size.width, 40);
    EXPECT_FLOAT_EQ(size.height, 32);

    Recorded right, centre;
    layoutText(*font, "AB", box(100, AlignRight), right.sink());
    layoutText(*font, "AB", box(100, AlignCentre), centre.sink());
    EXPECT_FLOAT_EQ(right.quads[0].x, 80);
    EXPECT_FLOAT_EQ(centre.quads[0].x, 40);

    // Justified: the spaces of every line but the last take the free width.
    Recorded justified;
    layoutText(*font, "A B C AB", box(30, AlignJustify), justified.sink());
    ASSERT_EQ(lines(justified), (std::vector<std::string>{"A B", "C", "AB"}));
    EXPECT_FLOAT_EQ(justified.quads[2].x, 30 - 10);  // "B" ends at the box edge
    // CJK lines share the free width between all characters.
    Recorded cjk;
    layoutText(*font, "\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", box(50, AlignJustify), cjk.sink());
    ASSERT_EQ(cjk.quads.size(), 3u);
    EXPECT_FLOAT_EQ(cjk.quads[1].x, 30);  // two glyphs of 20 spread over 50
    // The visible-character limit runs over the whole text.
    Recorded limited;
    layoutText(*font, "AB AB AB", [] {
        TextLayoutRequest r = box(50);
        r.maxCharacters = 6;
        return r;
    }(), limited.sink());
    EXPECT_EQ(lines(limited), (std::vector<std::string>{"AB AB", "A"}));
}

TEST(FontLayout, LongParagraphsAreCutTo4094Characters) {
    auto font = testFont();
    Recorded rec;
    layoutText(*font, std::string(5000, 'A'), box(1e9f), rec.sink());
    EXPECT_EQ(rec.quads.size(), 4094u);
}

TEST(FontLayout, TextInABoxFollowsTheAlignmentCodeAndDrawsTheOutlineFirst) {
    auto font = testFont();
    struct Case {
        int alignment;
        float firstX, firstY;
    } cases[] = {
        {22, 200 - 10, 100 - 8},            // centred both ways on the anchor
        {11, 200 - 50, 100 - 20},           // top-left corner of the box
        {33, 200 + 50 - 20, 100 + 20 - 16}, // right and bottom edges
        {0, 200 - 50, 100},
    };
    for (const auto& c : cases) {
        TextBoxRequest r;
        r.x = 200;
        r.y = 100;
        r.boxWidth = 100;
        r.boxHeight = 40;
        r.anchorX = r.anchorY = 0.5f;
        r.alignment = c.alignment;
        Recorded rec;
        drawTextInBox(*font, "AB", r, rec.sink());
        ASSERT_EQ(rec.quads.size(), 2u);
        EXPECT_FLOAT_EQ(rec.quads[0].x, c.firstX) << c.alignment;
        EXPECT_FLOAT_EQ(rec.quads[0].y, c.firstY) << c.alignment;
    }
    TextBoxRequest outlined;
    outlined.boxWidth = 100;
    outlined.outline = SDL_Color{0, 0, 0, 200};
    outlined.colour = SDL_Color{255, 0, 0, 255};
    Recorded rec;
    drawTextInBox(*font, "A", outlined, rec.sink());
    ASSERT_EQ(rec.quads.size(), 5u);
    EXPECT_EQ(rec.quads[0].colour.a, 200);
    EXPECT_FLOAT_EQ(rec.quads[0].x, -1);
    EXPECT_FLOAT_EQ(rec.quads[3].y, 1);
    EXPECT_EQ(rec.quads[4].colour.r, 255);
    EXPECT_EQ(rec.quads[4].colour.g, 0);
}

TEST(FontTable, LookupFallsBackToFontOne) {
    FontTable table;
    table.fonts.push_back(nullptr);
    table.fonts.push_back(testFont());
    table.fonts.push_back(testFont());
    MFont* one = table.fonts[1].get();
    EXPECT_EQ(table.lookup(0), one);  // font 0 missing
    EXPECT_EQ(table.lookup(7), one);
    EXPECT_EQ(table.lookup(2), table.fonts[2].get());
    EXPECT_EQ(table.lookup(-1), nullptr);
    EXPECT_EQ(fontPagePath("data/_0.x/_font_3_0.png", 2), "data/_0.x/_font_3_2.png");
    EXPECT_EQ(fontPagePath("data/_font_10_0.dds", 1), "data/_font_10_1.dds");
}

TEST(FontTable, FontsMadeByTheFontMakerLoadWithTheirPages) {
    testing_support::TempDir game;
    const std::string data = testing_support::sourceDir() + "/tests/data/fonts/";
    for (const char* name : {"font_0.font", "_font_0_0.png", "font_1.font", "_font_1_0.png"})
        testing_support::writeFile(game / ("data/_interface/fonts/" + std::string(name)),
                                   testing_support::readFile(data + name));
    testing_support::writeFile(game / "data/_interface/fonts/fonts.cfg", "font_01_line_spacing=3\n");
    resources().unmountAll();
    resources().setGameFolder(game.path());
    AssetManager assets;
    {
        FontTable table;
        loadFonts(table, &assets, "png");
        ASSERT_EQ(table.size(), 2u);
        auto* latin = dynamic_cast<MFontBitmapType*>(table.lookup(0));
        auto* cjk = dynamic_cast<MFontBitmapType*>(table.lookup(1));
        ASSERT_TRUE(latin && cjk);
        EXPECT_TRUE(latin->page(0) && latin->page(0)->isLoaded());
        EXPECT_FLOAT_EQ(cjk->lineSpacing, 3);
        EXPECT_TRUE(latin->HasGlyph('W'));
        EXPECT_GT(latin->CharAdvance('W', 0), latin->CharAdvance('i', 0));
        EXPECT_TRUE(cjk->HasGlyph(0x706F));  // 灯
        // Japanese without spaces wraps at any character.
        Recorded rec;
        TextSize size = layoutText(*cjk, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD", box(50),
                                   rec.sink());
        EXPECT_EQ(rec.quads.size(), 5u);
        EXPECT_GT(size.height, 2.0f * cjk->LineHeight());
    }
    resources().unmountAll();
}

TEST(CharacterTable, AsciiAndTheLinesOfCharactersCfg) {
    CharacterTable table;
    buildCharacterTable(table);
    EXPECT_TRUE(table.isAllowed('~'));
    EXPECT_FALSE(table.isAllowed(0xE4));
    addCharacterLines(table, "; comment \xC3\xA4\n\n\xC3\xBC\xC3\xA4\xC3\xBC{\r\n\xF4\x8F\xBF\xBF\n");
    EXPECT_TRUE(table.isAllowed(0xE4));
    EXPECT_TRUE(table.isAllowed(0xFC));
    EXPECT_FALSE(table.isAllowed(0x10FFFF));
    ASSERT_EQ(table.sets.size(), 1u);
    EXPECT_EQ(table.sets[0], "{\xC3\xA4\xC3\xBC");
}
