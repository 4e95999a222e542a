// The page a document becomes: kinds, the injected head and policy, Markdown conversion, encodings, and the files that
// are refused rather than read.

#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include "kit/preview/document_preview.h"
#include "kit/preview/document_preview_error.h"
#include "kit/vocabulary/kit_localization.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

// The policy text is inserted between this constant and the next, inside a double-quoted
// attribute, so it must not contain double quotes itself; its keywords use single ones. The tests
// compare this text exactly.
const QString kHeadStart = QStringLiteral("<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"");
// Closes the attribute and leaves the style element open, so that the Markdown stylesheet can
// follow. Whoever builds an expected page has to add the closing style tag.
const QString kHeadEnd = QStringLiteral(
    "\">\n<meta name=\"color-scheme\" content=\"light dark\">\n<style>html { color-scheme: light dark; background: Canvas; }"
    " * { -webkit-user-modify: read-only !important; }\n");

// Returns the error case that the page builder throws for a path. If it throws nothing, the test
// is marked as failed and BadRequest is returned, a case that no test here expects, so the
// caller's comparison fails too. ADD_FAILURE is used because FAIL cannot be used in a function
// that returns a value.
DocumentPreviewError::Case failureOf(const QString &path)
{
    try {
        DocumentPreview::html(path);
    } catch (const DocumentPreviewError &error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no failure for " << path.toStdString();
    return DocumentPreviewError::Case::BadRequest;
}

TEST(DocumentPreviewKind, ComesFromTheLowerCasedExtension)
{
    using Kind = DocumentPreview::Kind;
    // Only the last extension of the file name counts: "a.md.html" is raw, a dot in a folder name
    // has no effect, and ".md" is a hidden name without an extension.
    const std::pair<const char *, Kind> cases[] = {
        {"/d/a.md", Kind::Markdown},      {"/d/a.MD", Kind::Markdown},    {"/d/a.Markdown", Kind::Markdown},
        {"/d/x.y/a.markdown", Kind::Markdown}, {"/d/a.mdx", Kind::Raw},   {"/d/a.md.html", Kind::Raw},
        {"/d/a.html", Kind::Raw},         {"/d/README", Kind::Raw},       {"/d.md/README", Kind::Raw},
        {"/d/.md", Kind::Raw},
    };
    for (const auto &[path, kind] : cases)
        EXPECT_EQ(DocumentPreview::kind(QString::fromUtf8(path)), kind) << path;
}

TEST(DocumentPreviewPolicy, NoKindLoadsFromTheNetwork)
{
    // Markdown and raw pages share one policy. Inline styles have to be allowed because the head
    // carries its stylesheet inline; images and fonts may come from the document scheme or from
    // data URLs.
    const QString expected = QStringLiteral(
        "default-src 'none'; script-src 'none'; style-src 'unsafe-inline' zelvo-document:; img-src zelvo-document: "
        "data:; font-src zelvo-document: data:; frame-src 'none'; object-src 'none'; form-action 'none'; base-uri "
        "zelvo-document:");
    for (const char *path : {"/d/a.md", "/d/a.markdown", "/d/a.html", "/d/a"}) {
        EXPECT_EQ(DocumentPreview::contentPolicy(QString::fromUtf8(path)), expected) << path;
        // Looks for the bare letters, so that a source starting with http or https would be caught
        // in either form.
        EXPECT_FALSE(DocumentPreview::contentPolicy(QString::fromUtf8(path)).contains(u"http")) << path;
    }
}

TEST(DocumentPreviewPage, EmptyMarkdownIsHeadStyleAndAnEmptyArticle)
{
    const test::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("empty.md"));
    // Even without content the article element is written, and the stylesheet stands between the
    // head and the closing style tag.
    EXPECT_EQ(DocumentPreview::html(path), kHeadStart + DocumentPreview::contentPolicy(path) + kHeadEnd
                                               + DocumentPreview::markdownStyle() + QStringLiteral("</style>\n<article></article>"));
}

TEST(DocumentPreviewPage, HtmlIsKeptUnchangedAfterTheHeadWithoutStylesheet)
{
    const test::TempDir dir;
    // The script element has to survive in the page text. Running it is ruled out by script-src
    // 'none', and a policy in a meta element governs only what follows it, which is why the head
    // comes before the document.
    const QByteArray text = "<!doctype html><p>Hello <script>alert(1)</script></p>\n";
    const QString path = dir.writeFile(QStringLiteral("page.HTM"), text);
    EXPECT_EQ(DocumentPreview::html(path), kHeadStart + DocumentPreview::contentPolicy(path) + kHeadEnd + QStringLiteral("</style>\n")
                                               + QString::fromUtf8(text));
}

TEST(DocumentPreviewPage, MarkdownGetsTheGitHubExtensionsAndStaysSafe)
{
    // Calls the converter alone, so the result has no head or policy, and the checks below concern
    // only what Markdown becomes.
    const QString html = DocumentPreview::markdownHTML(QStringLiteral(
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~ and www.example.test\n\n- [x] done\n- [ ] open\n\n"
        "<script>alert(1)</script>\n\n<img src=x onerror=alert(1)>\n\n[bad](javascript:alert(1)) "
        "![remote](https://example.test/a.png)\n"));
    EXPECT_TRUE(html.contains(u"<table>")) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<td>1</td>"));
    EXPECT_TRUE(html.contains(u"<del>gone</del>"));
    EXPECT_TRUE(html.contains(u"<a href=\"http://www.example.test\">www.example.test</a>"));
    EXPECT_TRUE(html.contains(u"checked=\"\" disabled=\"\"")) << html.toStdString();
    EXPECT_FALSE(html.contains(u"<script")) << html.toStdString();
    // Escaped HTML would still contain this word, so its absence shows that raw HTML is left out
    // altogether.
    EXPECT_FALSE(html.contains(u"onerror"));
    EXPECT_FALSE(html.contains(u"javascript:"));
}

TEST(DocumentPreviewPage, FrontMatterOpensTheArticle)
{
    // The heading of the front matter block is localized, so the language is fixed for this test.
    // The setting outlives the test and is put back at the end; EXPECT rather than ASSERT lets a
    // failed check still reach that line.
    const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
    const test::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("notes.md"), "---\ntitle: Notes\n---\n# Heading\n");
    const QString html = DocumentPreview::html(path);
    EXPECT_TRUE(html.endsWith(u"<article><section class=\"fm\"><div class=\"fm-hd\">属性</div><dl><dt>title</dt>"
                              u"<dd>Notes</dd></dl></section><h1>Heading</h1>\n</article>"))
        << html.toStdString();
    // Read as ordinary Markdown, the opening "---" would become a horizontal rule, so none may
    // appear.
    EXPECT_FALSE(html.contains(u"<hr"));
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

TEST(DocumentPreviewPage, ReadsUtf8AndUtf16WithByteOrderMarks)
{
    const test::TempDir dir;
    // The emoji lies outside the basic plane, so it takes a surrogate pair in UTF-16 and four
    // bytes in UTF-8, which also tests decoding beyond single units.
    const QString text = QStringLiteral("# Grüße 😀\n");
    QStringEncoder little(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QStringEncoder big(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    const std::pair<const char *, QByteArray> files[] = {
        {"plain.md", text.toUtf8()},
        {"bom8.md", "\xEF\xBB\xBF" + text.toUtf8()},
        {"le.md", QByteArray(little.encode(text))},
        {"be.md", QByteArray(big.encode(text))},
    };
    for (const auto &[name, bytes] : files) {
        const QString html = DocumentPreview::html(dir.writeFile(QString::fromUtf8(name), bytes));
        EXPECT_TRUE(html.endsWith(u"<article><h1>Grüße 😀</h1>\n</article>")) << name << html.toStdString();
        // A mark left at the start of the text would stand before the "#" and keep the line from
        // being read as a heading.
        EXPECT_FALSE(html.contains(QChar(0xFEFF))) << name;
    }
}

TEST(DocumentPreviewPage, FollowsALinkToTheDocument)
{
    const test::TempDir dir;
    dir.writeFile(QStringLiteral("elsewhere/real.md"), "*hi*");
    // The link text is relative and is resolved from the folder that holds the link, not from the
    // working directory.
    ASSERT_EQ(::symlink("elsewhere/real.md", QFile::encodeName(dir.filePath(QStringLiteral("link.md"))).constData()), 0);
    EXPECT_TRUE(DocumentPreview::html(dir.filePath(QStringLiteral("link.md"))).endsWith(u"<p><em>hi</em></p>\n</article>"));
}

TEST(DocumentPreviewPage, RefusesWhatIsNotASmallTextFile)
{
    using Case = DocumentPreviewError::Case;
    const test::TempDir dir;
    // The length is given because the data ends with a zero byte. The first byte cannot begin a
    // UTF-8 character, and FF FE counts as a byte order mark only at the very start.
    const QString binary = dir.writeFile(QStringLiteral("image.md"), QByteArray("\x89PNG\r\n\x1a\n\xff\xfe\x00", 11));
    // A UTF-16 mark followed by one byte, which is only half a code unit.
    const QString oddUtf16 = dir.writeFile(QStringLiteral("odd.md"), QByteArray("\xFF\xFE\x41", 3));
    // C3 opens a two-byte character, and the file ends before the second byte.
    const QString cutUtf8 = dir.writeFile(QStringLiteral("cut.md"), QByteArray("abc\xC3", 4));
    const QString folder = dir.makeDir(QStringLiteral("folder.md"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.md"));
    // Opening a pipe for reading normally waits for a writer, and there is none here, so the file
    // type has to be noticed without such a wait or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Sparse: one byte past the limit without writing 64 MiB.
    const QString huge = dir.writeFile(QStringLiteral("huge.md"));
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), (qint64(64) << 20) + 1), 0);
    const QString unreadable = dir.writeFile(QStringLiteral("secret.md"), "x");
    ::chmod(QFile::encodeName(unreadable).constData(), 0);

    EXPECT_EQ(failureOf(dir.filePath(QStringLiteral("gone.md"))), Case::Missing);
    EXPECT_EQ(failureOf(binary), Case::NotText);
    EXPECT_EQ(failureOf(oddUtf16), Case::NotText);
    EXPECT_EQ(failureOf(cutUtf8), Case::NotText);
    EXPECT_EQ(failureOf(folder), Case::NotRegularFile);
    EXPECT_EQ(failureOf(fifo), Case::NotRegularFile);
    EXPECT_EQ(failureOf(huge), Case::TooLarge);
    if (::geteuid() != 0) { // root reads it anyway
        EXPECT_EQ(failureOf(unreadable), Case::Unreadable);
    }
}

TEST(DocumentPreviewPage, ReadsAFileOfExactlyTheLimit)
{
    const test::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("big.html"));
    // 64 MiB is 67108864 bytes, the largest size still accepted; the test above refuses one byte
    // more. The raw kind adds no article element, and each zero byte becomes one character, so the
    // sizes can simply be added up.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), qint64(64) << 20), 0);
    // Zero bytes are valid UTF-8: the whole file is the page body.
    EXPECT_EQ(DocumentPreview::html(path).size(), (qint64(64) << 20) + kHeadStart.size()
                                                      + DocumentPreview::contentPolicy(path).size() + kHeadEnd.size()
                                                      + QStringLiteral("</style>\n").size());
}

} // namespace
} // namespace zelvo
