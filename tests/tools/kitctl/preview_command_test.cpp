// `kitctl preview` run as a process: the page of a document, and the answer or refusal of the document scheme for an
// address, over a real folder.

#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using nlohmann::json;

// What one run left behind. Output that is not JSON becomes a discarded value instead of an
// exception, so a run that printed nothing on one of the streams can still be returned.
struct PreviewRun
{
    int status = -1;
    json out;
    json error;
};

// Only the last line of standard error is parsed, so log lines printed before the error object do
// no harm. trimmed() has to come before split(): otherwise the final newline would make the last
// element empty. When nothing was printed, split() still returns one empty element, so last() has
// something to return.
PreviewRun preview(const QStringList &args)
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("preview")} + args);
    EXPECT_TRUE(process.waitForFinished(60000)) << args.join(u' ').toStdString();
    const QByteArray out = process.readAllStandardOutput();
    const QList<QByteArray> errLines = process.readAllStandardError().trimmed().split('\n');
    return {process.exitCode(), json::parse(out.toStdString(), nullptr, false),
            json::parse(errLines.last().toStdString(), nullptr, false)};
}

class PreviewCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The document lives in root/, and outside.txt is its neighbour one level up, so the tests
        // can tell a file of the document's folder from one beyond it.
        m_document = m_dir.writeFile(QStringLiteral("root/notes.md"), "---\ntags: [a]\n---\n![p](img/p.png)\n");
        m_dir.writeFile(QStringLiteral("root/img/p.png"), "png-bytes");
        m_dir.writeFile(QStringLiteral("outside.txt"), "secret");
        ASSERT_EQ(::symlink("../outside.txt", QFile::encodeName(m_dir.filePath(QStringLiteral("root/out.txt"))).constData()),
                  0);
        // Opening a named pipe for reading normally blocks until something opens it for writing. A
        // command that opened this one like a file would hang until the wait in preview() runs
        // out.
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("root/pipe"))).constData(), 0600), 0);
    }

    test::TempDir m_dir;
    QString m_document;
};

TEST_F(PreviewCommand, PrintsThePageAndItsPolicy)
{
    const PreviewRun run = preview({QStringLiteral("html"), m_document});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out["kind"], "markdown");
    EXPECT_EQ(run.out["file"], m_document.toStdString());
    const std::string page = run.out["html"];
    // The policy reported in the JSON must be the one the page itself carries. The text searched
    // for ends with the policy and leaves out the closing quote of the attribute.
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"" + run.out["contentSecurityPolicy"].get<std::string>()),
              std::string::npos);
    // The chip comes from the "tags: [a]" line in the front matter of the document.
    EXPECT_NE(page.find("<span class=\"fm-chip\">a</span>"), std::string::npos) << page;
    // The image address stays relative as written in the Markdown, which lets the page ask for it
    // through the document scheme.
    EXPECT_NE(page.find("<img src=\"img/p.png\" alt=\"p\" />"), std::string::npos) << page;
}

TEST_F(PreviewCommand, AnswersAResourceOfTheFolder)
{
    const PreviewRun run = preview({QStringLiteral("resource"), QStringLiteral("--document"), m_document,
                                    QStringLiteral("--body"), QStringLiteral("zelvo-document://preview/img/p.png")});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out["mimeType"], "image/png");
    // "png-bytes" is nine bytes long. The type comes out as image/png although the content is no
    // real image.
    EXPECT_EQ(run.out["size"], 9);
    EXPECT_EQ(run.out["path"], m_dir.filePath(QStringLiteral("root/img/p.png")).toStdString());
    EXPECT_EQ(run.out["sha256"],
              QCryptographicHash::hash("png-bytes", QCryptographicHash::Sha256).toHex().toStdString());
    EXPECT_EQ(run.out["body"], QByteArray("png-bytes").toBase64().toStdString());

    // The address __document__ stands for the page itself and not for a file of the folder, so the
    // answer has a type but no path. This run also leaves out --body, which is optional.
    const PreviewRun page = preview({QStringLiteral("resource"), QStringLiteral("--document"), m_document,
                                     QStringLiteral("zelvo-document://preview/__document__")});
    ASSERT_EQ(page.status, 0);
    EXPECT_EQ(page.out["mimeType"], "text/html; charset=utf-8");
    EXPECT_FALSE(page.out.contains("path"));
}

TEST_F(PreviewCommand, PrintsTheRefusal)
{
    // The first two addresses both lead to outside.txt, one through the link and one through "..",
    // and the third names another host. The pipe and none.png lie within the folder but cannot be
    // served, so each gets a kind of its own instead of "refused". The last case passes an empty
    // argument, which differs from passing none: that is a usage error in the next test.
    const std::pair<const char *, const char *> cases[] = {
        {"zelvo-document://preview/out.txt", "refused"},
        {"zelvo-document://preview/../outside.txt", "refused"},
        {"zelvo-document://elsewhere/img/p.png", "refused"},
        {"zelvo-document://preview/pipe", "notRegularFile"},
        {"zelvo-document://preview/none.png", "missing"},
        {"", "badRequest"},
    };
    for (const auto &[url, kind] : cases) {
        // The "--" ends the options, so the address after it is taken as a positional argument
        // whatever it starts with.
        const PreviewRun run = preview({QStringLiteral("resource"), QStringLiteral("--document"), m_document,
                                        QStringLiteral("--"), QString::fromUtf8(url)});
        EXPECT_EQ(run.status, 1) << url;
        EXPECT_EQ(run.error["error"]["kind"], kind) << url << " " << run.error.dump();
    }
    // The html subcommand reports a missing document with the same kind and status as a missing
    // resource.
    const PreviewRun missing = preview({QStringLiteral("html"), m_dir.filePath(QStringLiteral("root/gone.md"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.error["error"]["kind"], "missing");
}

TEST_F(PreviewCommand, RefusesAMalformedCommandLine)
{
    // In order: no --document, no address, no document, one document too many, and an unknown
    // subcommand. These end with status 2, while a well-formed request that is turned down ends
    // with 1.
    const QList<QStringList> lines = {
        {QStringLiteral("resource"), QStringLiteral("zelvo-document://preview/img/p.png")},
        {QStringLiteral("resource"), QStringLiteral("--document"), m_document},
        {QStringLiteral("html")},
        {QStringLiteral("html"), m_document, m_document},
        {QStringLiteral("render"), m_document},
    };
    for (const QStringList &line : lines) {
        const PreviewRun run = preview(line);
        EXPECT_EQ(run.status, 2) << line.join(u' ').toStdString();
        EXPECT_EQ(run.error["error"]["kind"], "usage") << line.join(u' ').toStdString();
    }
}

} // namespace
} // namespace zelvo
