// Glyph file -> font, then texts in every encoding laid out and drawn in
// boxes of every width: no crash, no read past the input, no endless loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/font.h"
#include "fuzz_support.h"
#include "platform/log.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    if (size < 2) return 0;
    // The first byte splits the input into a glyph file and a text.
    const size_t split = 1 + data[0] * (size - 1) / 256;
    const std::string file(reinterpret_cast<const char*>(data + 1), split - 1);
    const std::string_view text(reinterpret_cast<const char*>(data + split), size - split);

    MFontBitmapType font;
    int pages = 0;
    if (!font.readGlyphFile(file, "fuzz.font", pages)) {
        int fallbackPages = 0;
        font.readGlyphFile("FONT 1 1 3\n65 0 0 9 15 10 16 0 1 0\n32 0 0 4 15 5 16 0 0 0\n12354 0 0 19 15 20 16 0 0 2\n",
                           "fallback.font", fallbackPages);
    }
    size_t glyphs = 0;
    GlyphSink sink = [&glyphs](const GlyphQuad& q) {
        if (q.page < 0 || q.page >= kMaxFontPages) __builtin_trap();
        ++glyphs;
    };
    for (int encoding = -1; encoding <= EncodingUtf32; ++encoding) {
        font.TextWidth(text, 0, 1, encoding);
        font.DrawText(sink, text, 0, 0, 1, 1, 1, encoding, -1);
    }
    for (float width : {0.0f, 7.0f, 300.0f}) {
        for (int align = AlignLeft; align <= AlignJustify; ++align) {
            TextLayoutRequest request;
            request.right = width;
            request.alignType = align;
            request.maxCharacters = static_cast<int>(size % 50) - 1;
            layoutText(font, text, request, sink);
        }
    }
    TextBoxRequest boxRequest;
    boxRequest.boxWidth = 120;
    boxRequest.alignment = 22;
    boxRequest.outline = SDL_Color{0, 0, 0, 255};
    drawTextInBox(font, text, boxRequest, sink);
    CharacterTable table;
    addCharacterLines(table, std::string(text));
    return 0;
}
