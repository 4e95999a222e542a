#pragma once

// What a space being opened shows while the whole of it is still being read: the cards under its stored viewport,
// read on their own in a small windowed read, drawn by a canvas view that takes no input. Nothing acts on it: no
// coordinator exists for it, so no edit, selection, search or plan can reach it, and the view refuses the pointer and
// the keys. It makes way for the space's own canvas once the whole snapshot is in.

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_viewport.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>

namespace zelvo {

class CanvasView;
class DatabaseQueue;
class ThumbnailCache;

struct OpeningPreview
{
    QString sessionId;
    /// Only the window's part of the space: see `SnapshotPublisher::loadWindowSnapshot`.
    CanvasSnapshot snapshot;
    /// The stored viewport, or the view's own when none is stored or it does not decode.
    CanvasViewport viewport;
    /// What a view of the read's size shows at that viewport (canvas coordinates): the window the snapshot was read
    /// for, and the one whose cards' pictures are asked for ahead.
    QRectF visible;

    /// For a worker: what a view of `viewSize` shows of the space at its stored viewport. Blocks; never throws (a
    /// failed read shows nothing). None for a view with no size.
    static std::shared_ptr<const OpeningPreview> read(const std::shared_ptr<DatabaseQueue> &db,
                                                      const QString &sessionId, QSizeF viewSize);
};

/// Draws an opening preview, read-only.
class OpeningPreviewView final : public QWidget
{
public:
    static constexpr const char *identifier = "sessionWindow.openingPreview";

    OpeningPreviewView(std::shared_ptr<const OpeningPreview> preview, std::shared_ptr<ThumbnailCache> thumbnails,
                       QWidget *parent = nullptr);
    ~OpeningPreviewView() override;

    const OpeningPreview &preview() const { return *m_preview; }
    CanvasView *canvas() const { return m_view; }
    /// Takes `sign` (the window's word that the space is opening) and keeps it at the top, centred, above the cards.
    void setSign(QWidget *sign);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSign();

    std::shared_ptr<const OpeningPreview> m_preview;
    CanvasView *m_view = nullptr;
    QWidget *m_sign = nullptr;
};

} // namespace zelvo
