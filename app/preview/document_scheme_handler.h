#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace zelvo {

class DocumentRequestQueue;

/// Serves the private "zelvo-document" scheme to one document web view: the page at the document address and the
/// files of the document's folder at the others (`DocumentResources`). Files are read off the GUI thread; a request
/// the engine drops meanwhile is never answered.
class DocumentSchemeHandler final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    explicit DocumentSchemeHandler(const QString &file, QObject *parent = nullptr);
    ~DocumentSchemeHandler() override;

    /// Registers the scheme with the engine; must run before the application object is made.
    static void registerScheme();

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    DocumentRequestQueue *m_queue;
    quint64 m_nextRequest = 1;
};

} // namespace zelvo
