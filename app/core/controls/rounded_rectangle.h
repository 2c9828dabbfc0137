#pragma once

#include <cairomm/context.h>

namespace quorlen::app {

// Adds a w×h rectangle with corners of radius r to the context's path.
void roundedRectanglePath(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r);

}  // namespace quorlen::app
