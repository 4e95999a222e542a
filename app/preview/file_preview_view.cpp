/*
 * Shows one file at a time under a zoom toolbar and tells when its content has appeared. The
 * controls object stands between the toolbar and the embedded view: buttons and menu call its zoom
 * methods, and its stateChanged signal makes refreshToolbar() bring the row up to date. Each
 * display() of a file is followed by watchUntilDrawn(), which either counts the content as drawn
 * at once or waits for a signal from the view that renders it. m_display numbers these rounds, so
 * markDrawn() can ignore a signal that belongs to an earlier file.
 */
#include "app/preview/file_preview_view.h"

#include "app/preview/document_web_view.h"
#include "app/preview/fallback_preview_view.h"
#include "app/preview/pdf_preview_controls.h"
#include "app/window/preview_localization.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWheelEvent>

namespace zelvo {

namespace {

/// The toolbar row: it keeps wheel turns and pinches over it from reaching the views behind the preview.
class PreviewToolbarEventBoundary final : public QWidget
{
public:
    explicit PreviewToolbarEventBoundary(QWidget *parent) : QWidget(parent) {}

protected:
    bool event(QEvent *event) override
    {
        // Qt passes a wheel event that a button leaves unaccepted on to its parent, so it arrives
        // here too; accepting it ends the climb.
        if (event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
};

QToolButton *previewToolButton(QWidget *parent, const char *identifier, const QString &text, const QString &help)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setText(text);
    button->setToolTip(help);
    // The visible text is just a sign or a percentage, so assistive tools get the tooltip's words
    // as the name.
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    button->setFont(DesignTokens::Fonts::caption());
    return button;
}

} // namespace

QString FilePreviewView::percentText(qreal scale)
{
    const QLocale locale(KitLocalization::currentLocalization());
    // Rounds to whole percent: a scale of 0.666 gives 67, followed by the locale's own percent
    // sign.
    return locale.toString(qRound64(scale * 100)) + locale.percent();
}

FilePreviewView::FilePreviewView(const QUrl &url, std::function<void()> onExit, QuickLookEmbedView::Services services,
                                 QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    using Key = PreviewLocalization::Key;
    setObjectName(QString::fromLatin1(identifier));
    m_controls = new PdfPreviewControls(this);

    m_toolbar = new PreviewToolbarEventBoundary(this);
    m_toolbar->setObjectName(QString::fromLatin1(toolbarIdentifier));
    m_zoomOut = previewToolButton(m_toolbar, zoomOutIdentifier, QStringLiteral("−"),
                                  PreviewLocalization::text(Key::ZoomOut));
    m_zoomMenuButton = previewToolButton(m_toolbar, zoomMenuIdentifier, percentText(1.0),
                                         PreviewLocalization::text(Key::Zoom));
    m_zoomMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_zoomMenuButton->setFont(DesignTokens::Fonts::captionDigits());
    m_zoomIn = previewToolButton(m_toolbar, zoomInIdentifier, QStringLiteral("+"),
                                 PreviewLocalization::text(Key::ZoomIn));
    // setMenu() does not take ownership, so the button is made the menu's parent and deletes it.
    m_zoomMenu = new QMenu(m_zoomMenuButton);
    m_zoomMenu->addAction(PreviewLocalization::text(Key::FitWidth), m_controls, &PdfPreviewControls::fitWidth);
    m_zoomMenu->addAction(PreviewLocalization::text(Key::FitPage), m_controls, &PdfPreviewControls::fitPage);
    m_zoomMenu->addAction(PreviewLocalization::text(Key::ActualSize), m_controls, &PdfPreviewControls::actualSize);
    m_zoomMenuButton->setMenu(m_zoomMenu);
    connect(m_zoomOut, &QToolButton::clicked, m_controls, &PdfPreviewControls::zoomOut);
    connect(m_zoomIn, &QToolButton::clicked, m_controls, &PdfPreviewControls::zoomIn);

    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(m_zoomOut);
    row->addWidget(m_zoomMenuButton);
    row->addWidget(m_zoomIn);
    row->addStretch();

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);

    m_embed = new QuickLookEmbedView(std::move(services), this);
    m_embed->setOnExit(std::move(onExit));
    // The exit callback and the controls are handed over before the first display() below, so they
    // are in place when the file is opened.
    m_embed->setPdfControls(m_controls);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_divider);
    layout->addWidget(m_embed, 1);

    connect(m_controls, &PdfPreviewControls::stateChanged, this, &FilePreviewView::refreshToolbar);
    // Connecting sends no signal, so the toolbar's starting state is fetched by hand.
    refreshToolbar();
    // setURL() would not do here: m_url already holds this url, so it would return without
    // displaying anything.
    m_embed->display(url);
    watchUntilDrawn();
}

FilePreviewView::~FilePreviewView()
{
    // The container lets go of the controls before they go.
    m_embed->dismantle();
}

void FilePreviewView::setURL(const QUrl &url)
{
    // The file already shown changes nothing, and has drawn or will tell.
    if (url == m_url)
        return;
    m_url = url;
    m_embed->display(url);
    watchUntilDrawn();
}

void FilePreviewView::watchUntilDrawn()
{
    // Must run after display(), since it asks the embedded view about the file now shown. If file
    // 1 is still loading when file 2 is set, the count goes to 2 and a late signal carrying 1 is
    // dropped.
    const quint64 display = ++m_display;
    switch (m_embed->renderer()) {
    case QuickLookEmbedView::Renderer::Document:
        if (DocumentWebView *document = m_embed->documentView()) {
            m_drawn = false;
            // Whichever comes first; the connections go with the document view.
            connect(document->webView(), &QWebEngineView::loadFinished, this, [this, display] { markDrawn(display); });
            // An unsuccessful load ends the wait as well, here or through loadFinished, whose
            // success flag is not read. So drawn() means that the wait is over, not that the file
            // could be shown.
            connect(document, &DocumentWebView::failed, this, [this, display] { markDrawn(display); });
            return;
        }
        break;
    case QuickLookEmbedView::Renderer::Fallback:
        if (FallbackPreviewView *fallback = m_embed->fallbackView()) {
            // A ready signal sent before the connection below would be missed and m_drawn would
            // stay false, so the state is checked first.
            if (fallback->isReady())
                break;
            m_drawn = false;
            connect(fallback, &FallbackPreviewView::ready, this, [this, display] { markDrawn(display); });
            return;
        }
        break;
    default:
        break;
    }
    // Reached when there is nothing to wait for. No drawn() is emitted on this path, so a caller
    // that relies on the signal alone would keep waiting.
    m_drawn = true;
}

void FilePreviewView::markDrawn(quint64 display)
{
    if (display != m_display || m_drawn)
        return;
    // Set before the signal, so that a slot sees the finished state, and one that calls setURL()
    // does not have its new round's false overwritten afterwards. It also keeps loadFinished and
    // failed from both reporting the same display.
    m_drawn = true;
    Q_EMIT drawn();
}

void FilePreviewView::refreshToolbar()
{
    const bool available = m_controls->isAvailable();
    m_toolbar->setVisible(available);
    m_divider->setVisible(available);
    const qreal scale = m_controls->scaleFactor();
    // Each button is disabled once the scale reaches its limit, and both comparisons are strict,
    // so at exactly the minimum only zooming in remains.
    m_zoomOut->setEnabled(scale > PdfPreviewControls::minimumScale);
    m_zoomIn->setEnabled(scale < PdfPreviewControls::maximumScale);
    m_zoomMenuButton->setText(percentText(scale));
}

} // namespace zelvo
