#pragma once

namespace zelvo::CanvasZoom {

// The zoom steps of the menu and the island, the scales past which they are offered no more, and actual size.
constexpr double inFactor = 1.25;
constexpr double outFactor = 0.8;
constexpr double inLimit = 3.999;
constexpr double outLimit = 0.251;
constexpr double resetScale = 1.0;

} // namespace zelvo::CanvasZoom
