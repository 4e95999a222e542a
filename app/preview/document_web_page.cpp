#include "app/preview/document_web_page.h"

#include "app/window/desktop_handoff.h"

#include <QWebEngineView>
#include <QWebEngineNewWindowRequest>

namespace zelvo {

DocumentWebPage::DocumentWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    // A link the browser does not take is said over the window that shows the page.
    , m_policy([this](const QUrl &url) { DesktopHandoff::open(url, QWebEngineView::forPage(this)); })
{
    // A link that asks for a new window (target "_blank", a middle click) opens none: a web link still goes to the
    // browser, as a plain click on it would. The request is left unanswered, so the engine then asks `createWindow`.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        m_policy.decide(request.requestedUrl(), DocumentNavigationPolicy::Kind::Link, true);
    });
}

bool DocumentWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const auto kind = type == NavigationTypeLinkClicked ? DocumentNavigationPolicy::Kind::Link
                                                        : DocumentNavigationPolicy::Kind::Other;
    const bool allowed = m_policy.decide(url, kind, isMainFrame);
    Q_EMIT navigationDecided(url, allowed);
    return allowed;
}

QWebEnginePage *DocumentWebPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return nullptr;
}

} // namespace zelvo
