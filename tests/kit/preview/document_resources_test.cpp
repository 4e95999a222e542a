// The files the document scheme serves, over a real folder: inside it yes, through ".." or links out of it no, and
// nothing that is not a small regular file. The reading queue answers off the GUI thread and never answers a
// stopped request.

#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include "kit/base/named_pools.h"
#include "kit/preview/document_preview_error.h"
#include "kit/preview/document_request_queue.h"
#include "kit/preview/document_resources.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using Case = DocumentPreviewError::Case;

// The target is stored in the link as written, so a relative one is followed from the folder that
// holds the link: ../outside/secret.txt in root/ leads to outside/secret.txt. A failed ASSERT
// returns from this helper alone; the calling SetUp or test goes on with the failure recorded.
void makeLink(const test::TempDir &dir, const char *target, const char *link)
{
    ASSERT_EQ(::symlink(target, QFile::encodeName(dir.filePath(QString::fromUtf8(link))).constData()), 0) << link;
}

/// root/ holds the document, an image in a subfolder, links in and out, a folder, a FIFO and a file past the limit;
/// outside/ holds what must never be served.
class DocumentFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The page expected by TheDocumentAddressAlwaysGetsThePage is rendered from this line, so
        // the image path and alt text must change in both places together.
        m_document = m_dir.writeFile(QStringLiteral("root/doc.md"), "![x](img/pic.png)\n");
        m_dir.writeFile(QStringLiteral("root/img/pic.png"), "\x89PNG-bytes");
        m_dir.writeFile(QStringLiteral("root/space name.png"), "spaced");
        m_dir.writeFile(QStringLiteral("root/noext"), "plain");
        m_dir.writeFile(QStringLiteral("root/data.zzqqxx"), "unknown");
        m_dir.writeFile(QStringLiteral("outside/secret.txt"), "secret");
        m_dir.makeDir(QStringLiteral("root/sub"));
        // This link stays inside root/, so it is served, under the resolved path of img/pic.png
        // rather than its own.
        makeLink(m_dir, "img/pic.png", "root/same.png");
        makeLink(m_dir, "../outside/secret.txt", "root/outside-link.txt");
        // Here a folder in the middle of the path is the link: dirlink/secret.txt has no dot-dot
        // and ends in a regular file, so only resolving the whole path shows that it leaves root/.
        makeLink(m_dir, "../outside", "root/dirlink");
        // The name looks like a picture while the file type is not servable. Opening a FIFO for
        // reading normally blocks until a writer appears, so a plain open would hang here instead
        // of reporting NotRegularFile.
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("root/fifo.png"))).constData(), 0600), 0);
        const QString huge = m_dir.writeFile(QStringLiteral("root/huge.png"));
        // Sets the length to 65 MiB, 65 * 1048576 = 68157440 bytes, without the test writing that
        // much data.
        ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), qint64(65) << 20), 0);
    }

    QString root() const { return m_dir.filePath(QStringLiteral("root")); }

    test::TempDir m_dir;
    QString m_document;
};

// A row either names a served file and its type, or has null for both and the case that answer()
// must throw. The empty refusal in served rows is not compared.
struct ResourceCase
{
    const char *url;
    /// The served file under root/ (resolved), or empty when refused.
    const char *served;
    Case refusal;
    const char *mimeType;
};

TEST_F(DocumentFolder, ChoosesOnlyRegularFilesInsideTheFolder)
{
    // The escaped rows matter because %2e%2e turns into dot-dot once decoded, and %00 into a null
    // character, which would end a C path early. The row ending in outside/missing.txt names no
    // existing file yet expects Refused, not Missing, so the answer does not tell what exists
    // outside root/.
    const ResourceCase cases[] = {
        {"zelvo-document://preview/img/pic.png", "img/pic.png", {}, "image/png"},
        {"zelvo-document://preview/img/../img/pic.png", "img/pic.png", {}, "image/png"},
        {"zelvo-document://preview/img/pic.png?x=1#top", "img/pic.png", {}, "image/png"},
        {"zelvo-document://preview/space%20name.png", "space name.png", {}, "image/png"},
        {"zelvo-document://preview/same.png", "img/pic.png", {}, "image/png"},
        {"zelvo-document://preview/noext", "noext", {}, "application/octet-stream"},
        {"zelvo-document://preview/data.zzqqxx", "data.zzqqxx", {}, "application/octet-stream"},
        {"zelvo-document://preview/../outside/secret.txt", nullptr, Case::Refused, nullptr},
        {"zelvo-document://preview/img/../../outside/secret.txt", nullptr, Case::Refused, nullptr},
        {"zelvo-document://preview/%2e%2e/outside/secret.txt", nullptr, Case::Refused, nullptr},
        {"zelvo-document://preview/img/%2E%2E/%2E%2E/outside/missing.txt", nullptr, Case::Refused, nullptr},
        {"zelvo-document://preview/outside-link.txt", nullptr, Case::Refused, nullptr},
        {"zelvo-document://preview/dirlink/secret.txt", nullptr, Case::Refused, nullptr},
        {"zelvo-document://preview/", nullptr, Case::Refused, nullptr},
        {"zelvo-document://preview", nullptr, Case::Refused, nullptr},
        {"zelvo-document://other/img/pic.png", nullptr, Case::Refused, nullptr},
        {"https://preview/img/pic.png", nullptr, Case::Refused, nullptr},
        {"file:///etc/passwd", nullptr, Case::Refused, nullptr},
        {"zelvo-document://preview/sub", nullptr, Case::NotRegularFile, nullptr},
        {"zelvo-document://preview/fifo.png", nullptr, Case::NotRegularFile, nullptr},
        {"zelvo-document://preview/missing.png", nullptr, Case::Missing, nullptr},
        {"zelvo-document://preview/a%00b.png", nullptr, Case::BadRequest, nullptr},
    };
    const DocumentResources resources(m_document);
    EXPECT_EQ(resources.root(), root());
    for (const ResourceCase &c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        SCOPED_TRACE(c.url);
        if (c.served) {
            const std::optional<DocumentResources::Resource> resource = resources.resourceURL(url);
            ASSERT_TRUE(resource);
            EXPECT_EQ(resource->path, QDir(root()).filePath(QString::fromUtf8(c.served)));
            const DocumentResources::Answer answer = resources.answer(url);
            EXPECT_EQ(answer.mimeType, QByteArray(c.mimeType));
            QFile file(resource->path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(answer.data, file.readAll());
            continue;
        }
        // The two entry points report the same refusal differently: resourceURL() with an empty
        // optional, answer() with an exception that carries the case.
        EXPECT_FALSE(resources.resourceURL(url));
        try {
            resources.answer(url);
            ADD_FAILURE() << "served";
        } catch (const DocumentPreviewError &error) {
            EXPECT_EQ(error.errorCase(), c.refusal) << error.what();
        }
    }
}

TEST_F(DocumentFolder, RefusesAFilePastTheLimitWithoutReadingIt)
{
    const DocumentResources resources(m_document);
    const QUrl url(QStringLiteral("zelvo-document://preview/huge.png"));
    // Size plays no part in choosing the file: the address resolves like that of a small picture,
    // and the limit applies once answer() is asked for the bytes.
    ASSERT_TRUE(resources.resourceURL(url));
    try {
        resources.answer(url);
        ADD_FAILURE() << "served";
    } catch (const DocumentPreviewError &error) {
        EXPECT_EQ(error.errorCase(), Case::TooLarge);
    }
}

TEST_F(DocumentFolder, TheDocumentAddressAlwaysGetsThePage)
{
    const DocumentResources resources(m_document);
    // The second host is refused for img/pic.png in the table above but still gets the page here,
    // so for this address the host does not decide.
    for (const char *url : {"zelvo-document://preview/__document__", "zelvo-document://other/__document__"}) {
        const DocumentResources::Answer answer = resources.answer(QUrl(QString::fromUtf8(url)));
        EXPECT_EQ(answer.mimeType, QByteArray("text/html; charset=utf-8")) << url;
        EXPECT_TRUE(answer.data.endsWith("<article><p><img src=\"img/pic.png\" alt=\"x\" /></p>\n</article>")) << url;
    }
    EXPECT_EQ(DocumentResources::documentURL().toString(), QStringLiteral("zelvo-document://preview/__document__"));
}

TEST_F(DocumentFolder, AFileSwappedAfterItsCheckIsNotRead)
{
    const DocumentResources resources(m_document);
    // The path comes with the identity of the file that was checked; read() takes both, so it can
    // notice that the name now leads elsewhere.
    const DocumentResources::Resource checked
        = resources.resolve(QUrl(QStringLiteral("zelvo-document://preview/img/pic.png")));
    // Another file takes the name.
    const QString replacement = m_dir.writeFile(QStringLiteral("root/img/new.png"), "other");
    // QFile::rename does not overwrite an existing file, so the old one goes first. The
    // replacement was written while the original still existed, so the two cannot share an inode
    // number.
    ASSERT_TRUE(QFile::remove(checked.path));
    ASSERT_TRUE(QFile::rename(replacement, checked.path));
    try {
        PreviewFileReader::read(checked.path, checked.identity);
        ADD_FAILURE() << "read a replaced file";
    } catch (const DocumentPreviewError &error) {
        EXPECT_EQ(error.errorCase(), Case::Changed);
    }
    // A link takes the name.
    ASSERT_TRUE(QFile::remove(checked.path));
    // The target is followed from root/img, hence two steps up. The link appears after the check,
    // so read() itself has to reject it.
    makeLink(m_dir, "../../outside/secret.txt", "root/img/pic.png");
    try {
        PreviewFileReader::read(checked.path, checked.identity);
        ADD_FAILURE() << "followed a link";
    } catch (const DocumentPreviewError &error) {
        EXPECT_EQ(error.errorCase(), Case::Changed);
    }
}

TEST_F(DocumentFolder, AMissingFolderServesNothingButTheDocumentAddress)
{
    const DocumentResources resources(m_dir.filePath(QStringLiteral("gone/doc.md")));
    EXPECT_TRUE(resources.root().isEmpty());
    EXPECT_FALSE(resources.resourceURL(QUrl(QStringLiteral("zelvo-document://preview/doc.md"))));
    try {
        // The document address is still accepted without a root, so the failure comes from reading
        // the document: Missing rather than Refused.
        resources.answer(DocumentResources::documentURL());
        ADD_FAILURE() << "answered";
    } catch (const DocumentPreviewError &error) {
        EXPECT_EQ(error.errorCase(), Case::Missing);
    }
}

TEST_F(DocumentFolder, TheQueueAnswersOffTheGuiThreadInOrder)
{
    DocumentRequestQueue queue(m_document);
    QList<QByteArray> answers;
    QList<Case> failures;
    // The error is read only when there is no answer. The lists need no lock because the callback
    // is expected on the GUI thread, where the test also reads them.
    const auto record = [&](const DocumentRequestQueue::Outcome &outcome) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        if (outcome.answer)
            answers.append(outcome.answer->mimeType);
        else
            failures.append(outcome.error->errorCase());
    };
    queue.start(1, QUrl(QStringLiteral("zelvo-document://preview/img/pic.png")), record);
    queue.start(2, QUrl(QStringLiteral("zelvo-document://preview/fifo.png")), record);
    queue.start(3, DocumentResources::documentURL(), record);
    // The outcomes arrive through the GUI thread's event loop, which qWaitFor keeps turning; a
    // blocking wait would hold them back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.size() + failures.size() == 3; }));
    // Request 2 lands in the other list, and its failure does not keep request 3 from being
    // answered.
    EXPECT_EQ(answers, (QList<QByteArray>{"image/png", "text/html; charset=utf-8"}));
    EXPECT_EQ(failures, QList<Case>{Case::NotRegularFile});
    EXPECT_FALSE(queue.isActive(1));
}

TEST_F(DocumentFolder, AStoppedRequestIsNeverAnswered)
{
    auto *queue = new DocumentRequestQueue(m_document);
    int replies = 0;
    const auto count = [&](const DocumentRequestQueue::Outcome &) { ++replies; };
    // Stopped before the GUI thread turns again: whenever the read finishes, its answer finds the request gone.
    queue->start(1, QUrl(QStringLiteral("zelvo-document://preview/img/pic.png")), count);
    queue->stop(1);
    queue->start(2, QUrl(QStringLiteral("zelvo-document://preview/missing.png")), count);
    queue->stop(2);
    queue->start(3, DocumentResources::documentURL(), count);
    EXPECT_TRUE(QTest::qWaitFor([&] { return replies == 1; }));
    // Gone with work in flight: nothing is answered and nothing touches it.
    queue->start(4, DocumentResources::documentURL(), count);
    delete queue;
    // Lets work begun for the deleted queue end, within 60 seconds; the event loop then turns so
    // that a posted reply would be delivered. Without both steps the count could be 1 merely
    // because request 4 had not got that far.
    ASSERT_TRUE(NamedPools::drain(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(replies, 1);
}

} // namespace
} // namespace zelvo
