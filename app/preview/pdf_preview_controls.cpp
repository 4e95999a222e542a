/*
 * Works out and applies the scale of one attached PDF view. A fit runs through applyFit() and
 * PdfFit::scale(), while the zoom commands drop the fit and set a scale directly. The view's own
 * scale signal comes back to viewScaleChanged(), where m_applyingFit tells a fit from a person's
 * zoom. publishState() then passes the result to listeners on a later turn of the event loop.
 */
#include "app/preview/pdf_preview_controls.h"

#include "app/preview/resizing_pdf_preview_view.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>

#include <cmath>

namespace zelvo {

QSizeF PdfFit::shownPageSize(QSizeF box, int rotation)
{
    // The remainder keeps its sign in C++, hence the abs: -90 and 270 both give 90 and swap the
    // sides, while 180 gives 0 and does not.
    return std::abs(rotation % 180) == 90 ? box.transposed() : box;
}

// For an 800 x 600 view, margins of 10 on each side, a reserve of 16 and a 612 x 792 page at one
// pixel per point, the width gives 764 / 612 = 1.25 and the height 580 / 792 = 0.73. Width mode
// takes the first, page mode the smaller.
std::optional<qreal> PdfFit::scale(Mode mode, const Input &input)
{
    if (input.viewSize.width() <= 0 || input.viewSize.height() <= 0)
        return std::nullopt;
    const QSizeF shown = shownPageSize(input.pageBox, input.rotation);
    if (shown.width() <= 0 || shown.height() <= 0 || input.pixelsPerPoint <= 0)
        return std::nullopt;
    const QMarginsF &m = input.pageMargins;
    // The floor of one pixel keeps the scale positive when the margins are larger than the view;
    // the clamp below then lifts it to the minimum.
    const qreal widthScale =
        std::max(input.viewSize.width() - m.left() - m.right() - input.scrollerReserve, 1.0) /
        (shown.width() * input.pixelsPerPoint);
    const qreal heightScale =
        std::max(input.viewSize.height() - m.top() - m.bottom(), 1.0) / (shown.height() * input.pixelsPerPoint);
    const qreal scale = mode == Mode::Width ? widthScale : std::min(widthScale, heightScale);
    return std::clamp(scale, input.minimumScale, input.maximumScale);
}

std::optional<qreal> PdfFit::magnified(qreal current, qreal magnification, qreal minimum, qreal maximum)
{
    // NaN would pass through the clamp unchanged and reach the view as its scale.
    if (!std::isfinite(magnification))
        return std::nullopt;
    return std::clamp(std::max(magnification + 1, 0.01) * current, minimum, maximum);
}

// The factors 0.8 and 1.25 undo each other except at a limit: from 7, zooming in stops at 8, and
// zooming out again gives 6.4.
qreal PdfFit::stepped(qreal current, qreal factor, qreal minimum, qreal maximum)
{
    return std::min(std::max(current * factor, minimum), maximum);
}

PdfPreviewControls::PdfPreviewControls(QObject *parent)
    : QObject(parent)
{
}

PdfPreviewControls::~PdfPreviewControls()
{
    disconnect(m_scaleObserver);
    disconnect(m_pageObserver);
}

void PdfPreviewControls::attach(ResizingPdfPreviewView *view)
{
    Q_ASSERT(view);
    if (view == m_view)
        return;
    detach();
    m_view = view;
    m_needsInitialPosition = true;
    m_scaleObserver = connect(view, &QPdfView::zoomFactorChanged, this, [this, view] {
        if (view == m_view)
            viewScaleChanged();
    });
    // The limits go in before the fit is set, because applyFit() reads them from the view and a
    // scale change they cause would clear the fit.
    view->setScaleLimits(minimumScale, maximumScale);
    m_pageObserver = connect(view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this, view] {
        if (view == m_view)
            viewPageChanged();
    });
    m_fit = Fit::Width;
    applyFit();
    publishState();
}

void PdfPreviewControls::detach()
{
    disconnect(m_scaleObserver);
    disconnect(m_pageObserver);
    m_scaleObserver = {};
    m_pageObserver = {};
    m_view = nullptr;
    publishState();
}

void PdfPreviewControls::viewScaleChanged()
{
    // The flag is up only while applyFit() works, so a change seen without it did not come from a
    // fit.
    if (!m_applyingFit)
        m_fit.reset(); // the person zoomed
    publishState();
}

void PdfPreviewControls::viewPageChanged()
{
    // Pages may differ in size, so an active fit is worked out again for the new current page.
    applyFit();
}

void PdfPreviewControls::applyFit()
{
    ResizingPdfPreviewView *view = m_view;
    if (!view || !m_fit)
        return;
    const QPdfDocument *pdf = view->document();
    if (!pdf || pdf->pageCount() <= 0)
        return;
    const int page = std::clamp(view->pageNavigator()->currentPage(), 0, pdf->pageCount() - 1);
    const QSizeF bounds = view->size();
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return;
    // Setting the scale or scrolling can change the current page, which leads back here; the inner
    // call must not start a second fit.
    if (m_applyingFit)
        return;
    // The engine reports a page's size as shown, its rotation already applied.
    PdfFit::Input input;
    input.viewSize = bounds;
    input.pageBox = pdf->pagePointSize(page);
    input.pageMargins = QMarginsF(view->documentMargins());
    input.scrollerReserve = view->scrollerReserve();
    input.pixelsPerPoint = view->pixelsPerPoint();
    input.minimumScale = view->minimumScaleFactor();
    input.maximumScale = view->maximumScaleFactor();
    const std::optional<qreal> scale = PdfFit::scale(*m_fit, input);
    if (!scale)
        return;
    m_applyingFit = true;
    m_lastFittedSize = bounds;
    view->setScaleFactor(*scale);
    // Only the first successful fit after attach() moves to the top, and it does so after scaling,
    // so the position belongs to the final scale.
    if (m_needsInitialPosition) {
        m_needsInitialPosition = false;
        view->scrollToPageTop(0);
    }
    publishState();
    m_applyingFit = false;
}

void PdfPreviewControls::fitPage()
{
    // Remembered before the fit, since the new scale can make another page the current one.
    std::optional<int> page;
    if (m_view)
        page = m_view->pageNavigator()->currentPage();
    m_fit = Fit::Page;
    applyFit();
    if (page && m_view)
        m_view->scrollToPageTop(*page);
}

void PdfPreviewControls::magnify(qreal magnification)
{
    if (!m_view)
        return;
    const std::optional<qreal> scale = PdfFit::magnified(m_view->scaleFactor(), magnification,
                                                         m_view->minimumScaleFactor(), m_view->maximumScaleFactor());
    if (!scale)
        return;
    m_fit.reset();
    setViewScale(*scale);
    publishState();
}

void PdfPreviewControls::zoomBy(qreal factor)
{
    if (!m_view)
        return;
    // Dropped here and not left to viewScaleChanged(), which depends on the view reporting a
    // change and may not run when the scale is already at its limit.
    m_fit.reset();
    setViewScale(
        PdfFit::stepped(m_view->scaleFactor(), factor, m_view->minimumScaleFactor(), m_view->maximumScaleFactor()));
    publishState();
}

void PdfPreviewControls::zoomOut()
{
    zoomBy(zoomOutFactor);
}

void PdfPreviewControls::zoomIn()
{
    zoomBy(zoomInFactor);
}

void PdfPreviewControls::fitWidth()
{
    m_fit = Fit::Width;
    applyFit();
}

void PdfPreviewControls::actualSize()
{
    m_fit.reset();
    if (m_view)
        setViewScale(1.0);
    publishState();
}

void PdfPreviewControls::setViewScale(qreal scale)
{
    m_view->setScaleFactor(scale);
}

// Each call queues a numbered check, and only the newest does anything: after three calls in a row
// the first two find m_publication at 3 and return. The state is read when the check runs, and
// listeners hear nothing if it equals what was last published.
void PdfPreviewControls::publishState()
{
    const quint64 number = ++m_publication;
    QMetaObject::invokeMethod(
        this,
        [this, number] {
            if (number != m_publication)
                return;
            const ResizingPdfPreviewView *view = m_view;
            const bool available = view && view->document() && view->document()->pageCount() > 0;
            const qreal scale = view ? view->scaleFactor() : 1.0;
            if (available == m_isAvailable && scale == m_scaleFactor)
                return;
            m_isAvailable = available;
            m_scaleFactor = scale;
            Q_EMIT stateChanged();
        },
        Qt::QueuedConnection);
}

} // namespace zelvo
