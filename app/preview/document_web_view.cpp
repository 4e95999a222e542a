#include "app/preview/document_web_view.h"

#include "app/preview/document_request_interceptor.h"
#include "app/preview/document_scheme_handler.h"
#include "app/preview/document_web_page.h"
#include "kit/base/clock.h"
#include "kit/preview/document_resources.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zelvo {

namespace {

/// Chromium's code for a load that was cancelled, which is no failure.
constexpr int kAbortedLoad = -3;

/// Qt 6.4 has no per-page colour scheme: pages follow Chromium's native theme, which is dark only when forced with a
/// command-line flag read when the engine starts. The engine starts with the first document view, so the flag is
/// added then, from the application's look at that moment; a later change of look applies after a restart.
void followApplicationAppearance()
{
    static const bool applied = [] {
        if (currentAppearance() != Appearance::Dark)
            return false;
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--force-dark-mode"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --force-dark-mode").trimmed());
        return true;
    }();
    Q_UNUSED(applied);
}

} // namespace

void DocumentWebView::prepareApplication()
{
    Q_ASSERT(!QCoreApplication::instance());
    DocumentSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

DocumentWebView::DocumentWebView(const QString &file, QWidget *parent)
    : DocumentWebView(file, Clock::system(), parent)
{
}

DocumentWebView::DocumentWebView(const QString &file, std::shared_ptr<Clock> clock, QWidget *parent)
    : QWidget(parent)
    , m_file(file)
    , m_clock(std::move(clock))
{
    Q_ASSERT(m_clock);
    followApplicationAppearance();
    // No storage name: off the record, nothing of the page is kept once the view goes.
    m_profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    m_page = new DocumentWebPage(m_profile, m_view);
    configure();
    // Until the document paints its own background (and where it paints none), the page shows the panel's colour in
    // the application's look rather than the engine's white.
    m_page->setBackgroundColor(DesignTokens::Colors::panelBackground().resolve(currentAppearance()));
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        if (m_loadTimeout) {
            m_clock->cancel(m_loadTimeout);
            m_loadTimeout = 0;
        }
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() != kAbortedLoad)
            Q_EMIT failed();
    });
    // A document that never finishes loading (a render process that hangs, say) is given up on.
    QPointer<DocumentWebView> guard(this);
    m_loadTimeout = m_clock->schedule(loadTimeLimit, [guard] {
        if (!guard || !guard->m_loadTimeout)
            return;
        guard->m_loadTimeout = 0;
        guard->m_page->triggerAction(QWebEnginePage::Stop);
        Q_EMIT guard->failed();
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { Q_EMIT failed(); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &DocumentWebView::showContextMenu);
    m_view->load(DocumentResources::documentURL());
}

DocumentWebView::~DocumentWebView()
{
    if (m_loadTimeout)
        m_clock->cancel(m_loadTimeout);
    // The page must go before its profile.
    delete m_view;
    m_view = nullptr;
    m_page = nullptr;
}

void DocumentWebView::setOpenLink(DocumentNavigationPolicy::OpenLink openLink)
{
    m_page->policy().setOpenLink(std::move(openLink));
}

void DocumentWebView::configure()
{
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_profile->installUrlSchemeHandler(DocumentResources::scheme, new DocumentSchemeHandler(m_file, m_profile));
    m_profile->setUrlRequestInterceptor(new DocumentRequestInterceptor(m_profile));

    QWebEngineSettings *settings = m_page->settings();
    const std::pair<QWebEngineSettings::WebAttribute, bool> attributes[] = {
        {QWebEngineSettings::JavascriptEnabled, false},
        {QWebEngineSettings::JavascriptCanOpenWindows, false},
        {QWebEngineSettings::JavascriptCanAccessClipboard, false},
        {QWebEngineSettings::LocalContentCanAccessFileUrls, false},
        {QWebEngineSettings::LocalContentCanAccessRemoteUrls, false},
        {QWebEngineSettings::PluginsEnabled, false},
        {QWebEngineSettings::PdfViewerEnabled, false},
        {QWebEngineSettings::AutoLoadIconsForPage, false},
        {QWebEngineSettings::ErrorPageEnabled, false},
        {QWebEngineSettings::NavigateOnDropEnabled, false},
        {QWebEngineSettings::HyperlinkAuditingEnabled, false},
        {QWebEngineSettings::DnsPrefetchEnabled, false},
        {QWebEngineSettings::WebGLEnabled, false},
        {QWebEngineSettings::ScreenCaptureEnabled, false},
        {QWebEngineSettings::AllowRunningInsecureContent, false},
        {QWebEngineSettings::LocalStorageEnabled, false},
        {QWebEngineSettings::FocusOnNavigationEnabled, false},
    };
    for (const auto &[attribute, on] : attributes)
        settings->setAttribute(attribute, on);
}

void DocumentWebView::showContextMenu(const QPoint &at)
{
    // Only what reading needs: no reload, back, save or view source.
    QMenu menu(this);
    menu.addAction(m_page->action(QWebEnginePage::Copy));
    menu.addAction(m_page->action(QWebEnginePage::SelectAll));
    menu.exec(m_view->mapToGlobal(at));
}

} // namespace zelvo
