#pragma once

#include "app/preview/document_navigation_policy.h"

#include <QWebEnginePage>

namespace zelvo {

/// The page of a document web view: navigations go through `DocumentNavigationPolicy`, and no window is ever opened.
class DocumentWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    DocumentWebPage(QWebEngineProfile *profile, QObject *parent);

    DocumentNavigationPolicy &policy() { return m_policy; }

Q_SIGNALS:
    /// Every navigation the engine asked about, with the answer.
    void navigationDecided(const QUrl &url, bool allowed);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    DocumentNavigationPolicy m_policy;
};

} // namespace zelvo
