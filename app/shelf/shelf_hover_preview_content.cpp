/*
 * Builds the inside of a hover preview once, from the item given at construction. The status picks
 * the body, and the header and the file preview receive the same close callback; the widget never
 * closes anything itself. Nothing is updated later, so another file or a changed status needs a
 * new widget.
 */
#include "app/shelf/shelf_hover_preview_content.h"

#include "app/preview/file_preview_view.h"
#include "app/preview/preview_unavailable_view.h"
#include "app/window/canvas_transient_localization.h"
#include "app/window/island_header.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/view_style.h"

#include <QFileInfo>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvo {

ShelfHoverPreviewContent::ShelfHoverPreviewContent(const ShelfHoverPreviewItem &item, std::function<void()> onClose,
                                                   QWidget *parent)
    : QWidget(parent)
{
    // The background stays unfilled, so the island painted in `paintEvent` is what shows behind
    // the children.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new IslandHeader(fileName(item.currentPath),
                                CanvasTransientLocalization::text(CanvasTransientLocalization::Key::PreviewCloseHelp),
                                onClose, this);
    layout->addWidget(m_header);
    // Only these two states get the notice; any other status is previewed from its path.
    if (item.status == FileRefRecord::Status::Missing || item.status == FileRefRecord::Status::Trashed)
        m_body = new PreviewUnavailableView(item.status, this);
    else
        m_body = new FilePreviewView(QUrl::fromLocalFile(item.currentPath), onClose, {}, this);
    // The stretch gives the body the height that the header leaves.
    layout->addWidget(m_body, 1);
}

ShelfHoverPreviewContent::~ShelfHoverPreviewContent() = default;

QString ShelfHoverPreviewContent::fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

void ShelfHoverPreviewContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), appearanceForPalette(palette()));
}

} // namespace zelvo
