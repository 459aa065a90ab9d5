/*
 * Turns encoded text into code points with colour tags applied, then measures and draws it through
 * a bitmap font's glyph index and page pictures, and loads the numbered fonts and the
 * typeable-character table. Every text call decodes first; TextWidth, DrawText and layoutText then
 * walk DecodedCharacter arrays through widthOf and drawDecoded. layoutText splits paragraphs into
 * lines that fit a box, aligns or justifies them and hands GlyphQuads to the sink. drawTextInBox
 * runs it once to measure, then again for each outline shift and for the fill. Colour and space
 * extra stay on the font between calls, so layoutText and drawTextInBox reset them afterwards.
 */
#include "core/text/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/assets/asset_manager.h"
#include "core/assets/config.h"
#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "core/base/utf8.h"
#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr size_t kMaxGlyphLine = 255;
constexpr size_t kMaxTagLength = 64;
const char* const kFontFolder = "data/_interface/fonts";

// Code points from U+3000 to U+FFFF count as CJK here: layout may break a line on either side of
// one, and justifies such lines by spreading characters.
bool isCjk(uint32_t code) { return code >= 0x3000 && code <= 0xFFFF; }
bool isBlank(uint32_t code) { return code == ' ' || code == '\t'; }

// Reads the next code point of bytes from pos in the encoding; false at the
// end of the text. A malformed sequence gives U+FFFD and moves on by one
// unit, so no input reads past the end or stalls.
bool nextCodePoint(std::string_view bytes, int encoding, size_t& pos, uint32_t& code) {
    const size_t n = bytes.size();
    auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (pos >= n) return false;
    switch (encoding) {
        case EncodingBytes:
            code = byte(pos++);
            return true;
        case EncodingUtf16Native:
        case EncodingUtf16LittleEndian:
        case EncodingUtf16Swapped: {
            // Little-endian when asked for outright, when native order runs on a little-endian
            // host, or when swapped order runs on a big-endian one.
            const bool little = encoding == EncodingUtf16LittleEndian ||
                                (encoding == EncodingUtf16Native) == (SDL_BYTEORDER == SDL_LIL_ENDIAN);
            auto unit = [&](size_t i) -> uint32_t {
                return little ? static_cast<uint32_t>(byte(i) | byte(i + 1) << 8)
                              : static_cast<uint32_t>(byte(i) << 8 | byte(i + 1));
            };
            // A lone trailing byte cannot form a unit, so it ends the text.
            if (pos + 2 > n) {
                pos = n;
                return false;
            }
            uint32_t u = unit(pos);
            pos += 2;
            // A high surrogate joins a following low one, e.g. D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600; otherwise it yields U+FFFD and the following unit is read on
            // its own next time.
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (pos + 2 <= n) {
                    uint32_t low = unit(pos);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        pos += 2;
                        code = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                        return true;
                    }
                }
                code = 0xFFFD;
                return true;
            }
            // A low surrogate with no high one before it is malformed.
            code = (u >= 0xDC00 && u <= 0xDFFF) ? 0xFFFD : u;
            return true;
        }
        case EncodingUtf32: {
            if (pos + 4 > n) {
                pos = n;
                return false;
            }
            uint32_t u;
            // UTF-32 units are read in host byte order.
            std::memcpy(&u, bytes.data() + pos, 4);
            pos += 4;
            code = u > kMaxCodePoint ? 0xFFFD : u;
            return true;
        }
        default: {  // UTF-8
            // Forgiving: a bad byte is one U+FFFD and the next byte starts
            // afresh; a sequence cut by the end or a NUL ends the text;
            // overlong forms and surrogates pass as their values.
            const Utf8Decoded decoded = decodeUtf8(bytes.substr(pos));
            switch (decoded.status) {
                case Utf8Read::Truncated:
                    pos = n;
                    return false;
                case Utf8Read::BadLead:
                case Utf8Read::BadContinuation:
                    ++pos;
                    code = 0xFFFD;
                    return true;
                case Utf8Read::Whole:
                    break;
            }
            pos += decoded.length;
            code = decoded.code > kMaxCodePoint ? 0xFFFD : decoded.code;
            return true;
        }
    }
}

// The value of an ASCII hex digit of either case, or -1 for any other code point.
int hexDigit(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Applies one tag's content to the colour stack.
void applyTag(const std::vector<uint32_t>& tag, std::vector<SDL_Color>& stack) {
    // "{/c}" pops the latest colour; popping an empty stack does nothing.
    if (tag.size() == 2 && tag[0] == '/' && tag[1] == 'c') {
        if (!stack.empty()) stack.pop_back();
        return;
    }
    // A colour tag is 'c', one separator that is not checked, then 6 (RRGGBB) or 8 (AARRGGBB) hex
    // digits; e.g. "c=FF8000" has size 8 and gives r 255, g 128, b 0, alpha 255. Other content is
    // ignored here, though decodeText still removes the tag from the text.
    if (tag.size() != 8 && tag.size() != 10) return;
    if (tag[0] != 'c') return;
    uint32_t value = 0;
    for (size_t i = 2; i < tag.size(); ++i) {
        int d = hexDigit(tag[i]);
        if (d < 0) return;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    // Six digits leave the top byte empty, so they are made fully opaque.
    if (tag.size() == 8) value |= 0xFF000000u;
    // Past the cap a colour is not pushed, while each "{/c}" still pops one.
    if (stack.size() >= static_cast<size_t>(kMaxColourTags)) return;
    stack.push_back(SDL_Color{static_cast<Uint8>(value >> 16), static_cast<Uint8>(value >> 8),
                              static_cast<Uint8>(value), static_cast<Uint8>(value >> 24)});
}

// The channel product scaled back to 0..255 with rounding: 255·255 gives (65025 + 127) / 255 =
// 255, and 128·255 gives 128.
Uint8 multiply(Uint8 a, Uint8 b) { return static_cast<Uint8>((a * b + 127) / 255); }

SDL_Color multiply(SDL_Color a, SDL_Color b) {
    return SDL_Color{multiply(a.r, b.r), multiply(a.g, b.g), multiply(a.b, b.b), multiply(a.a, b.a)};
}

// Reads up to ten integers of a glyph line; returns how many were read.
int readIntegers(const char* line, int32_t* out, int most) {
    // Each number is an optional sign and decimal digits, with spaces and tabs skipped before it;
    // reading stops at the first non-number or after most. Magnitudes clamp at 0x7FFFFFFF so long
    // digit runs cannot overflow.
    int count = 0;
    const char* p = line;
    while (count < most) {
        while (*p == ' ' || *p == '\t') ++p;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        if (*p < '0' || *p > '9') break;
        int64_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
        }
        out[count++] = static_cast<int32_t>(negative ? -value : value);
    }
    return count;
}

bool nonEmptyFile(const std::string& path) {
    ResourceFileInfo info;
    // A directory, an empty file or a path the resource layer cannot stat all count as missing.
    return resources().stat(path, info) && !info.isDirectory && info.size > 0;
}

}  // namespace

void decodeText(std::string_view bytes, int encoding, std::vector<DecodedCharacter>& out) {
    // The output is cleared first, and a negative encoding means UTF-8.
    out.clear();
    if (encoding < 0) encoding = EncodingUtf8;
    std::vector<SDL_Color> stack;
    std::vector<uint32_t> tag;
    size_t pos = 0;
    uint32_t code = 0;
    while (nextCodePoint(bytes, encoding, pos, code)) {
        // A NUL code point ends the text even when bytes follow it.
        if (code == 0) break;
        if (code == '{') {
            // A tag runs to the next '}'; without one the brace is text.
            size_t look = pos;
            uint32_t c = 0;
            tag.clear();
            bool closed = false;
            // Looking ahead on a copy leaves pos just after the '{' when no '}' follows, so the
            // brace is emitted as text. Tag content past 64 code points is dropped but still
            // consumed up to the '}'.
            while (nextCodePoint(bytes, encoding, look, c) && c != 0) {
                if (c == '}') {
                    closed = true;
                    break;
                }
                if (tag.size() < kMaxTagLength) tag.push_back(c);
            }
            if (closed) {
                // Every closed tag is removed from the text, whether or not applyTag recognises
                // it.
                applyTag(tag, stack);
                pos = look;
                continue;
            }
        }
        DecodedCharacter d;
        d.code = code;
        // Characters outside any colour tag keep the default white.
        if (!stack.empty()) d.colour = stack.back();
        out.push_back(d);
    }
}

// ---- MFontBitmapType

MFontBitmapType::~MFontBitmapType() = default;

bool MFontBitmapType::readGlyphFile(const std::string& text, const std::string& fileName, int& pageCount) {
    glyphs_.clear();
    blocks_.clear();
    pageCount = 0;
    size_t pos = 0;
    // Hands out one line at a time, cut to 255 bytes; runs of CR and LF are skipped together, so
    // blank lines never reach the parser.
    auto nextLine = [&](std::string& line) {
        if (pos >= text.size()) return false;
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        line.assign(text, pos, std::min(end - pos, kMaxGlyphLine));
        pos = end;
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
        return true;
    };
    std::string line;
    if (!nextLine(line) || line.compare(0, 5, "FONT ") != 0) {
        report(LogError, "Assets", "font file %s does not start with \"FONT \"", fileName.c_str());
        return false;
    }
    int32_t header[3] = {};
    // The header is "FONT 1 <pages> <glyphs>"; only version 1 is accepted.
    if (readIntegers(line.c_str() + 5, header, 3) != 3 || header[0] != 1) {
        report(LogError, "Assets", "font file %s: unknown version or missing counts", fileName.c_str());
        return false;
    }
    if (header[1] < 1 || header[1] > kMaxFontPages || header[2] < 0 || header[2] > kMaxFontGlyphs) {
        report(LogError, "Assets", "font file %s: %d pages and %d glyphs are out of range", fileName.c_str(),
               static_cast<int>(header[1]), static_cast<int>(header[2]));
        return false;
    }
    pageCount = header[1];
    glyphs_.reserve(static_cast<size_t>(header[2]));
    int skipped = 0;
    // At most the declared number of lines are read, and a short file simply yields fewer glyphs.
    // Each line holds ten integers in Glyph's field order: code, x0, y0, x1, y1, advance,
    // lineHeight, page, preOffset, yOffset.
    for (int i = 0; i < header[2] && nextLine(line); ++i) {
        int32_t v[10];
        if (readIntegers(line.c_str(), v, 10) != 10) {
            ++skipped;
            continue;
        }
        Glyph g{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
        // A glyph off its pages or with a bad code is dropped, so drawing
        // never indexes past the page list.
        if (g.code < 0 || static_cast<uint32_t>(g.code) > kMaxCodePoint || g.page < 0 || g.page >= pageCount ||
            g.x1 < g.x0 || g.y1 < g.y0) {
            ++skipped;
            continue;
        }
        glyphs_.push_back(g);
    }
    if (skipped > 0)
        report(LogWarning, "Assets", "font file %s: %d glyph lines skipped", fileName.c_str(), skipped);
    // The index: a table of 2048 entries per block of code points in use.
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        const uint32_t code = static_cast<uint32_t>(glyphs_[i].code);
        // Example: code 0x4E2D (20013) is block 9, entry 1581 (20013 − 9·2048). Entries hold index
        // + 1 so that 0 means no glyph; a repeated code overwrites, so its last line wins.
        const uint32_t number = code >> 11;
        Block* block = nullptr;
        // Blocks are found by a linear search, and only blocks holding glyphs exist.
        for (Block& b : blocks_)
            if (b.number == number) block = &b;
        if (!block) {
            blocks_.push_back(Block{number, std::vector<uint32_t>(2048, 0)});
            block = &blocks_.back();
        }
        block->entries[code & 0x7FF] = static_cast<uint32_t>(i + 1);
    }
    return true;
}

void MFontBitmapType::setPage(int index, MImageAsset* page) {
    // Indexes outside 0..kMaxFontPages-1 are ignored.
    if (index >= 0 && index < kMaxFontPages) pages_[index] = page;
}

void MFontBitmapType::releasePages(AssetManager* assets) {
    for (MImageAsset*& page : pages_) {
        // Each slot is cleared even without a manager, so a second call releases nothing twice.
        if (page && assets) assets->release(page);
        page = nullptr;
    }
}

const Glyph* MFontBitmapType::glyph(uint32_t code) const {
    // The same split as the index: a code whose block has no table, or whose entry is 0, has no
    // glyph.
    const uint32_t number = code >> 11;
    for (const Block& b : blocks_) {
        if (b.number != number) continue;
        uint32_t entry = b.entries[code & 0x7FF];
        return entry ? &glyphs_[entry - 1] : nullptr;
    }
    return nullptr;
}

// The first glyph read carries the font's line height; a font with no glyphs reports 0.
int MFontBitmapType::LineHeight() const { return glyphs_.empty() ? 0 : glyphs_.front().lineHeight; }

float MFontBitmapType::CharAdvance(uint32_t code, float extra) const {
    if (code == 0) return 0;
    const Glyph* g = glyph(code);
    // Missing glyphs and NUL add no width. The preOffset is included, and layout subtracts the
    // first character's, so the sum matches widthOf.
    return g ? static_cast<float>(g->advance) + extra + static_cast<float>(g->preOffset) : 0.0f;
}

float MFontBitmapType::CharOffset(uint32_t code) const {
    const Glyph* g = glyph(code);
    return g ? static_cast<float>(g->preOffset) : 0.0f;
}

float MFontBitmapType::widthOf(const DecodedCharacter* chars, size_t count, float extraSpacing, float scale) const {
    float width = 0;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        const Glyph* g = glyph(chars[i].code);
        if (!g) continue;
        width += static_cast<float>(g->advance) + extraSpacing;
        // preOffset applies between glyphs, not before the first drawn one; e.g. two glyphs of
        // advance 10 and preOffset -1 measure 10 + 10 − 1 = 19 before scaling. Characters without
        // glyphs are skipped and do not count as first.
        if (!first) width += static_cast<float>(g->preOffset);
        first = false;
    }
    return width * scale;
}

float MFontBitmapType::TextWidth(std::string_view text, float extraSpacing, float scale, int encoding) const {
    std::vector<DecodedCharacter> chars;
    decodeText(text, encoding, chars);
    return widthOf(chars.data(), chars.size(), extraSpacing, scale);
}

void MFontBitmapType::drawDecoded(const GlyphSink& sink, const DecodedCharacter* chars, size_t count, float x,
                                  float y, float extraSpacing, float scaleX, float scaleY,
                                  int maxCharacters) const {
    if (!sink) return;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        // The limit counts characters in order, including ones with no glyph.
        if (maxCharacters >= 0 && i >= static_cast<size_t>(maxCharacters)) break;
        const Glyph* g = glyph(chars[i].code);
        if (!g) continue;
        if (!first) x += static_cast<float>(g->preOffset) * scaleX;
        first = false;
        GlyphQuad q;
        q.code = chars[i].code;
        q.page = g->page;
        // A missing page leaves the texture null and the page size 0, and the quad is still sent.
        if (const MImageAsset* page = pages_[g->page]) {
            // A page packed into an atlas draws from the atlas picture.
            const MImageAsset* holder = page->atlasPage ? page->atlasPage : page;
            q.texture = holder->image.texture;
            q.pageWidth = holder->image.width;
            q.pageHeight = holder->image.height;
        }
        q.srcX0 = static_cast<float>(g->x0);
        q.srcY0 = static_cast<float>(g->y0);
        // Glyph rectangles are inclusive, so far edges and sizes add one pixel.
        q.srcX1 = static_cast<float>(g->x1) + 1;
        q.srcY1 = static_cast<float>(g->y1) + 1;
        // No half-pixel pull: the renderer puts pixel edges on whole
        // numbers, so a glyph laid out at a whole pixel fills from there.
        q.x = x;
        q.y = y + static_cast<float>(g->yOffset) * scaleY;
        q.width = static_cast<float>(g->x1 - g->x0 + 1) * scaleX;
        q.height = static_cast<float>(g->y1 - g->y0 + 1) * scaleY;
        // Tag colour and font colour multiply per channel.
        q.colour = multiply(chars[i].colour, colour_);
        sink(q);
        x += (static_cast<float>(g->advance) + extraSpacing) * scaleX;
        // Justification's space extra goes only after plain spaces, on top of extraSpacing.
        if (chars[i].code == ' ') x += spaceExtra_ * scaleX;
    }
}

void MFontBitmapType::DrawText(const GlyphSink& sink, std::string_view text, float x, float y, float extraSpacing,
                               float scaleX, float scaleY, int encoding, int maxCharacters) {
    std::vector<DecodedCharacter> chars;
    decodeText(text, encoding, chars);
    drawDecoded(sink, chars.data(), chars.size(), x, y, extraSpacing, scaleX, scaleY, maxCharacters);
}

// ---- font table

FontTable::~FontTable() {
    // Pages are released through the table's manager; non-bitmap fonts and empty slots hold none.
    for (auto& font : fonts)
        if (auto* bitmap = dynamic_cast<MFontBitmapType*>(font.get())) bitmap->releasePages(assets);
}

MFont* FontTable::lookup(int n) const {
    if (n < 0) return nullptr;
    auto at = [this](size_t i) -> MFont* { return i < fonts.size() ? fonts[i].get() : nullptr; };
    // Examples with fonts [empty, A, B]: 0 gives A, 2 gives B and 5 gives A. With only [A], any n
    // past 0 gives null.
    if (n == 0 && !at(0) && fonts.size() >= 2) return at(1);
    if (static_cast<size_t>(n) >= fonts.size()) return at(1);
    return at(static_cast<size_t>(n));
}

std::string fontPagePath(const std::string& firstPage, int page) {
    // E.g. "fonts/_font_3_0.png" with page 2 becomes "fonts/_font_3_2.png"; a name without "_0."
    // is returned unchanged for every page.
    size_t at = firstPage.rfind("_0.");
    if (at == std::string::npos) return firstPage;
    return firstPage.substr(0, at) + "_" + std::to_string(page) + firstPage.substr(at + 2);
}

void loadFonts(FontTable& table, AssetManager* assets, const std::string& pageExtension) {
    table.fonts.clear();
    // The manager is kept so the destructor can release the pages acquired here.
    table.assets = assets;
    MConfigurationAsset fontsConfig(std::string(kFontFolder) + "/fonts.cfg");
    fontsConfig.load();
    // Fonts are numbered densely from 0: the first number whose page or glyph file is missing ends
    // the scan, except that a missing font 0 leaves an empty slot and goes on to font 1.
    for (int i = 0; i < 256; ++i) {
        char page0[160], glyphFile[128];
        std::snprintf(page0, sizeof page0, "%s/_font_%d_0.%s", kFontFolder, i, pageExtension.c_str());
        std::snprintf(glyphFile, sizeof glyphFile, "%s/font_%d.font", kFontFolder, i);
        // A page counts as present when the manager already holds the image, even without a file
        // on disk.
        const bool pageKnown = (assets && assets->find(AssetImage, page0)) || nonEmptyFile(page0);
        if (!pageKnown || !nonEmptyFile(glyphFile)) {
            if (i == 0) {
                table.fonts.emplace_back();
                continue;
            }
            break;
        }
        auto font = std::make_unique<MFontBitmapType>();
        std::string text;
        int pageCount = 0;
        bool ok = resources().readText(glyphFile, text) && font->readGlyphFile(text, glyphFile, pageCount);
        // With a manager, each page must load; without one, pages stay null and the font still
        // loads for measuring.
        for (int k = 0; ok && k < pageCount; ++k) {
            const std::string path = fontPagePath(page0, k);
            MImageAsset* page = assets ? assets->getImage(path, true, true) : nullptr;
            font->setPage(k, page);
            if (assets && (!page || !page->isLoaded())) {
                report(LogError, "Assets", "font %d: page %s does not load", i, path.c_str());
                ok = false;
            }
        }
        // A font that fails keeps an empty slot, so later fonts keep their indexes.
        if (!ok) {
            font->releasePages(assets);
            table.fonts.emplace_back();
            continue;
        }
        char key[40];
        // The key uses two digits, e.g. font 3 reads font_03_line_spacing, with 0 as the default.
        std::snprintf(key, sizeof key, "font_%.2d_line_spacing", i);
        font->lineSpacing = static_cast<float>(fontsConfig.getFloat(std::string_view(key), 0.0));
        table.fonts.push_back(std::move(font));
    }
    // Trailing empty slots (a missing font 0 alone) hold nothing.
    while (!table.fonts.empty() && !table.fonts.back()) table.fonts.pop_back();
    int loaded = 0;
    for (auto& f : table.fonts) loaded += f ? 1 : 0;
    report(LogInfo, "Assets", "%d fonts loaded", loaded);
}

// ---- layout

namespace {

// Width of chars[from, to) as one drawn line.
float lineWidth(const MFont& font, const DecodedCharacter* chars, size_t count, float scaleX) {
    // Bitmap fonts measure with widthOf; other fonts sum CharAdvance, which includes each
    // preOffset, and take off the first character's to match.
    if (auto* bitmap = dynamic_cast<const MFontBitmapType*>(&font)) return bitmap->widthOf(chars, count, 0, scaleX);
    float width = 0;
    for (size_t i = 0; i < count; ++i) width += font.CharAdvance(chars[i].code, 0);
    if (count > 0) width -= font.CharOffset(chars[0].code);
    return width * scaleX;
}

// Layout compares widths in rounded hundredths so float noise does not push a line that just fits
// onto the next: 100.004 and 100 both become 10000.
long hundredths(float v) { return std::lround(static_cast<double>(v) * 100.0); }

}  // namespace

TextSize layoutText(MFont& font, std::string_view text, const TextLayoutRequest& request, const GlyphSink& sink) {
    TextSize size;
    // Scratch kept between calls so drawing a text every frame does not
    // allocate (main thread only).
    static std::vector<DecodedCharacter> all;
    static std::vector<DecodedCharacter> paragraph;
    decodeText(text, request.encoding, all);
    const float boxWidth = request.right - request.left;
    // A request line height of 0 or less falls back to the font's.
    const float lineHeight = request.lineHeight > 0 ? request.lineHeight : static_cast<float>(font.LineHeight());
    const float lineAdvance = (lineHeight + font.lineSpacing) * request.scaleY;
    const float sx = request.scaleX;
    auto* bitmap = dynamic_cast<MFontBitmapType*>(&font);
    float y = request.top;
    int charactersLeft = request.maxCharacters;

    size_t start = 0;
    // Using <= lets empty text and a trailing newline each still produce one empty paragraph, and
    // so one line of height.
    while (start <= all.size()) {
        size_t end = start;
        while (end < all.size() && all[end].code != '\n') ++end;
        paragraph.clear();
        // Control characters below 32 and U+FEFF are dropped, and a paragraph keeps at most
        // kMaxParagraphCharacters.
        for (size_t i = start; i < end && paragraph.size() < static_cast<size_t>(kMaxParagraphCharacters); ++i)
            if (all[i].code >= 32 && all[i].code != 0xFEFF) paragraph.push_back(all[i]);

        size_t pos = 0;
        bool firstLine = true;
        // firstLine makes an empty paragraph still take one line.
        while (firstLine || pos < paragraph.size()) {
            firstLine = false;
            const size_t lineStart = pos;
            // Fit characters while the line fits the box.
            float x = pos < paragraph.size() ? -font.CharOffset(paragraph[pos].code) * sx : 0;
            size_t fit = pos;
            size_t lastBreak = 0;  // the line may end before this index; 0 = none
            while (fit < paragraph.size()) {
                const float next = x + font.CharAdvance(paragraph[fit].code, 0) * sx;
                // A character that would overflow ends the line unless it is the line's first,
                // which always goes in.
                if (hundredths(next) > hundredths(boxWidth) && fit > lineStart) break;
                x = next;
                ++fit;
                // A break may fall after a blank or on either side of a CJK character; lastBreak
                // is the index where the next line would start.
                if (fit < paragraph.size() &&
                    (isBlank(paragraph[fit - 1].code) || isCjk(paragraph[fit - 1].code) || isCjk(paragraph[fit].code)))
                    lastBreak = fit;
                if (hundredths(x) > hundredths(boxWidth)) break;  // the first character alone overflows
            }
            size_t lineEnd;
            if (fit >= paragraph.size()) {
                lineEnd = paragraph.size();
            } else if (lastBreak > lineStart) {
                lineEnd = lastBreak;
            } else {
                // One word wider than the box overflows it up to its end.
                lineEnd = fit;
                while (lineEnd < paragraph.size() && !isBlank(paragraph[lineEnd].code) &&
                       !isCjk(paragraph[lineEnd].code))
                    ++lineEnd;
                // At least one character is taken, so the loop always advances.
                if (lineEnd == lineStart) lineEnd = lineStart + 1;
            }
            size_t drawnEnd = lineEnd;
            while (drawnEnd > lineStart && isBlank(paragraph[drawnEnd - 1].code)) --drawnEnd;
            const size_t count = drawnEnd - lineStart;
            const DecodedCharacter* chars = paragraph.data() + lineStart;
            float width = lineWidth(font, chars, count, sx);
            const bool lastOfParagraph = lineEnd >= paragraph.size();

            float extraSpacing = 0;
            font.SetSpaceExtra(0);
            // Justification skips the last line of a paragraph and empty lines.
            if (request.alignType == AlignJustify && !lastOfParagraph && count > 0) {
                bool cjk = false;
                int spaces = 0;
                for (size_t i = 0; i < count; ++i) {
                    cjk = cjk || isCjk(chars[i].code);
                    spaces += chars[i].code == ' ' ? 1 : 0;
                }
                const float free = boxWidth - width;
                if (cjk && count >= 2 && sx != 0) {
                    // CJK lines spread the free width over the gaps between characters, divided by
                    // sx because drawDecoded multiplies spacing by scaleX; e.g. box 200, width
                    // 170, sx 1 and 4 characters give 10 per gap.
                    extraSpacing = free / static_cast<float>(count - 1) / sx;
                    width = boxWidth;
                } else if (!cjk && spaces >= 1 && sx != 0) {
                    // Other lines put it on the spaces: width 170 in a box of 200 with 3 spaces
                    // gives 10 extra per space. Lines with neither keep their natural width.
                    font.SetSpaceExtra(free / static_cast<float>(spaces) / sx);
                    width = boxWidth;
                }
            }
            float lineX = request.left;
            if (request.alignType == AlignRight) lineX = request.right - width;
            else if (request.alignType == AlignCentre) lineX = request.left + (boxWidth - width) / 2;
            // size.width is the widest line after justification.
            size.width = std::max(size.width, width);

            // A charactersLeft of 0 stops drawing for the rest of the text, a negative one draws
            // everything, and the budget runs over lines in order.
            if (sink && (charactersLeft < 0 || charactersLeft > 0)) {
                const int limit = charactersLeft < 0 ? -1 : std::min<int>(charactersLeft, static_cast<int>(count));
                // Only bitmap fonts draw; other fonts are laid out and measured only.
                if (bitmap) bitmap->drawDecoded(sink, chars, count, lineX, y, extraSpacing, sx, request.scaleY, limit);
                if (charactersLeft >= 0) charactersLeft -= std::min<int>(charactersLeft, static_cast<int>(count));
            }
            y += lineAdvance;
            pos = lineEnd;
            while (pos < paragraph.size() && isBlank(paragraph[pos].code)) ++pos;
        }
        if (end >= all.size()) break;
        start = end + 1;
    }
    // Space extra is reset so later DrawText calls on this font do not inherit justification.
    font.SetSpaceExtra(0);
    // The spacing after the last line is not part of the text.
    size.height = y - request.top - font.lineSpacing * request.scaleY;
    // E.g. two lines of height 20 with spacing 4 and scaleY 1 leave y 48 below top, so the height
    // is 44.
    return size;
}

TextSize drawTextInBox(MFont& font, std::string_view text, const TextBoxRequest& r, const GlyphSink& sink) {
    TextLayoutRequest layout;
    layout.maxCharacters = r.maxCharacters;
    layout.lineHeight = r.lineHeight;
    layout.scaleX = r.scaleX;
    layout.scaleY = r.scaleY;
    layout.left = 0;
    layout.right = r.boxWidth;
    // The first pass only measures: left 0, right boxWidth, left-aligned, no sink.
    TextSize measured = layoutText(font, text, layout, nullptr);

    // E.g. alignment 23 gives units 3 (right-aligned) and tens 2 (centred on y); values above 99
    // use only their last two digits.
    const int units = r.alignment % 10;
    const int tens = (r.alignment / 10) % 10;
    float left, right;
    // Centred text gets a box exactly as wide as the widest measured line, centred on x.
    if (units == 2) {
        left = r.x - measured.width / 2;
        right = r.x + measured.width / 2;
        layout.alignType = AlignCentre;
    } else {
        // Otherwise the box starts anchorX of its width left of x; e.g. anchorX 0.5 and width 200
        // put left at x − 100.
        left = r.x - r.anchorX * r.boxWidth;
        right = left + r.boxWidth;
        layout.alignType = units == 3 ? AlignRight : AlignLeft;
    }
    float top = r.y;
    if (tens == 1) top = r.y - r.anchorY * r.boxHeight;
    else if (tens == 2) top = r.y - measured.height / 2;
    else if (tens == 3) top = r.y + (1 - r.anchorY) * r.boxHeight - measured.height;

    if (sink) {
        auto drawAt = [&](float dx, float dy, SDL_Color colour) {
            layout.left = left + dx;
            layout.right = right + dx;
            layout.top = top + dy;
            font.SetColor(colour);
            layoutText(font, text, layout, sink);
        };
        // The outline is the text drawn four times, shifted one unit diagonally, before the fill
        // so the fill covers its middle.
        if (r.outline.a != 0) {
            const float shifts[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            for (const auto& s : shifts) drawAt(s[0], s[1], r.outline);
        }
        drawAt(0, 0, r.colour);
        // The font colour goes back to white for later callers.
        font.SetColor(SDL_Color{255, 255, 255, 255});
    }
    // The returned size is the measured one, not moved by placement.
    return measured;
}

// ---- characters players may type

void addCharacterLines(CharacterTable& table, const std::string& text) {
    // Lines split on CR or LF one at a time, so CRLF yields an empty line that is then skipped.
    size_t start = 0;
    std::vector<DecodedCharacter> chars;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == ';') continue;
        // Decoded without tag handling: braces are characters here.
        std::vector<uint32_t> codes;
        size_t pos = 0;
        uint32_t code = 0;
        while (nextCodePoint(line, EncodingUtf8, pos, code)) {
            // NUL and code points past the table are skipped.
            if (code == 0 || code >= table.allowed.size()) continue;
            table.allowed[code] = 1;
            codes.push_back(code);
        }
        // Each line's distinct code points are stored sorted and UTF-8 encoded as one set; a line
        // with none adds no set.
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        std::string set;
        for (uint32_t c : codes) appendUtf8(set, c);
        if (!set.empty()) table.sets.push_back(std::move(set));
    }
}

void buildCharacterTable(CharacterTable& table) {
    // Rebuilds from scratch: printable ASCII ' ' to '~' is always allowed, and a missing file
    // leaves only that.
    std::fill(table.allowed.begin(), table.allowed.end(), 0);
    table.sets.clear();
    for (uint32_t c = ' '; c <= '~'; ++c) table.allowed[c] = 1;
    std::string text;
    if (resources().readText(std::string(kFontFolder) + "/characters.cfg", text)) addCharacterLines(table, text);
}

}  // namespace mengine
