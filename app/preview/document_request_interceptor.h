#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace zelvo {

/// Blocks every request of a document web view that is not for the private document scheme or a data URL, whatever
/// the page's policy says: a previewed file never reaches the network or other files. Holds no state.
class DocumentRequestInterceptor final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    /// Whether a request for `url` may go ahead.
    static bool allows(const QUrl &url);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

} // namespace zelvo
