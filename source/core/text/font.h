// Bitmap fonts: page pictures and a glyph table read from ".font" files,
// text decoding with colour tags, layout into lines inside a box, and
// drawing glyph by glyph.
#pragma once

#include <SDL_pixels.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Texture;

namespace mengine {

class AssetManager;
class MImageAsset;
class MConfigurationAsset;

constexpr int kMaxFontPages = 8;
// Most glyphs one font file may declare.
constexpr int kMaxFontGlyphs = 65536;
// Code points a paragraph keeps after decoding.
constexpr int kMaxParagraphCharacters = 4094;
constexpr int kMaxColourTags = 31;

// Text encodings of the font calls.
enum TextEncoding : int {
    EncodingBytes = 0,
    EncodingUtf8 = 1,
    EncodingUtf16Native = 2,
    EncodingUtf16LittleEndian = 3,
    EncodingUtf16Swapped = 4,
    EncodingUtf32 = 5,
};

struct Glyph {
    int32_t code = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive pixel rectangle on the page
    int32_t advance = 0;
    int32_t lineHeight = 0;
    int32_t page = 0;
    int32_t preOffset = 0;
    int32_t yOffset = 0;
};

// One glyph to draw: where it lies on its page and where it goes.
struct GlyphQuad {
    uint32_t code = 0;
    int page = 0;
    SDL_Texture* texture = nullptr;
    int pageWidth = 0, pageHeight = 0;  // 0 when the page has no picture
    float srcX0 = 0, srcY0 = 0, srcX1 = 0, srcY1 = 0;  // page pixels
    float x = 0, y = 0, width = 0, height = 0;         // game units
    SDL_Color colour{255, 255, 255, 255};
};

// Receives the glyphs a draw call makes (the renderer, or a test).
using GlyphSink = std::function<void(const GlyphQuad&)>;

// A decoded character with the colour its tags gave it.
struct DecodedCharacter {
    uint32_t code = 0;
    SDL_Color colour{255, 255, 255, 255};
};

// Decodes text in an encoding (-1 means UTF-8), dropping colour tags and
// applying them to the characters. Malformed sequences are skipped, never
// read past the end.
void decodeText(std::string_view bytes, int encoding, std::vector<DecodedCharacter>& out);

class MFont {
public:
    virtual ~MFont() = default;
    virtual int LineHeight() const = 0;
    virtual float TextWidth(std::string_view text, float extraSpacing, float scale, int encoding) const = 0;
    virtual float CharAdvance(uint32_t code, float extra) const = 0;
    virtual float CharOffset(uint32_t code) const = 0;
    virtual void SetColor(SDL_Color colour) = 0;
    // Draws one line with its top-left at (x, y); maxCharacters < 0 draws
    // them all.
    virtual void DrawText(const GlyphSink& sink, std::string_view text, float x, float y, float extraSpacing,
                          float scaleX, float scaleY, int encoding, int maxCharacters) = 0;
    virtual bool HasGlyph(uint32_t code) const = 0;
    virtual void SetSpaceExtra(float pixels) = 0;

    float lineSpacing = 0;  // fonts.cfg "font_%.2d_line_spacing"
};

class MFontBitmapType : public MFont {
public:
    ~MFontBitmapType() override;

    // Reads a glyph file; fileName names it in reports. The pages are set
    // apart (setPage). False when the header or a count is wrong.
    bool readGlyphFile(const std::string& text, const std::string& fileName, int& pageCount);
    void setPage(int index, MImageAsset* page);
    MImageAsset* page(int index) const { return index >= 0 && index < kMaxFontPages ? pages_[index] : nullptr; }
    // Releases the page pictures through the manager that gave them.
    void releasePages(AssetManager* assets);

    int LineHeight() const override;
    float TextWidth(std::string_view text, float extraSpacing, float scale, int encoding) const override;
    float CharAdvance(uint32_t code, float extra) const override;
    float CharOffset(uint32_t code) const override;
    void SetColor(SDL_Color colour) override { colour_ = colour; }
    void DrawText(const GlyphSink& sink, std::string_view text, float x, float y, float extraSpacing,
                  float scaleX, float scaleY, int encoding, int maxCharacters) override;
    bool HasGlyph(uint32_t code) const override { return glyph(code) != nullptr; }
    void SetSpaceExtra(float pixels) override { spaceExtra_ = pixels; }

    // The same calls on decoded characters (layout decodes once).
    float widthOf(const DecodedCharacter* chars, size_t count, float extraSpacing, float scale) const;
    void drawDecoded(const GlyphSink& sink, const DecodedCharacter* chars, size_t count, float x, float y,
                     float extraSpacing, float scaleX, float scaleY, int maxCharacters) const;

    const Glyph* glyph(uint32_t code) const;
    size_t glyphCount() const { return glyphs_.size(); }

private:
    struct Block {
        uint32_t number = 0;  // code >> 11
        std::vector<uint32_t> entries;  // 2048 glyph numbers + 1
    };
    std::vector<Glyph> glyphs_;
    std::vector<Block> blocks_;
    SDL_Color colour_{255, 255, 255, 255};
    float spaceExtra_ = 0;
    MImageAsset* pages_[kMaxFontPages] = {};
};

// The fonts of a run, by index.
struct FontTable {
    std::vector<std::unique_ptr<MFont>> fonts;  // a slot may be empty (missing font 0)
    AssetManager* assets = nullptr;             // gave the page pictures

    ~FontTable();
    // Font n: for 0, font 1 when font 0 is missing and there are two or
    // more; at or past the end, font 1; negative, none.
    MFont* lookup(int n) const;
    size_t size() const { return fonts.size(); }
};

// Loads "data/_interface/fonts/font_%d.font" with its pages
// "_font_%d_0.<extension>" for 0, 1, 2, ... until one is missing (a missing
// font 0 goes on to 1). The pages are acquired at once.
void loadFonts(FontTable& table, AssetManager* assets, const std::string& pageExtension);

// The name of page k of a font: the final "_0." of the first page's name
// becomes "_k.".
std::string fontPagePath(const std::string& firstPage, int page);

// Lines of a text laid out in a box.
enum TextAlignType : int {
    AlignLeft = 0,
    AlignRight = 1,
    AlignCentre = 2,
    AlignJustify = 3,
};

struct TextLayoutRequest {
    int maxCharacters = -1;  // visible-character limit over the whole text
    float left = 0, top = 0, right = 0;
    int alignType = AlignLeft;
    float lineHeight = 0;  // 0: the font's own
    float scaleX = 1, scaleY = 1;
    int encoding = EncodingUtf8;
};

struct TextSize {
    float width = 0;
    float height = 0;
};

// Lays out (and unless sink is empty, draws) text; returns the widest line
// and the height.
TextSize layoutText(MFont& font, std::string_view text, const TextLayoutRequest& request, const GlyphSink& sink);

// Text in a box placed by an anchor and a two-digit alignment code (units:
// 2 centred on the anchor x, 3 right-aligned in the box, else left; tens: 1
// top at y − anchorY·boxHeight, 2 centred on y, 3 bottom at
// y + (1 − anchorY)·boxHeight, else top at y), with an outline drawn first
// when its alpha is not 0.
struct TextBoxRequest {
    float x = 0, y = 0;
    float boxWidth = 0, boxHeight = 0;
    float anchorX = 0, anchorY = 0;
    int alignment = 11;
    SDL_Color colour{255, 255, 255, 255};
    SDL_Color outline{0, 0, 0, 0};
    int maxCharacters = -1;
    float lineHeight = 0;
    float scaleX = 1, scaleY = 1;
};
TextSize drawTextInBox(MFont& font, std::string_view text, const TextBoxRequest& request, const GlyphSink& sink);

// The characters players may type.
struct CharacterTable {
    std::vector<uint8_t> allowed = std::vector<uint8_t>(0x11000, 0);
    std::vector<std::string> sets;
    bool isAllowed(uint32_t code) const { return code < allowed.size() && allowed[code]; }
};

// Printable ASCII, then every line of "data/_interface/fonts/characters.cfg"
// that is not empty and does not start with ';'.
void buildCharacterTable(CharacterTable& table);
void addCharacterLines(CharacterTable& table, const std::string& text);

}  // namespace mengine
