// Element texts through the bitmap fonts: the drawer's text hooks measure
// with the font layout and draw glyphs as quads of their page textures.
#pragma once

#include "core/text/font.h"
#include "scene/scene_draw.h"

namespace mengine {

// The drawer measures and draws texts with these fonts (kept by reference:
// the table must outlive the drawer's use).
void useFontsForText(SceneDrawer& drawer, const FontTable& fonts);

// Glyphs drawn as quads of their page textures through the renderer.
GlyphSink rendererGlyphSink(Renderer& renderer);

}  // namespace mengine
