#pragma once

#include "kit/canvas_model/canvas_snapshot.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class CanvasView;
class CardLayer;

/// Builds card layers for a snapshot before they are shown (opening a space, ingesting many files) without freezing
/// the GUI thread: slices of `sliceSeconds` of work, a pause of `pauseMilliseconds` between them, and a stop at any
/// card when the caller no longer wants the result. GUI thread only.
class PreparedCardLayersJob final : public std::enable_shared_from_this<PreparedCardLayersJob>
{
public:
    using Layers = QHash<QString, std::shared_ptr<CardLayer>>;
    struct Request
    {
        CanvasSnapshot snapshot;
        /// Fills the layers and draws those that intersect `predrawRect` (all of them without one).
        bool prepareDrawing = false;
        std::optional<QRectF> predrawRect;
        /// Asked before each card that needs a layer; false abandons the work.
        std::function<bool()> shouldContinue;
        /// The new layers by card id; empty when abandoned. May run before `start` returns.
        std::function<void(Layers)> done;
    };

    static constexpr double sliceSeconds = 0.005;
    static constexpr int pauseMilliseconds = 1;

    /// Starts at once with a first slice; cards the view already has layers for are skipped.
    static void start(CanvasView *view, Request request);

    /// Lays out and draws the layer once, so the first frame that shows it finds its caches warm.
    static void drawPreparedTree(const CardLayer &layer);

private:
    PreparedCardLayersJob(CanvasView *view, Request request);
    void runSlice();
    void abandon();

    QPointer<CanvasView> m_view;
    Request m_request;
    qsizetype m_next = 0;
    Layers m_result;
};

} // namespace zelvo
