#pragma once

#include "app/preview/document_navigation_policy.h"
#include "kit/canvas_view/media_playback_arbiter.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPdfDocument;

namespace zelvo {

class Clock;
class DocumentWebView;
class FallbackPreviewView;
class MediaPreviewPlayer;
class PdfPreviewControls;
class ResizingPdfPreviewView;
class ThumbnailGenerator;

/// Shows one file at a time with the renderer that suits it: the document web view for Markdown and HTML files, a
/// media player for audio and video, a PDF view driven by the PDF preview controls, and the fallback view for
/// everything else. Its player takes part in the application's playback arbiter; pinches over a PDF zoom it through
/// the controls and wheel turns over it stop here, so nothing behind the preview pans or zooms; Escape inside a
/// document runs the host's exit action; a document that cannot be rendered says so. Closing its window stops the
/// media.
class QuickLookEmbedView final : public QWidget, public MediaPlaybackParticipant
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "preview.embed";
    static constexpr const char *documentFailureIdentifier = "preview.documentFailure";

    enum class Renderer { None, Document, Pdf, Media, Fallback };

    struct Services
    {
        /// Makes the pictures of the fallback view; empty: the application's helper process.
        std::shared_ptr<ThumbnailGenerator> thumbnails;
        /// Where a clicked web link of a document goes; empty: the person's browser.
        DocumentNavigationPolicy::OpenLink openLink;
        /// Empty: the application's arbiter.
        MediaPlaybackArbiter *arbiter = nullptr;
        /// Times document loads; empty: the system clock.
        std::shared_ptr<Clock> clock;
    };

    explicit QuickLookEmbedView(QWidget *parent = nullptr);
    explicit QuickLookEmbedView(Services services, QWidget *parent = nullptr);
    ~QuickLookEmbedView() override;

    /// Shows the file; showing the file already shown changes nothing.
    void display(const QUrl &url);
    /// Releases every renderer: what a host does when it takes the preview away.
    void dismantle();

    void setOnExit(std::function<void()> onExit);
    void setPdfControls(PdfPreviewControls *controls);
    PdfPreviewControls *pdfControls() const;

    Renderer renderer() const;
    DocumentWebView *documentView() const { return m_documentView; }
    QLabel *documentFailure() const { return m_documentFailure; }
    ResizingPdfPreviewView *pdfView() const { return m_pdfView; }
    MediaPreviewPlayer *playerView() const { return m_playerView; }
    FallbackPreviewView *fallbackView() const { return m_fallbackView; }
    const QUrl &fallbackURL() const { return m_fallbackURL; }
    const QUrl &mediaURL() const { return m_mediaURL; }

    void pauseForArbiter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showDocument(const QUrl &url);
    void showMedia(const QUrl &url);
    void showPdf(std::unique_ptr<QPdfDocument> document);
    void showFallback(const QUrl &url);
    void tearDownFallback(bool keepURL);
    void tearDownPdf();
    void tearDownMedia();
    void tearDownDocument();
    void showDocumentFailure();
    void refreshDocumentKeyRouting();
    void refreshPdfGestureRouting();
    void watchWindow();
    bool routeDocumentExit(QEvent *event);
    void placeChildren();

    Services m_services;
    MediaPlaybackArbiter *m_arbiter;
    QUrl m_fallbackURL;
    FallbackPreviewView *m_fallbackView = nullptr;
    ResizingPdfPreviewView *m_pdfView = nullptr;
    QPdfDocument *m_pdfDocument = nullptr;
    QPointer<PdfPreviewControls> m_pdfControls;
    DocumentWebView *m_documentView = nullptr;
    QLabel *m_documentFailure = nullptr;
    /// The document shown as a failure without a web view, the engine being unable to start here.
    QUrl m_refusedDocumentURL;
    std::function<void()> m_onExit;
    bool m_routesDocumentKeys = false;
    MediaPreviewPlayer *m_playerView = nullptr;
    QUrl m_mediaURL;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace zelvo
