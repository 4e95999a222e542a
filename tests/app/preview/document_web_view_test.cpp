// A document web view with the real engine: the settings that keep a previewed file inert, what a page loads and
// what it does not, where clicked links go, and failures.

#include "tests/support/temp_dir.h"

#include "kit/base/clock.h"

#include "app/preview/document_web_page.h"
#include "app/preview/document_web_view.h"

#include <QWidget>

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/types.h>

namespace zelvo {
namespace {

/// Runs a script in the application's own world (page scripts are off, this world is not) and waits for its value.
QVariant evaluate(DocumentWebView &view, const QString &script)
{
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << script.toStdString();
    return result;
}

bool waitForLoad(DocumentWebView &view)
{
    QSignalSpy finished(view.page(), &QWebEnginePage::loadFinished);
    if (!finished.wait(60000))
        return false;
    return finished.first().first().toBool();
}

TEST(DocumentWebView, KeepsTheDocumentInert)
{
    const test::TempDir dir;
    DocumentWebView view(dir.writeFile(QStringLiteral("a.md"), "# A\n"));
    EXPECT_TRUE(view.profile()->isOffTheRecord());
    const QWebEngineSettings *settings = view.page()->settings();
    for (const auto attribute : {QWebEngineSettings::JavascriptEnabled, QWebEngineSettings::LocalContentCanAccessFileUrls,
                                 QWebEngineSettings::LocalContentCanAccessRemoteUrls, QWebEngineSettings::PluginsEnabled,
                                 QWebEngineSettings::PdfViewerEnabled, QWebEngineSettings::NavigateOnDropEnabled,
                                 QWebEngineSettings::JavascriptCanOpenWindows}) {
        EXPECT_FALSE(settings->testAttribute(attribute)) << attribute;
    }
    ASSERT_TRUE(waitForLoad(view));
    EXPECT_EQ(view.page()->url(), QUrl(QStringLiteral("zelvo-document://preview/__document__")));
    EXPECT_EQ(evaluate(view, QStringLiteral("document.querySelector('h1').textContent")).toString(), QStringLiteral("A"));
}

/// In root/: a Markdown page, an HTML page with what a page must not do, a picture beside them, and a server on the loopback
/// address that counts whoever tries to reach it.
class DocumentPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
            ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        // Counted and closed at once, so that a page that does reach out still finishes loading.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->abort();
                socket->deleteLater();
            }
        });
        QImage picture(6, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        m_dir.makeDir(QStringLiteral("root/img"));
        ASSERT_TRUE(picture.save(m_dir.filePath(QStringLiteral("root/img/pic.png")), "PNG"));
        // What a climb out of the document's folder would reach.
        ASSERT_TRUE(picture.save(m_dir.filePath(QStringLiteral("pic.png")), "PNG"));
        const QString server = QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
        m_markdown = m_dir.writeFile(QStringLiteral("root/notes.md"),
                                     QStringLiteral("# Notes\n\n![local](img/pic.png)\n\n![remote](http://%1/r.png)\n\n"
                                                    "![secure](https://%1/s.png)\n\n![up](../pic.png)\n")
                                         .arg(server)
                                         .toUtf8());
        m_html = m_dir.writeFile(
            QStringLiteral("root/page.html"),
            QStringLiteral("<!doctype html><html><head><meta http-equiv=\"refresh\" content=\"0; url=refresh.html\">"
                           "<link rel=\"stylesheet\" href=\"http://%1/s.css\"><link rel=\"preconnect\" href=\"http://%1\">"
                           "<link rel=\"dns-prefetch\" href=\"http://%1\"><link rel=\"prefetch\" href=\"http://%1/p\"></head><body>"
                           "<script>document.title = 'ran';</script><img src=\"img/pic.png\"><img src=\"http://%1/h.png\">"
                           "<a id=\"sibling\" href=\"other.html\">o</a><a id=\"web\" href=\"https://example.test/x\">w</a>"
                           "<a id=\"jump\" href=\"#end\">j</a><div style=\"height: 4000px\"></div><p id=\"end\">end</p>"
                           "</body></html>")
                .arg(server)
                .toUtf8());
        m_dir.writeFile(QStringLiteral("root/other.html"), "<p>other</p>");
        m_dir.writeFile(QStringLiteral("root/refresh.html"), "<p>refresh</p>");
    }

    /// Waits until the page has been asked about a navigation to `url`; its answer.
    static std::optional<bool> decisionFor(const QUrl &url, QSignalSpy &decisions)
    {
        const auto find = [&]() -> std::optional<bool> {
            for (const QList<QVariant> &decision : decisions) {
                if (decision.at(0).toUrl() == url)
                    return decision.at(1).toBool();
            }
            return std::nullopt;
        };
        return QTest::qWaitFor([&] { return find().has_value(); }, 30000) ? find() : std::nullopt;
    }

    test::TempDir m_dir;
    QTcpServer m_server;
    int m_connections = 0;
    QString m_markdown;
    QString m_html;
};

TEST_F(DocumentPage, MarkdownShowsItsOwnPictureAndReachesNothingElse)
{
    DocumentWebView view(m_markdown);
    ASSERT_TRUE(waitForLoad(view));
    EXPECT_EQ(evaluate(view, QStringLiteral("Array.from(document.images).map(i => i.naturalWidth).join(',')")).toString(),
              QStringLiteral("6,0,0,0"));
    EXPECT_EQ(m_connections, 0);
}

TEST_F(DocumentPage, HtmlRunsNoScriptAndGoesNowhere)
{
    QList<QUrl> opened;
    DocumentWebView view(m_html);
    view.setOpenLink([&](const QUrl &url) { opened.append(url); });
    QSignalSpy decisions(view.page(), &DocumentWebPage::navigationDecided);
    QSignalSpy failed(&view, &DocumentWebView::failed);
    ASSERT_TRUE(waitForLoad(view));
    EXPECT_NE(view.page()->title(), QStringLiteral("ran"));
    EXPECT_EQ(evaluate(view, QStringLiteral("Array.from(document.images).map(i => i.naturalWidth).join(',')")).toString(),
              QStringLiteral("6,0"));
    // The refresh is asked about and refused.
    EXPECT_EQ(decisionFor(QUrl(QStringLiteral("zelvo-document://preview/refresh.html")), decisions), false);

    evaluate(view, QStringLiteral("document.getElementById('sibling').click(); true"));
    EXPECT_EQ(decisionFor(QUrl(QStringLiteral("zelvo-document://preview/other.html")), decisions), false);
    evaluate(view, QStringLiteral("document.getElementById('web').click(); true"));
    EXPECT_EQ(decisionFor(QUrl(QStringLiteral("https://example.test/x")), decisions), false);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.test/x"))});

    QSignalSpy urls(view.page(), &QWebEnginePage::urlChanged);
    evaluate(view, QStringLiteral("document.getElementById('jump').click(); true"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.page()->url().fragment() == u"end"; }, 30000));
    EXPECT_GT(evaluate(view, QStringLiteral("window.scrollY")).toDouble(), 0);
    EXPECT_EQ(view.page()->url().adjusted(QUrl::RemoveFragment),
              QUrl(QStringLiteral("zelvo-document://preview/__document__")));
    EXPECT_EQ(m_connections, 0);
    // Refused navigations are no failure of the page.
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(DocumentPage, ClickedWebLinksLeaveOnceEvenForANewWindow)
{
    const QString file = m_dir.writeFile(
        QStringLiteral("root/links.html"),
        "<style>a { position: absolute; left: 10px; width: 200px; height: 40px; display: block; }</style>"
        "<a href=\"https://example.test/same\" style=\"top: 10px\">same</a>"
        "<a href=\"https://example.test/new\" target=\"_blank\" style=\"top: 80px\">new</a>"
        "<a href=\"other.html\" target=\"_blank\" style=\"top: 150px\">file</a>"
        "<a href=\"https://example.test/last\" style=\"top: 220px\">last</a>");
    QList<QUrl> opened;
    DocumentWebView view(file);
    view.setOpenLink([&](const QUrl &url) { opened.append(url); });
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(waitForLoad(view));
    // Clicks reach the page once its input widget covers the view and the page has laid the links out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QWidget *input = view.webView()->focusProxy();
        return input && input->isVisible() && input->size() == view.webView()->size();
    }, 30000));
    ASSERT_EQ(evaluate(view, QStringLiteral("document.elementFromPoint(60, 240).textContent")).toString(),
              QStringLiteral("last"));
    QWidget *input = view.webView()->focusProxy();
    // The page takes the clicks in order: a plain web link, one for a new window, a file of the folder for a new
    // window, and a last web link that shows every earlier click has been answered.
    for (const int y : {30, 100, 170, 240})
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(60, y));
    const QUrl last(QStringLiteral("https://example.test/last"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.contains(last); }, 30000));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.test/same")),
                                   QUrl(QStringLiteral("https://example.test/new")), last}));
    EXPECT_EQ(view.page()->url(), QUrl(QStringLiteral("zelvo-document://preview/__document__")));
}

TEST_F(DocumentPage, ReportsADocumentThatCannotBeShown)
{
    ASSERT_TRUE(QFile::remove(m_markdown));
    DocumentWebView view(m_markdown);
    QSignalSpy failed(&view, &DocumentWebView::failed);
    EXPECT_TRUE(failed.wait(60000));
}

TEST_F(DocumentPage, ReportsTheEndOfTheRenderProcess)
{
    DocumentWebView view(m_markdown);
    ASSERT_TRUE(waitForLoad(view));
    QSignalSpy failed(&view, &DocumentWebView::failed);
    const qint64 pid = view.page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    EXPECT_TRUE(failed.wait(60000));
}

TEST_F(DocumentPage, GivesUpOnADocumentThatTakesTooLong)
{
    // Time stands still for the page: the limit passes before it could load.
    auto clock = std::make_shared<ManualClock>();
    DocumentWebView slow(m_markdown, clock);
    QSignalSpy slowFailed(&slow, &DocumentWebView::failed);
    clock->advance(DocumentWebView::loadTimeLimit - std::chrono::milliseconds(1));
    EXPECT_EQ(slowFailed.count(), 0);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(slowFailed.count(), 1);

    // A page that loaded in time is never given up on.
    DocumentWebView loaded(m_markdown, clock);
    QSignalSpy loadedFailed(&loaded, &DocumentWebView::failed);
    ASSERT_TRUE(waitForLoad(loaded));
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(DocumentWebView::loadTimeLimit * 2);
    EXPECT_EQ(loadedFailed.count(), 0);
    EXPECT_EQ(slowFailed.count(), 1);
}

} // namespace
} // namespace zelvo
