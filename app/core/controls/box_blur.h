#pragma once

#include <cstdint>

namespace quorlen::app {

// Blurs a premultiplied ARGB32 image in place with `passes` box blurs of
// the given radius, each along the rows and then the columns; three passes
// come close to a Gaussian. Pixels past an edge count as the edge pixel, so
// an edge keeps its colour instead of fading into nothing. A radius of 0
// leaves the image as it is.
void boxBlur(std::uint8_t* data, int width, int height, int stride, int radius, int passes = 3);

// The box radius whose three passes come closest to a Gaussian of this
// sigma (three boxes of radius r have a variance of r(r + 1)).
int boxBlurRadiusFor(double sigma);

}  // namespace quorlen::app
