#pragma once

// Opening a space the way the window does, for the benchmarks that measure it: a thumbnail generator that answers at
// once, the canvas view library's side of preparing and parking, and the coordinator attached to a view with its
// first frame painted.

#include "kit/canvas_view/canvas_parking.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/coordinator/core/canvas_preparation.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {
class CanvasPreparationLot;
class CanvasView;
class DatabaseQueue;
class SessionCoordinator;
class ThumbnailCache;
} // namespace zelvo

namespace zelvo::bench {

/// Answers every request at once with a small picture, counting the calls: a call is a thumbnail generated anew.
class CountingThumbnails final : public ThumbnailGenerator
{
public:
    void generate(const ThumbnailRequest &, Completion completion) override;
    std::atomic<int> calls = 0;
};

/// The canvas view library's side of preparing and parking: layers built by a view that is never shown, in its
/// slices, with the GUI thread's loop turning until they are done.
class BenchLayerService final : public CanvasLayerService
{
public:
    explicit BenchLayerService(std::shared_ptr<ThumbnailCache> cache);

    PreparedCardLayers prepareNewCardLayers(const CanvasSnapshot &snapshot,
                                            const std::optional<QRectF> &predrawRect) override;
    void forgetThumbnail(CardLayer &layer) override;
    void releasePreparedLayers(PreparedCardLayers layers) override;

    /// How long the last layers took to build.
    double lastSeconds = 0;
    /// Called as the last layers started to be built (the snapshot loaded by then); none: nothing is sampled.
    std::function<void()> atBuildStart;

private:
    std::shared_ptr<ThumbnailCache> m_cache;
};

struct OpenSpace
{
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<CanvasView> view;
};

/// The coordinator opened on the prepared canvas, attached to a new view with its delegate, and the first frame.
OpenSpace showSpace(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                    std::optional<PreparedWorkspaceCanvas> prepared, const std::shared_ptr<ThumbnailCache> &cache,
                    const std::shared_ptr<CanvasPreparationLot> &lot, const QSize &screen, double &attachMs,
                    double &paintMs);

} // namespace zelvo::bench
