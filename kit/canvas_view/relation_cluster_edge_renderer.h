#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

/// One cubic curve of a relation cluster, in canvas coordinates.
struct AssertedEdgeSegment
{
    QPointF p0;
    QPointF c1;
    QPointF c2;
    QPointF p3;
    bool dimmed = false;

    friend bool operator==(const AssertedEdgeSegment &, const AssertedEdgeSegment &) = default;
};

/// Renders the static segments of one cluster into an image off the GUI thread. It keeps at most one job waiting:
/// a newer request replaces it (its completion is never called), so a burst renders the job in progress and the
/// newest one only. Images come back to the GUI thread through a queued call.
class AssertedClusterEdgeRenderer final : public std::enable_shared_from_this<AssertedClusterEdgeRenderer>
{
public:
    /// What one image shows.
    struct Key
    {
        quint64 segmentsVersion = 0;
        /// The canvas rectangle the image covers (integral).
        QRectF rect;
        double scale = 1;
        double backingScale = 2;
        QColor normal;
        QColor dimmed;

        friend bool operator==(const Key &, const Key &) = default;
    };
    using Completion = std::function<void(const Key &, const std::optional<QImage> &)>;
    /// Runs a drain somewhere off the GUI thread; tests hold it back to see what a burst renders.
    using Scheduler = std::function<void(std::function<void()>)>;

    static constexpr double pixelBudget = 12'000'000;

    /// On the global thread pool, or through `scheduler`.
    static std::shared_ptr<AssertedClusterEdgeRenderer> create(Scheduler scheduler = {});

    /// Queues a job (any thread; the GUI thread here). `completion` runs on the GUI thread.
    void submit(const Key &key, const QList<AssertedEdgeSegment> &segments, Completion completion);
    /// Pure: the image of the segments for the key, or none for an empty rectangle or a failed allocation.
    static std::optional<QImage> render(const Key &key, const QList<AssertedEdgeSegment> &segments);
    /// The pixel size of the image for a key: within the pixel budget and at least 1 × 1 (none for an empty rect).
    static std::optional<QSize> pixelSize(const Key &key);

    /// How many jobs were rendered; for tests and the benchmark.
    int renderCount() const;

private:
    explicit AssertedClusterEdgeRenderer(Scheduler scheduler);
    void drain();

    struct Job
    {
        Key key;
        QList<AssertedEdgeSegment> segments;
        Completion completion;
    };

    Scheduler m_scheduler;
    mutable QMutex m_lock;
    std::optional<Job> m_pending;
    bool m_running = false;
    int m_renderCount = 0;
};

} // namespace zelvo
