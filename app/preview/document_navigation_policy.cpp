#include "app/preview/document_navigation_policy.h"

#include "kit/preview/document_resources.h"

namespace zelvo {

DocumentNavigationPolicy::DocumentNavigationPolicy(OpenLink openLink)
    : m_openLink(std::move(openLink))
{
}

void DocumentNavigationPolicy::setOpenLink(OpenLink openLink)
{
    m_openLink = std::move(openLink);
}

bool DocumentNavigationPolicy::decide(const QUrl &url, Kind kind, bool isMainFrame)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    const QUrl document = DocumentResources::documentURL();
    if (kind == Kind::Other) {
        // The one initial navigation: the view's own load of the document address, in the main frame.
        if (!m_initialNavigationAllowed || !isMainFrame || url != document)
            return false;
        m_initialNavigationAllowed = false;
        return true;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"http") {
        if (m_openLink)
            m_openLink(url);
        return false;
    }
    // An anchor jump within the page; every other link (another file of the folder, another scheme) goes nowhere.
    return isMainFrame && url.scheme() == document.scheme() && url.host() == document.host()
           && url.path() == document.path() && url.hasFragment();
}

} // namespace zelvo
