#pragma once

namespace zelvo::CanvasZoom {

// The zoom steps of the menu and the island, and the scales past which they are offered no more.
constexpr double inFactor = 1.25;
constexpr double outFactor = 0.8;
constexpr double inLimit = 3.999;
constexpr double outLimit = 0.251;

} // namespace zelvo::CanvasZoom
