#pragma once

// The view's accessor below converts a QPointer, which needs the view's whole class.
#include "app/preview/resizing_pdf_preview_view.h"

#include <QMarginsF>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <optional>

namespace zelvo {

/// The arithmetic of fitting a PDF page into a view, apart from any view.
struct PdfFit
{
    enum class Mode { Width, Page };

    struct Input
    {
        QSizeF viewSize;
        /// The page's box in points, before its rotation.
        QSizeF pageBox;
        /// The page's rotation in degrees (any multiple of 90, negative too).
        int rotation = 0;
        QMarginsF pageMargins;
        /// Room kept for a vertical scroll bar.
        qreal scrollerReserve = 0;
        /// View pixels per point at a scale of 1.
        qreal pixelsPerPoint = 1;
        qreal minimumScale = 0.1;
        qreal maximumScale = 8.0;
    };

    /// The page's size as shown: its box, turned for a rotation of 90 or 270 degrees.
    static QSizeF shownPageSize(QSizeF box, int rotation);
    /// The scale for the mode, within the limits; nothing for a view or page with no area.
    static std::optional<qreal> scale(Mode mode, const Input &input);
    /// A pinch's new scale: the current one times max(1 + magnification, 0.01), within the limits; nothing for a
    /// magnification that is not finite.
    static std::optional<qreal> magnified(qreal current, qreal magnification, qreal minimum, qreal maximum);
    /// A zoom button's new scale: the current one times `factor`, within the limits.
    static qreal stepped(qreal current, qreal factor, qreal minimum, qreal maximum);
};

/// The zoom state of one embedded PDF preview. It owns what the view would otherwise decide: the scale limits
/// (0.1 to 8), which fit is active (width from every attach, page after `fitPage`, none once the person zooms), and
/// how much room the page gets. It publishes `isAvailable` and `scaleFactor` after the current turn of the event loop,
/// once for any burst of changes, with the view's final state.
class PdfPreviewControls final : public QObject
{
    Q_OBJECT

public:
    using Fit = PdfFit::Mode;

    static constexpr qreal minimumScale = 0.1;
    static constexpr qreal maximumScale = 8.0;
    static constexpr qreal zoomOutFactor = 0.8;
    static constexpr qreal zoomInFactor = 1.25;

    explicit PdfPreviewControls(QObject *parent = nullptr);
    ~PdfPreviewControls() override;

    bool isAvailable() const { return m_isAvailable; }
    qreal scaleFactor() const { return m_scaleFactor; }

    std::optional<Fit> fit() const { return m_fit; }
    void setFit(std::optional<Fit> fit) { m_fit = fit; }
    QSizeF lastFittedSize() const { return m_lastFittedSize; }
    ResizingPdfPreviewView *view() const { return m_view; }

    void attach(ResizingPdfPreviewView *view);
    void detach();
    /// Sets the view's scale for the active fit; nothing without a fit, a view of some size or a page.
    void applyFit();
    /// The page fit, showing the current page from its top.
    void fitPage();
    /// Zooms relative to the current scale and ends the fit.
    void magnify(qreal magnification);
    void publishState();

    /// The toolbar's commands.
    void zoomOut();
    void zoomIn();
    void fitWidth();
    void actualSize();

Q_SIGNALS:
    /// A publication changed `isAvailable` or `scaleFactor`.
    void stateChanged();

private:
    void zoomBy(qreal factor);
    void setViewScale(qreal scale);
    void viewScaleChanged();
    void viewPageChanged();

    bool m_isAvailable = false;
    qreal m_scaleFactor = 1.0;
    QMetaObject::Connection m_scaleObserver;
    QMetaObject::Connection m_pageObserver;
    quint64 m_publication = 0;
    bool m_applyingFit = false;
    bool m_needsInitialPosition = false;
    QPointer<ResizingPdfPreviewView> m_view;
    std::optional<Fit> m_fit = Fit::Width;
    QSizeF m_lastFittedSize;
};

} // namespace zelvo
