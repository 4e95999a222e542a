#pragma once

#include <QPdfView>

#include <functional>

namespace zelvo {

/// The PDF view of the file previews: continuous pages, scaled only by the PDF preview controls, within limits the
/// controls set. `onLayout` runs after every change of size, so the controls can re-fit the page.
class ResizingPdfPreviewView final : public QPdfView
{
    Q_OBJECT

public:
    explicit ResizingPdfPreviewView(QWidget *parent = nullptr);

    std::function<void()> onLayout;

    qreal scaleFactor() const { return zoomFactor(); }
    void setScaleFactor(qreal scale) { setZoomFactor(scale); }
    qreal minimumScaleFactor() const { return m_minimumScale; }
    qreal maximumScaleFactor() const { return m_maximumScale; }
    void setScaleLimits(qreal minimum, qreal maximum);

    /// Device-independent pixels per PDF point at a scale of 1, as the view lays pages out.
    qreal pixelsPerPoint() const;
    /// Room a vertical scroll bar takes beside the pages: none when the style's scroll bars float over the content.
    qreal scrollerReserve() const;
    /// The page's top-left corner brought into view (the page clamped to the document).
    void scrollToPageTop(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal m_minimumScale = 0.1;
    qreal m_maximumScale = 8.0;
};

} // namespace zelvo
