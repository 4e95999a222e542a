#pragma once

#include <nlohmann/json_fwd.hpp>

namespace zelvo {

struct CanvasSnapshot;

/// Adds the block part to the output of `layoutSnapshotJson`: fills "blocks" (frames, lanes with their counts,
/// calendar rows) and sets "frame" of every block member in "cards" and "groups" to where the block places it.
/// Called after the plain layout is in `layout`.
void appendBlockLayoutJson(const CanvasSnapshot &snapshot, nlohmann::json &layout);

} // namespace zelvo
