/*
 * Connects bitmap fonts to the scene drawer. The hooks look each font up by number in the table
 * and lay the text out with layoutText. For drawing, each glyph goes to a sink that draws it as a
 * textured quad through the renderer. Measuring passes no sink, so only the size is computed.
 */
#include "scene/font_text.h"

namespace mengine {

GlyphSink rendererGlyphSink(Renderer& renderer) {
    return [&renderer](const GlyphQuad& q) {
        // Glyphs without a texture or on an empty page are skipped, which also keeps the divisions
        // below from dividing by zero. Texture coordinates are the source rectangle divided by the
        // page size: srcX0 32 on a 256-wide page gives u0 0.125.
        if (!q.texture || q.pageWidth <= 0 || q.pageHeight <= 0) return;
        const float u0 = q.srcX0 / q.pageWidth, v0 = q.srcY0 / q.pageHeight;
        const float u1 = q.srcX1 / q.pageWidth, v1 = q.srcY1 / q.pageHeight;
        // Corners run top-left, top-right, bottom-right, bottom-left, matching the order of
        // texCoords.
        const float positions[8] = {q.x, q.y, q.x + q.width, q.y, q.x + q.width, q.y + q.height, q.x, q.y + q.height};
        const float texCoords[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
        rendererDrawQuad(renderer, q.texture, positions, texCoords, q.colour, BlendAlpha);
    };
}

void useFontsForText(SceneDrawer& drawer, const FontTable& fonts) {
    const FontTable* table = &fonts;
    drawer.text.fontExists = [table](int font) { return table->lookup(font) != nullptr; };
    drawer.text.measure = [table](int font, const char* text, float boxWidth, float lineHeight, float scaleX,
                                  float scaleY, float& width, float& height) {
        // The outputs are zeroed first, so an unknown font or null text measures as 0 by 0.
        width = height = 0;
        MFont* f = table->lookup(font);
        if (!f || !text) return;
        TextLayoutRequest request;
        request.right = boxWidth;
        request.lineHeight = lineHeight;
        request.scaleX = scaleX;
        request.scaleY = scaleY;
        TextSize size = layoutText(*f, text, request, nullptr);
        width = size.width;
        height = size.height;
    };
    drawer.text.draw = [table](Renderer& renderer, int font, const char* text, const TextBox& box, SDL_Color colour,
                               TextLineAlign align, int charsShown, float lineHeight, float scaleX, float scaleY) {
        MFont* f = table->lookup(font);
        if (!f || !text) return;
        TextLayoutRequest request;
        request.left = box.x;
        request.right = box.x + box.width;
        request.top = box.y;
        request.alignType = align == TextLineCentre ? AlignCentre : align == TextLineRight ? AlignRight : AlignLeft;
        request.maxCharacters = charsShown;
        request.lineHeight = lineHeight;
        request.scaleX = scaleX;
        request.scaleY = scaleY;
        f->SetColor(colour);
        layoutText(*f, text, request, rendererGlyphSink(renderer));
        // The colour is reset to opaque white because the same font object serves every later
        // draw.
        f->SetColor(SDL_Color{255, 255, 255, 255});
    };
}

}  // namespace mengine
