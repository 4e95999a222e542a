#include "app/window/opening_preview.h"

#include "kit/base/caught_exception.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnails_ahead.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/stored_viewport_read.h"
#include "kit/database/database_queue.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcOpeningPreview, "ai.zelvo.app.opening-preview")

} // namespace

std::shared_ptr<const OpeningPreview> OpeningPreview::read(const std::shared_ptr<DatabaseQueue> &db,
                                                           const QString &sessionId, QSizeF viewSize)
{
    Q_ASSERT(db);
    if (!(viewSize.width() > 0) || !(viewSize.height() > 0))
        return nullptr;
    auto preview = std::make_shared<OpeningPreview>();
    preview->sessionId = sessionId;
    try {
        if (const std::optional<QString> stored = StoredViewportRead::read(db, sessionId).json)
            preview->viewport = CanvasViewport::fromStoredJson(*stored);
    } catch (...) {
        // The view keeps its own viewport then, as the opened space's does.
        logCaughtException(lcOpeningPreview(), "OpeningPreview", QStringLiteral("decoding the stored viewport"));
        preview->viewport = CanvasViewport{};
    }
    preview->visible = ThumbnailsAhead::visibleRect(preview->viewport, viewSize);
    preview->snapshot = SnapshotPublisher::loadWindowSnapshot(db, sessionId, preview->visible);
    return preview;
}

OpeningPreviewView::OpeningPreviewView(std::shared_ptr<const OpeningPreview> preview,
                                       std::shared_ptr<ThumbnailCache> thumbnails, QWidget *parent)
    : QWidget(parent), m_preview(std::move(preview))
{
    Q_ASSERT(m_preview);
    Q_ASSERT(thumbnails);
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));
    m_view = new CanvasView(std::move(thumbnails), nullptr, this);
    // No delegate, and no input at all: the pointer, the wheel and the keys reach nothing while the space is read.
    m_view->setEnabled(false);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setInteractive(false);
    // Thumbnails are asked for once the view has its size, not for the zero frame it starts with.
    m_view->defersThumbnailRequestsUntilMounted = true;
    // The loose cards' count would be of those in the window alone.
    m_view->showsUngroupedLabel = false;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setViewport(m_preview->viewport.scale, QPointF(m_preview->viewport.x, m_preview->viewport.y));
    m_view->apply(m_preview->snapshot, {}, {}, false);
}

void OpeningPreviewView::setSign(QWidget *sign)
{
    m_sign = sign;
    if (!m_sign)
        return;
    m_sign->setParent(this);
    m_sign->adjustSize();
    m_sign->show();
    m_sign->raise();
    placeSign();
}

void OpeningPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSign();
}

void OpeningPreviewView::placeSign()
{
    if (m_sign)
        m_sign->move((width() - m_sign->width()) / 2, 12);
}

OpeningPreviewView::~OpeningPreviewView()
{
    // Its layers go in batches, as a left canvas's do.
    m_view->retire();
}

} // namespace zelvo
