/*
 * Chooses a renderer for a URL and swaps it in for whatever was on show. display() tries document,
 * media, PDF and fallback in that order; the chosen show method tears down the renderers it
 * replaces, apart from the document, which display() removes itself before the other three. The
 * renderers are plain children without a layout, sized by placeChildren(). A single eventFilter()
 * serves three objects: the application for Escape, the PDF viewport for pinches and the enclosing
 * window for its closing. dismantle() empties the view, after which display() may be called again.
 */
#include "app/preview/quick_look_embed_view.h"

#include "app/preview/document_web_view.h"
#include "app/preview/fallback_preview_view.h"
#include "app/preview/media_preview_player.h"
#include "app/preview/pdf_preview_controls.h"
#include "app/window/preview_localization.h"
#include "app/preview/preview_log.h"
#include "app/preview/resizing_pdf_preview_view.h"
#include "app/preview/web_engine_sandbox.h"
#include "kit/base/clock.h"
#include "kit/canvas_view/playable_media.h"
#include "kit/canvas_view/thumbnail_helper_generator.h"
#include "kit/vocabulary/design_tokens.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPdfDocument>
#include <QWheelEvent>

namespace zelvo {

namespace {

constexpr int documentFailureInset = 16;

/// One helper-backed picture maker for all the previews alive at a time.
std::shared_ptr<ThumbnailGenerator> sharedPreviewThumbnails()
{
    // Held weakly, so the generator lives only as long as something such as a preview's Services
    // owns it; the next preview after that makes a new one.
    static std::weak_ptr<ThumbnailGenerator> shared;
    std::shared_ptr<ThumbnailGenerator> generator = shared.lock();
    if (!generator) {
        generator = std::make_shared<HelperThumbnailGenerator>();
        shared = generator;
    }
    return generator;
}

// Goes by the text after the last dot of the file name, ignoring case: notes.v2.MD gives md and
// counts, README has no dot and does not. Web addresses never count.
bool embedIsDocumentURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.path();
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return extension == u"md" || extension == u"markdown" || extension == u"html" || extension == u"htm";
}

// section() returns the whole name when there is no dot, so a file called just pdf would match;
// the second test, for a dot, rules it out. Report.PDF passes both.
bool embedIsPdfURL(const QUrl &url)
{
    return url.path().section(u'/', -1).section(u'.', -1).compare(QLatin1StringView("pdf"), Qt::CaseInsensitive) ==
               0 &&
           url.path().section(u'/', -1).contains(u'.');
}

// Lets two spellings of one path compare equal: /a/x/../b.pdf becomes /a/b.pdf.
QUrl embedStandardized(const QUrl &url)
{
    return url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash);
}

} // namespace

QuickLookEmbedView::QuickLookEmbedView(QWidget *parent)
    : QuickLookEmbedView(Services{}, parent)
{
}

// m_arbiter reads m_services, not the moved-from parameter, which works because m_services is
// declared first in the class. A supplied arbiter is not owned and has to outlive this view, since
// taking down a player still calls it.
QuickLookEmbedView::QuickLookEmbedView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_arbiter(m_services.arbiter ? m_services.arbiter : &MediaPlaybackArbiter::shared())
{
    setObjectName(QString::fromLatin1(identifier));
    if (!m_services.thumbnails)
        m_services.thumbnails = sharedPreviewThumbnails();
    if (!m_services.clock)
        m_services.clock = Clock::system();
}

QuickLookEmbedView::~QuickLookEmbedView()
{
    dismantle();
}

// A failure notice still counts as Document. The PDF view counts only while it holds a document,
// because dismantle() leaves the view in place, emptied.
QuickLookEmbedView::Renderer QuickLookEmbedView::renderer() const
{
    if (m_documentView || m_documentFailure)
        return Renderer::Document;
    if (m_pdfView && m_pdfView->document())
        return Renderer::Pdf;
    if (m_playerView)
        return Renderer::Media;
    if (m_fallbackView)
        return Renderer::Fallback;
    return Renderer::None;
}

void QuickLookEmbedView::display(const QUrl &url)
{
    if (embedIsDocumentURL(url)) {
        showDocument(url);
        return;
    }
    // From here on no document can stay, so showMedia(), showPdf() and showFallback() do not
    // remove it themselves.
    tearDownDocument();
    // Only files on this machine play: a player given a web address would stream it.
    if (url.isLocalFile() && PlayableMedia::isPlayable(url)) {
        showMedia(url);
        return;
    }
    // The same file is recognised by the path stored on the loaded document, and only while the
    // view still holds it; after dismantle() the file is loaded again. A PDF that is not local or
    // does not load is logged and falls through to the fallback view.
    if (embedIsPdfURL(url)) {
        if (m_pdfView && m_pdfDocument && m_pdfView->document() == m_pdfDocument &&
            embedStandardized(QUrl::fromLocalFile(m_pdfDocument->property("zelvoSource").toString())) ==
                embedStandardized(url))
            return;
        auto document = std::make_unique<QPdfDocument>();
        if (url.isLocalFile() && document->load(url.toLocalFile()) == QPdfDocument::Error::None) {
            document->setProperty("zelvoSource", url.toLocalFile());
            showPdf(std::move(document));
            return;
        }
        qCInfo(lcFilePreview) << "preview: not a readable PDF, shown plainly:" << url.toLocalFile();
    }
    showFallback(url);
}

void QuickLookEmbedView::dismantle()
{
    tearDownDocument();
    tearDownFallback(false);
    if (m_pdfControls)
        m_pdfControls->detach();
    if (m_pdfView)
        m_pdfView->setDocument(nullptr);
    tearDownMedia();
}

void QuickLookEmbedView::setOnExit(std::function<void()> onExit)
{
    m_onExit = std::move(onExit);
    refreshDocumentKeyRouting();
}

PdfPreviewControls *QuickLookEmbedView::pdfControls() const
{
    return m_pdfControls;
}

void QuickLookEmbedView::setPdfControls(PdfPreviewControls *controls)
{
    if (controls == m_pdfControls)
        return;
    if (m_pdfControls)
        m_pdfControls->detach();
    m_pdfControls = controls;
    if (m_pdfView && controls)
        controls->attach(m_pdfView);
    refreshPdfGestureRouting();
}

// Renderers -------------------------------------------------------------------------------------------------------

void QuickLookEmbedView::showDocument(const QUrl &url)
{
    // A view that failed is hidden but kept, so asking for the same file again leaves the notice
    // standing instead of loading once more. The next test does the same for a refused file, which
    // has no view.
    if (m_documentView && QUrl::fromLocalFile(m_documentView->file()) == url)
        return;
    if (m_documentFailure && !m_documentView && m_refusedDocumentURL == url)
        return;
    tearDownFallback(false);
    tearDownPdf();
    tearDownMedia();
    tearDownDocument();
    // Where the web engine would end the whole program as it starts, the document is not shown.
    if (WebEngineSandbox::refusesHere()) {
        m_refusedDocumentURL = url;
        showDocumentFailure();
        return;
    }
    auto *view = new DocumentWebView(url.toLocalFile(), m_services.clock, this);
    if (m_services.openLink)
        view->setOpenLink(m_services.openLink);
    m_documentView = view;
    // The failure of a view that has since been replaced must not put a notice over its successor.
    QPointer<DocumentWebView> reporter(view);
    connect(view, &DocumentWebView::failed, this, [this, reporter] {
        if (reporter && reporter == m_documentView)
            showDocumentFailure();
    });
    view->setGeometry(rect());
    view->show();
    refreshDocumentKeyRouting();
}

void QuickLookEmbedView::showMedia(const QUrl &url)
{
    if (m_playerView && embedStandardized(m_mediaURL) == embedStandardized(url))
        return;
    tearDownFallback(false);
    tearDownPdf();
    tearDownMedia();
    auto *player = new MediaPreviewPlayer(url, this);
    m_playerView = player;
    m_mediaURL = url;
    connect(player, &MediaPreviewPlayer::playingChanged, this, [this, player](bool playing) {
        if (player != m_playerView)
            return;
        if (playing)
            m_arbiter->playbackDidStart(this);
        else
            m_arbiter->playbackDidStop(this);
    });
    player->setGeometry(rect());
    player->show();
    watchWindow();
}

void QuickLookEmbedView::showPdf(std::unique_ptr<QPdfDocument> document)
{
    tearDownFallback(false);
    tearDownMedia();
    if (!m_pdfView) {
        auto *view = new ResizingPdfPreviewView(this);
        QPointer<QuickLookEmbedView> guard(this);
        view->onLayout = [guard] {
            if (!guard || !guard->m_pdfControls)
                return;
            PdfPreviewControls *controls = guard->m_pdfControls;
            ResizingPdfPreviewView *attached = controls->view();
            if (attached && QSizeF(attached->size()) != controls->lastFittedSize())
                controls->applyFit();
        };
        view->setGeometry(rect());
        view->show();
        m_pdfView = view;
    }
    // The controls let go of the view while its document changes and attach again afterwards. The
    // new document is set before the old one is deleted, so the view never points at a freed
    // document. After release(), this widget owns the document as its parent.
    if (m_pdfControls)
        m_pdfControls->detach();
    QPdfDocument *previous = m_pdfDocument;
    m_pdfDocument = document.release();
    m_pdfDocument->setParent(this);
    m_pdfView->setDocument(m_pdfDocument);
    delete previous;
    if (m_pdfControls)
        m_pdfControls->attach(m_pdfView);
    refreshPdfGestureRouting();
}

void QuickLookEmbedView::showFallback(const QUrl &url)
{
    tearDownPdf();
    tearDownMedia();
    m_fallbackURL = url;
    if (m_fallbackView && m_fallbackView->url() == url)
        return;
    delete m_fallbackView;
    m_fallbackView = new FallbackPreviewView(url, m_services.thumbnails, this);
    m_fallbackView->setGeometry(rect());
    m_fallbackView->show();
}

// Teardown --------------------------------------------------------------------------------------------------------

void QuickLookEmbedView::tearDownFallback(bool keepURL)
{
    if (!keepURL)
        m_fallbackURL.clear();
    delete m_fallbackView;
    m_fallbackView = nullptr;
}

void QuickLookEmbedView::tearDownPdf()
{
    if (m_pdfControls)
        m_pdfControls->detach();
    if (m_pdfView) {
        m_pdfView->onLayout = nullptr;
        m_pdfView->setDocument(nullptr);
        delete m_pdfView;
        m_pdfView = nullptr;
    }
    delete m_pdfDocument;
    m_pdfDocument = nullptr;
    refreshPdfGestureRouting();
}

// m_playerView is cleared and the signals disconnected before the pause, so the playingChanged
// handler cannot run for a player being removed. That is why the arbiter is told of the stop
// directly at the end. Without a player nothing is reported.
void QuickLookEmbedView::tearDownMedia()
{
    if (!m_playerView)
        return;
    MediaPreviewPlayer *player = m_playerView;
    m_playerView = nullptr;
    m_mediaURL.clear();
    player->disconnect(this);
    player->pause();
    delete player;
    m_arbiter->playbackDidStop(this);
}

void QuickLookEmbedView::tearDownDocument()
{
    if (m_routesDocumentKeys) {
        qApp->removeEventFilter(this);
        m_routesDocumentKeys = false;
    }
    if (m_documentView) {
        m_documentView->disconnect(this);
        delete m_documentView;
        m_documentView = nullptr;
    }
    delete m_documentFailure;
    m_documentFailure = nullptr;
    m_refusedDocumentURL.clear();
}

// Hides the failed view rather than deleting it, because this can run inside that view's own
// failed signal. With a refused document there is no view to hide. placeChildren() gives the new
// label its geometry, which would otherwise wait for the next resize.
void QuickLookEmbedView::showDocumentFailure()
{
    delete m_documentFailure;
    auto *label = new QLabel(PreviewLocalization::text(PreviewLocalization::Key::DocumentUnavailable), this);
    label->setObjectName(QString::fromLatin1(documentFailureIdentifier));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(DesignTokens::Fonts::caption());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     DesignTokens::Colors::textSecondary().resolve(appearanceForPalette(this->palette())));
    label->setPalette(palette);
    m_documentFailure = label;
    if (m_documentView)
        m_documentView->hide();
    placeChildren();
    label->show();
}

// Playback --------------------------------------------------------------------------------------------------------

void QuickLookEmbedView::pauseForArbiter()
{
    if (m_playerView)
        m_playerView->pause();
}

// Routing ---------------------------------------------------------------------------------------------------------

void QuickLookEmbedView::refreshDocumentKeyRouting()
{
    // The filter sits on the application because the keyboard focus may be in a child of the
    // document view, where a filter on the view itself would not see the key first. It is wanted
    // only while there is both a document view and an exit action; the flag keeps installing and
    // removing paired.
    const bool wanted = m_documentView && m_onExit;
    if (wanted == m_routesDocumentKeys)
        return;
    m_routesDocumentKeys = wanted;
    if (wanted)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void QuickLookEmbedView::refreshPdfGestureRouting()
{
    // Gestures arrive at the scroll area's viewport, not at the view. Repeated calls do not stack
    // up: Qt moves a filter that is already installed instead of adding a second.
    if (m_pdfView)
        m_pdfView->viewport()->installEventFilter(this);
}

void QuickLookEmbedView::watchWindow()
{
    QWidget *current = window();
    if (current == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // A view without a parent is its own window and does not filter itself.
    m_watchedWindow = current != this ? current : nullptr;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

bool QuickLookEmbedView::routeDocumentExit(QEvent *event)
{
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !m_onExit || !m_documentView)
        return false;
    QWidget *focus = QApplication::focusWidget();
    // Escape counts only with the focus in the document, so elsewhere in the window it keeps its
    // usual meaning.
    if (!focus || (focus != m_documentView && !m_documentView->isAncestorOf(focus)))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here so that no Escape shortcut of the window fires first; the key press follows.
        event->accept();
        return true;
    }
    // Called through a copy, since the action may replace m_onExit or delete this view; nothing
    // here touches a member afterwards.
    const std::function<void()> onExit = m_onExit;
    onExit();
    return true;
}

bool QuickLookEmbedView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (m_routesDocumentKeys && routeDocumentExit(event))
            return true;
        break;
    case QEvent::NativeGesture:
        if (m_pdfView && watched == m_pdfView->viewport() && m_pdfControls) {
            const auto *gesture = static_cast<QNativeGestureEvent *>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                m_pdfControls->magnify(gesture->value());
                event->accept();
                return true;
            }
        }
        break;
    case QEvent::Close:
        if (watched == m_watchedWindow)
            tearDownMedia();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool QuickLookEmbedView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QWidget::event(event);
}

void QuickLookEmbedView::wheelEvent(QWheelEvent *event)
{
    // A turn the PDF did not use (at its end) stops here rather than moving what lies behind the preview.
    event->setAccepted(m_pdfView != nullptr);
}

void QuickLookEmbedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void QuickLookEmbedView::placeChildren()
{
    for (QWidget *child : std::initializer_list<QWidget *>{m_documentView, m_pdfView, m_playerView, m_fallbackView}) {
        if (child)
            child->setGeometry(rect());
    }
    // The notice sits 16 pixels in on each side: in a 480 by 600 view it is 448 by 568, starting
    // at 16, 16.
    if (m_documentFailure)
        m_documentFailure->setGeometry(rect().adjusted(documentFailureInset, documentFailureInset,
                                                       -documentFailureInset, -documentFailureInset));
}

} // namespace zelvo
