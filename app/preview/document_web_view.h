#pragma once

#include "app/preview/document_navigation_policy.h"

#include <QWidget>

#include <chrono>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace zelvo {

class Clock;
class DocumentWebPage;

/// Shows one Markdown or HTML document. It never loads a file URL: its own off-the-record profile serves the private
/// "zelvo-document" scheme (the page at the document address, the files of the document's folder at the others) and
/// blocks every other request; scripts, plugins, the PDF viewer and local file access are off; the one navigation is
/// its first load, plus anchor jumps; web links go to `openLink`. Reports failures through `failed` and shows nothing
/// of its own for them. One view per document, never pointed at another.
class DocumentWebView final : public QWidget
{
    Q_OBJECT

public:
    /// How long a document may take to load before the view gives up on it and reports a failure.
    static constexpr std::chrono::seconds loadTimeLimit{60};

    /// `file` is the document's absolute path; loading starts at once. The load time limit runs on `clock`.
    explicit DocumentWebView(const QString &file, QWidget *parent = nullptr);
    DocumentWebView(const QString &file, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);
    ~DocumentWebView() override;

    /// What the application must do before its application object exists: register the document scheme and share
    /// OpenGL contexts, as the web engine requires.
    static void prepareApplication();

    const QString &file() const { return m_file; }
    /// What a clicked web link does; by default it opens in the person's browser.
    void setOpenLink(DocumentNavigationPolicy::OpenLink openLink);

    QWebEngineView *webView() const { return m_view; }
    DocumentWebPage *page() const { return m_page; }
    QWebEngineProfile *profile() const { return m_profile; }

Q_SIGNALS:
    /// Loading the document failed (not for a cancelled load), took longer than the time limit, or the page's render
    /// process ended.
    void failed();

private:
    void configure();
    void showContextMenu(const QPoint &at);

    QString m_file;
    std::shared_ptr<Clock> m_clock;
    quint64 m_loadTimeout = 0;
    QWebEngineProfile *m_profile;
    QWebEngineView *m_view;
    DocumentWebPage *m_page;
};

} // namespace zelvo
