// The chart as a PNG file's bytes: 8-bit RGBA, written with zlib alone.
#pragma once

#include <span>
#include <string>

#include "plot/pixel_raster.h"

// Returns the PNG of a width × height image whose pixels (0xAARRGGBB) lie
// row by row from the top. Throws Exception when the image is empty, as PNG
// has no empty image, or its pixels are not width × height.
std::string PngImage(int width, int height, std::span<const TArgb> pixels);
