#pragma once

#include <QUrl>

#include <functional>

namespace zelvo {

/// Which navigations a document web view lets through: its own first load of the document address (whatever kind of
/// navigation the engine reports it as), then only jumps to anchors of the page. A clicked web link is handed to
/// `openLink` and the page stays. Decides, and remembers that the first load has happened; nothing else.
class DocumentNavigationPolicy final
{
public:
    using OpenLink = std::function<void(const QUrl &)>;

    enum class Kind {
        /// The person activated a link.
        Link,
        /// Anything else: the view's own load, a reload, back or forward, a form, a redirect, a script.
        Other,
    };

    explicit DocumentNavigationPolicy(OpenLink openLink);

    void setOpenLink(OpenLink openLink);
    /// Whether the navigation to `url` may go ahead. A frame other than the main one never navigates.
    bool decide(const QUrl &url, Kind kind, bool isMainFrame);
    bool initialNavigationAllowed() const { return m_initialNavigationAllowed; }

private:
    OpenLink m_openLink;
    bool m_initialNavigationAllowed = true;
};

} // namespace zelvo
