/*
 * Lays PDF pages out continuously at a custom zoom and does the page arithmetic the preview
 * controls need. pixelsPerPoint gives the size of a PDF point at zoom 1, and scrollToPageTop
 * scales it by the current zoom to add up page offsets. A resize passes through the base class
 * first and then reaches the controls through onLayout.
 */
#include "app/preview/resizing_pdf_preview_view.h"

#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace zelvo {

ResizingPdfPreviewView::ResizingPdfPreviewView(QWidget *parent)
    : QPdfView(parent)
{
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::Custom);
    setFrameShape(QFrame::NoFrame);
}

// The limits are only stored here and setScaleFactor does not apply them, so the code that picks a
// scale has to.
void ResizingPdfPreviewView::setScaleLimits(qreal minimum, qreal maximum)
{
    Q_ASSERT(minimum > 0 && minimum <= maximum);
    m_minimumScale = minimum;
    m_maximumScale = maximum;
}

qreal ResizingPdfPreviewView::pixelsPerPoint() const
{
    // The view lays pages out at the primary screen's logical resolution.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / 72.0 : 96.0 / 72.0;
}

qreal ResizingPdfPreviewView::scrollerReserve() const
{
    if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this))
        return 0;
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void ResizingPdfPreviewView::scrollToPageTop(int page)
{
    const QPdfDocument *pdf = document();
    if (!pdf || pdf->pageCount() <= 0)
        return;
    page = std::clamp(page, 0, pdf->pageCount() - 1);
    // The same layout the view makes: the top margin, then each page's scaled height and the spacing after it.
    const qreal perPoint = pixelsPerPoint() * zoomFactor();
    qreal y = documentMargins().top();
    for (int i = 0; i < page; ++i)
        y += std::round(pdf->pagePointSize(i).height() * perPoint) + pageSpacing();
    // The margin added above is taken off again, so page 0 scrolls to 0. At 96 dpi and zoom 1, a
    // first page 792 points high puts page 1 at 1056 plus the spacing.
    verticalScrollBar()->setValue(int(y) - documentMargins().top());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void ResizingPdfPreviewView::resizeEvent(QResizeEvent *event)
{
    QPdfView::resizeEvent(event);
    if (onLayout)
        onLayout();
}

} // namespace zelvo
