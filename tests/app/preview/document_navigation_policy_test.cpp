// Which navigations a document web view lets through, and which links leave for the browser.

#include "app/preview/document_navigation_policy.h"
#include "app/preview/document_request_interceptor.h"

#include <QList>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = DocumentNavigationPolicy::Kind;

// Feeds a table of navigations, one row at a time, to a single DocumentNavigationPolicy and
// compares each answer with the row's expectation. The policy remembers whether the first load has
// happened, so the rows depend on their order. Links meant for the browser are collected through
// the callback and compared at the end. The request interceptor is checked separately through a
// static function that keeps nothing between URLs.
struct Step
{
    const char *url;
    Kind kind;
    bool mainFrame;
    bool allowed;
};

TEST(DocumentNavigationPolicy, AllowsTheFirstLoadThenOnlyAnchorJumps)
{
    QList<QUrl> opened;
    DocumentNavigationPolicy policy([&](const QUrl &url) { opened.append(url); });
    // The same document URL gets three answers as a plain load: refused outside the main frame,
    // allowed once in it, then refused because the first load is spent. Moving a row can change
    // what later rows should expect.
    const Step steps[] = {
        // Not the document, or not the main frame: refused, and the first load is still to come.
        {"zelvo-document://preview/other.html", Kind::Other, true, false},
        {"zelvo-document://preview/__document__", Kind::Other, false, false},
        {"", Kind::Other, true, false},
        {"zelvo-document://preview/__document__", Kind::Other, true, true},
        // Once loaded: no reload, no second load, no redirect elsewhere.
        {"zelvo-document://preview/__document__", Kind::Other, true, false},
        {"zelvo-document://preview/other.html", Kind::Other, true, false},
        {"zelvo-document://preview/__document__#top", Kind::Link, true, true},
        {"zelvo-document://preview/__document__", Kind::Link, true, false},
        {"zelvo-document://preview/__document__#top", Kind::Link, false, false},
        {"zelvo-document://preview/sibling.md", Kind::Link, true, false},
        {"zelvo-document://preview/sibling.md#top", Kind::Link, true, false},
        {"zelvo-document://other/__document__#top", Kind::Link, true, false},
        {"https://example.test/a", Kind::Link, true, false},
        {"HTTP://example.test/b", Kind::Link, true, false},
        {"mailto:someone@example.test", Kind::Link, true, false},
        {"file:///etc/passwd", Kind::Link, true, false},
        {"https://example.test/redirect", Kind::Other, true, false},
    };
    for (const Step &step : steps)
        EXPECT_EQ(policy.decide(QUrl(QString::fromUtf8(step.url)), step.kind, step.mainFrame), step.allowed) << step.url;
    EXPECT_FALSE(policy.initialNavigationAllowed());
    // Only clicked web links leave, each once.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.test/a")),
                                   QUrl(QStringLiteral("http://example.test/b"))}));
}

TEST(DocumentRequestInterceptor, LetsOnlyTheDocumentSchemeAndDataThrough)
{
    // The outer scheme decides: the blob URL is refused although the document's own scheme stands
    // inside it.
    const std::pair<const char *, bool> cases[] = {
        {"zelvo-document://preview/img/a.png", true},
        {"data:image/png;base64,AAAA", true},
        {"https://example.test/a.png", false},
        {"http://127.0.0.1:1/a.png", false},
        {"file:///etc/passwd", false},
        {"ws://127.0.0.1/", false},
        {"blob:zelvo-document://preview/x", false},
        {"ftp://example.test/a", false},
    };
    for (const auto &[url, allowed] : cases)
        EXPECT_EQ(DocumentRequestInterceptor::allows(QUrl(QString::fromUtf8(url))), allowed) << url;
}

} // namespace
} // namespace zelvo
