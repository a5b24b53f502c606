// Builds: what the banner library may include, for the same set-up as the
// files that must not build.
#include "banner/band_render.hpp"
#include "console/console.hpp"
