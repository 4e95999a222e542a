#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

/// One thumbnail wanted: the file, the area it fills in points and the screen scale.
struct ThumbnailRequest
{
    QString path;
    QSizeF size;
    double scale = 2;
    /// Set by the requester once nobody waits for the result any more; work that has not started is then dropped.
    /// May be null.
    std::shared_ptr<const std::atomic<bool>> withdrawn;

    /// How soon the picture is wanted: the higher the sooner (`ThumbnailPriority`). The requester may change it
    /// while the request waits, as the viewport moves. Null counts as `ThumbnailPriority::Background`.
    std::shared_ptr<const std::atomic<int>> priority;

    bool isWithdrawn() const { return withdrawn && withdrawn->load(std::memory_order_acquire); }
    int currentPriority() const { return priority ? priority->load(std::memory_order_acquire) : 0; }
};

/// The usual priorities of a thumbnail request, highest first.
namespace ThumbnailPriority {
/// A card the user sees now.
inline constexpr int Visible = 2;
/// A card just outside the viewport, attached so that a pan finds it drawn.
inline constexpr int Near = 1;
/// Anything else (group and stack previews, panels).
inline constexpr int Background = 0;
} // namespace ThumbnailPriority

/// Makes thumbnails of files. The canvas talks only to this interface, so tests hand it a fake.
class ThumbnailGenerator
{
public:
    /// Receives the picture, or nothing (no picture, a failure, a withdrawn request).
    using Completion = std::function<void(std::optional<QImage>)>;

    virtual ~ThumbnailGenerator() = default;

    /// Starts the work and returns. `completion` runs exactly once, on any thread.
    virtual void generate(const ThumbnailRequest &request, Completion completion) = 0;

    /// Pictures are about to be asked for (a space with pictures is opening): whatever the work needs may be made
    /// ready now, off the calling thread. Nothing by default.
    virtual void prepare() {}

    /// The longer side in pixels that fills `size` points at `scale`: rounded up, within 1 … `kLargestPixelSize`.
    /// A size or scale that is not finite and positive counts as 1.
    static int pixelSize(QSizeF size, double scale);

    static constexpr int kLargestPixelSize = 4096;
};

} // namespace zelvo
