#include "app/preview/document_web_page.h"

#include <QDesktopServices>

namespace zelvo {

DocumentWebPage::DocumentWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_policy([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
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
