// Decoded Y'CbCr pictures to 32-bit ARGB (0xAARRGGBB in a uint32_t, the
// texture's ARGB8888), with the two alpha conventions of videos.
#pragma once

#include <cstdint>

#include <theora/codec.h>

namespace mengine {

struct VideoGeometry;

// Converts the picture rectangle of planes (pixel format: TH_PF_420,
// TH_PF_422 or TH_PF_444) into out, geometry.width × geometry.height pixels
// packed. stacked takes the alpha from the rows below the colour half
// (the blue of their BT.601 conversion); grey takes it from each pixel's
// own blue.
void convertVideoPicture(const th_ycbcr_buffer planes, int pixelFormat, const VideoGeometry& geometry,
                         bool stacked, bool grey, uint32_t* out);

}  // namespace mengine
