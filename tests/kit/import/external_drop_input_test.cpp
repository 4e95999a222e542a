/*
 * Follows a drop from raw MIME data to files in an import folder. fromMimeData sorts the entries
 * into local paths (urls) and contents still to be written (dataFiles), or throws when an entry
 * cannot be used; materialize then copies or writes whatever may not stay where it is and returns
 * a batch with the final paths. Promised files take a detour: requestingPromises gives the sender
 * a delivery folder, the sender writes there and reports back, and materialize collects the
 * result. Two of the tests provoke failures and check that the import folder holds no leftovers.
 */
#include "kit/import/external_drop_input.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

// The eight-byte PNG signature plus four filler bytes: recognisable by its first bytes, but not a
// decodable image. fromRawData does not copy, which works because a string literal lives as long
// as the program.
const QByteArray dropTestPng = QByteArray::fromRawData("\x89PNG\r\n\x1a\n....", 12);
// The length must be given: the fourth byte is a NUL, so measuring this as a C string would give 3
// instead of 8.
const QByteArray dropTestTiff = QByteArray::fromRawData("II*\0....", 8);

// One drop and its outcome. An empty byte array leaves that format out of the MIME data
// altogether, so a case cannot describe a format that is present but has no bytes.
struct DropCase
{
    const char *name;
    QByteArray uriList;  ///< empty: no URI list
    QByteArray png;
    QByteArray tiff;
    /// Expected items in order: "file:<path>", "link:<url>", "png", "tiff"; empty: the drop is refused.
    QStringList expected;
};

class ExternalDropInputReadTest : public ::testing::TestWithParam<DropCase>
{
};

// Flattens the parsed input into strings and compares them with the expected list. Paths are
// collected before data files, so a case has to name its files before its links and images.
TEST_P(ExternalDropInputReadTest, ReadsOneItemPerEntryOrRefusesTheWholeDrop)
{
    const DropCase &c = GetParam();
    QMimeData data;
    if (!c.uriList.isEmpty())
        data.setData(QStringLiteral("text/uri-list"), c.uriList);
    if (!c.png.isEmpty())
        data.setData(QStringLiteral("image/png"), c.png);
    if (!c.tiff.isEmpty())
        data.setData(QStringLiteral("image/tiff"), c.tiff);
    if (c.expected.isEmpty()) {
        // ADD_FAILURE is reached only if nothing was thrown. An exception of another type is not
        // caught here and fails the test through the framework.
        try {
            ExternalDropInput::fromMimeData(data);
            ADD_FAILURE() << "accepted";
        } catch (const ExternalImportFailure &failure) {
            EXPECT_EQ(failure.failureCase(), ExternalImportFailure::Case::UnsupportedItem);
        }
        return;
    }
    const ExternalDropInput input = ExternalDropInput::fromMimeData(data);
    QStringList items;
    for (const QString &path : input.urls)
        items.append(QStringLiteral("file:") + path);
    // Accepts upper-case hexadecimal digits only, so a generated name with a lower-case UUID
    // fails.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    for (const auto &[contents, name] : input.dataFiles) {
        const QString stem = QFileInfo(name).completeBaseName();
        const QString suffix = QFileInfo(name).suffix();
        if (suffix == QLatin1String("webloc")) {
            // The prefix has five characters, so mid(5) leaves just the UUID; for images the
            // prefix has six.
            EXPECT_TRUE(stem.startsWith(QStringLiteral("Link-")));
            EXPECT_TRUE(uuid.match(stem.mid(5)).hasMatch()) << name.toStdString();
            // The captured text stays XML-escaped, which is why the "link" case expects
            // "b=1&amp;c=2" for a dropped "b=1&c=2".
            const QRegularExpressionMatch link =
                QRegularExpression(QStringLiteral("<key>URL</key>\\s*<string>([^<]*)</string>")).match(
                    QString::fromUtf8(contents));
            items.append(QStringLiteral("link:") + link.captured(1));
        } else {
            EXPECT_TRUE(stem.startsWith(QStringLiteral("Image-")));
            EXPECT_TRUE(uuid.match(stem.mid(6)).hasMatch()) << name.toStdString();
            // An unexpected suffix is compared with the TIFF bytes here, but it also goes into the
            // items unchanged and so fails the final comparison.
            EXPECT_EQ(contents, suffix == QLatin1String("png") ? c.png : c.tiff);
            items.append(suffix);
        }
    }
    EXPECT_EQ(items, c.expected);
}

// The cases fix the order of preference: a URI list wins over an image, PNG wins over TIFF, and a
// PNG entry without the PNG signature falls back to the TIFF. In "fileBeatsImage" the "#" line is
// skipped and "%20" becomes a space. In "oneBadEntrySpoilsAll" the valid file does not save the
// drop, because the mailto entry refuses it as a whole. The names become part of the test names,
// so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Drops, ExternalDropInputReadTest,
    ::testing::Values(
        DropCase{"link", "https://example.com/a?b=1&c=2\r\n", {}, {},
                 {QStringLiteral("link:https://example.com/a?b=1&amp;c=2")}},
        DropCase{"upperCaseScheme", "HTTP://example.com/\r\n", {}, {}, {QStringLiteral("link:http://example.com/")}},
        DropCase{"otherScheme", "ftp://example.com/a\r\n", {}, {}, {}},
        DropCase{"noHost", "https:///a\r\n", {}, {}, {}},
        DropCase{"oneBadEntrySpoilsAll", "file:///home/u/a.txt\r\nmailto:x@example.com\r\n", {}, {}, {}},
        DropCase{"fileBeatsImage", "# comment\r\nfile:///home/u/a%20b.txt\r\n", dropTestPng, {},
                 {QStringLiteral("file:/home/u/a b.txt")}},
        DropCase{"filesAndLinks", "file:///home/u/a.txt\r\nhttps://example.com/\r\n", {}, {},
                 {QStringLiteral("file:/home/u/a.txt"), QStringLiteral("link:https://example.com/")}},
        DropCase{"png", {}, dropTestPng, dropTestTiff, {QStringLiteral("png")}},
        DropCase{"pngThatIsNoPng", {}, QByteArray("GIF89a...."), dropTestTiff, {QStringLiteral("tiff")}},
        DropCase{"neitherImage", {}, QByteArray("GIF89a...."), QByteArray("BM...."), {}},
        DropCase{"nothing", {}, {}, {}, {}}),
    [](const ::testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

// Only the scratch folder counts as temporary here, since the policy has it as its single root and
// leaves the system containers out. Members are initialised in the order of declaration, so work
// has to stay ahead of the two that build their paths from it.
class ExternalDropInputTest : public ::testing::Test
{
protected:
    // Lists files and hidden entries as well, so stray leftovers show up too. A folder that does
    // not exist gives an empty list, so "empty" covers both "never created" and "cleaned up".
    QStringList importFolders() const
    {
        return QDir(imports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TempDir work;
    QString imports = work.filePath(QStringLiteral("imports"));
    ExternalFileImportPolicy policy{{work.filePath(QStringLiteral("scratch"))}, false, work.path()};
};

// The batch keeps a fixed order: the dropped paths first, then the data files. Here that is the
// untouched report, the copy of shot.png, the link file and the image.
TEST_F(ExternalDropInputTest, AFileATemporaryFileAnImageAndALinkBecomeFourFiles)
{
    const QString ordinary = work.writeFile(QStringLiteral("Documents/report.pdf"), "report");
    const QString temporary = work.writeFile(QStringLiteral("scratch/shot.png"), "shot");
    QMimeData links;
    links.setUrls({QUrl::fromLocalFile(ordinary), QUrl::fromLocalFile(temporary),
                   QUrl(QStringLiteral("https://example.com/page"))});
    ExternalDropInput input = ExternalDropInput::fromMimeData(links);
    QMimeData image;
    image.setData(QStringLiteral("image/png"), dropTestPng);
    // A URI list hides an image in the same drop, so the image is parsed from a drop of its own
    // and added by hand, after the link.
    input.dataFiles.push_back(ExternalDropInput::fromMimeData(image).dataFiles.at(0));
    ASSERT_TRUE(input.needsPersistence(policy));

    const ExternalFileImport::Batch batch = input.materialize(imports, policy);

    ASSERT_EQ(batch.urls.size(), 4);
    EXPECT_EQ(batch.urls.at(0), ordinary);
    // Going up two levels shows that each new file lies in a subfolder of imports and not directly
    // in it.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(QFileInfo(QFileInfo(batch.urls.at(i)).path()).path(), imports) << batch.urls.at(i).toStdString();
    EXPECT_EQ(QFileInfo(batch.urls.at(1)).fileName(), QStringLiteral("shot.png"));
    // The map leads from the copy back to the file it was made from.
    EXPECT_EQ(batch.origins.value(batch.urls.at(1)), temporary);
    EXPECT_TRUE(batch.urls.at(2).endsWith(QStringLiteral(".webloc")));
    EXPECT_TRUE(batch.urls.at(3).endsWith(QStringLiteral(".png")));
    // One folder for the copy, one for both data files.
    EXPECT_EQ(batch.directories.size(), 2);
    EXPECT_EQ(QFileInfo(batch.urls.at(2)).path(), QFileInfo(batch.urls.at(3)).path());
}

// When nothing has to be copied or written, materialize must not even create the import folder.
TEST_F(ExternalDropInputTest, FilesThatMayStayNeedNoImportFolder)
{
    const ExternalDropInput input =
        ExternalDropInput::fromUrls({work.writeFile(QStringLiteral("Documents/a.txt"), "a")});
    EXPECT_FALSE(input.needsPersistence(policy));
    const ExternalFileImport::Batch batch = input.materialize(imports, policy);
    EXPECT_EQ(batch.directories, QStringList());
    EXPECT_FALSE(QFileInfo::exists(imports));
}

TEST_F(ExternalDropInputTest, DataFilesAreNeverWrittenIntoATemporaryPlaceAndFailuresLeaveNothing)
{
    QMimeData image;
    image.setData(QStringLiteral("image/png"), dropTestPng);
    const ExternalDropInput input = ExternalDropInput::fromMimeData(image);
    try {
        // The destination lies below the policy's temporary root, so the import is refused
        // whatever the data is.
        input.materialize(work.filePath(QStringLiteral("scratch/imports")), policy);
        ADD_FAILURE() << "written into a temporary place";
    } catch (const ExternalImportFailure &failure) {
        EXPECT_EQ(failure.failureCase(), ExternalImportFailure::Case::TemporaryDestination);
    }

    // A bad data-file name fails after the copies were made: they go too.
    ExternalDropInput bad = ExternalDropInput::fromUrls({work.writeFile(QStringLiteral("scratch/a.png"), "a")});
    // The path comes from scratch and therefore needs a copy, which gives the later failure
    // something to undo.
    bad.dataFiles.emplace_back(QByteArray("x"), QStringLiteral("../escape.png"));
    EXPECT_THROW(bad.materialize(imports, policy), ExternalImportFailure);
    // From a subfolder of imports, "../escape.png" would land in imports itself and be listed
    // here; from imports it would land one level higher, which the next check covers.
    EXPECT_EQ(importFolders(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("escape.png"))));
}

/// A sender that writes the files it is told to, when told to.
class FakePromiseReceiver final : public FilePromiseReceiver
{
public:
    explicit FakePromiseReceiver(QStringList names) : m_names(std::move(names)) {}
    QStringList fileNames() const override { return m_names; }
    // Only stores the folder and the callback. Nothing is delivered until the test calls write or
    // the callback, so a test decides when, where and whether a file arrives.
    void receive(const QString &directory,
                 std::function<void(const QString &, std::exception_ptr)> delivered) override
    {
        this->directory = directory;
        this->delivered = std::move(delivered);
        ++requests;
    }
    // Works only after receive, which sets both the folder and the callback. The file is closed
    // before it is reported, so its contents are complete when the importer hears of it.
    void write(const QString &name, const QByteArray &contents)
    {
        QFile file(directory + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        delivered(file.fileName(), nullptr);
    }

    QString directory;
    std::function<void(const QString &, std::exception_ptr)> delivered;
    int requests = 0;

private:
    QStringList m_names;
};

// requestingPromises leaves its input alone and returns a new one that carries the delivery. The
// sender must write between that call and materialize, which would otherwise wait for the file
// until the timeout.
TEST_F(ExternalDropInputTest, PromisedFilesAreCopiedOnceMoreAndTheDeliveryFolderGoes)
{
    auto sender = std::make_shared<FakePromiseReceiver>(QStringList{QStringLiteral("promised.txt")});
    ExternalDropInput input;
    input.promises.push_back(sender);
    const ExternalDropInput requested = input.requestingPromises(imports, policy);
    // Asking again starts nothing new.
    const ExternalDropInput again = requested.requestingPromises(imports, policy);
    EXPECT_EQ(again.delivery, requested.delivery);
    EXPECT_EQ(sender->requests, 1);
    const QString deliveryFolder = requested.delivery->directory();
    sender->write(QStringLiteral("promised.txt"), "kept");

    const ExternalFileImport::Batch batch = requested.materialize(imports, policy);

    ASSERT_EQ(batch.urls.size(), 1);
    // The result lies in a folder other than the delivery folder, which is removed afterwards; a
    // path into it would be dead.
    EXPECT_NE(QFileInfo(batch.urls.at(0)).path(), deliveryFolder);
    EXPECT_EQ(QFileInfo(batch.urls.at(0)).fileName(), QStringLiteral("promised.txt"));
    // A promised file had no earlier place of the user's, so no origin is recorded.
    EXPECT_TRUE(batch.origins.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(deliveryFolder));
}

TEST_F(ExternalDropInputTest, PromiseFailuresLeaveNoFolderBehind)
{
    // No file names at all: fails at once, without waiting.
    {
        ExternalDropInput input;
        input.promises.push_back(std::make_shared<FakePromiseReceiver>(QStringList()));
        // The long timeout makes a wrong wait obvious: the test would hang instead of passing
        // slowly.
        input.promiseTimeout = 1h;
        try {
            input.materialize(imports, policy);
            ADD_FAILURE() << "an empty promise was accepted";
        } catch (const ExternalImportFailure &failure) {
            EXPECT_EQ(failure.failureCase(), ExternalImportFailure::Case::UnsupportedItem);
        }
    }
    // A sender that never writes: the delivery times out.
    {
        ExternalDropInput input;
        input.promises.push_back(std::make_shared<FakePromiseReceiver>(QStringList{QStringLiteral("never.txt")}));
        input.promiseTimeout = 50ms;
        try {
            input.materialize(imports, policy);
            ADD_FAILURE() << "a missing delivery was accepted";
        } catch (const ExternalImportFileError &error) {
            EXPECT_EQ(error.code(), ETIMEDOUT);
        }
    }
    // A sender that writes outside the folder.
    {
        auto sender = std::make_shared<FakePromiseReceiver>(QStringList{QStringLiteral("a.txt")});
        ExternalDropInput input;
        input.promises.push_back(sender);
        const ExternalDropInput requested = input.requestingPromises(imports, policy);
        // Reports a path outside the delivery folder. The import must fail, yet the foreign file
        // has to survive, as the importer may delete only what lies in its own folders.
        sender->delivered(work.writeFile(QStringLiteral("elsewhere.txt"), "x"), nullptr);
        EXPECT_THROW(requested.materialize(imports, policy), ExternalImportFailure);
        EXPECT_TRUE(QFileInfo::exists(work.filePath(QStringLiteral("elsewhere.txt"))));
    }
    // Checked once for all three blocks, after their inputs and senders have been destroyed.
    EXPECT_EQ(importFolders(), QStringList());
}

// Drives PromiseDelivery directly, without a sender. One file is expected, so a.txt completes the
// delivery; late.txt is then deleted on arrival, and value still returns only a.txt when asked
// again.
TEST_F(ExternalDropInputTest, AFileArrivingAfterTheDeliveryFinishedIsDeleted)
{
    const QString folder = work.makeDir(QStringLiteral("imports/3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    PromiseDelivery delivery(folder, imports);
    // The number of files has to be announced before the first one is received, so that the
    // delivery can tell when it is complete.
    delivery.expect(1);
    const QString first = work.writeFile(QStringLiteral("imports/3F2504E0-4F89-41D3-9A0C-0305E82C3301/a.txt"), "a");
    delivery.receive(first, nullptr);
    EXPECT_EQ(delivery.value(1s), QStringList{first});
    const QString late = work.writeFile(QStringLiteral("imports/3F2504E0-4F89-41D3-9A0C-0305E82C3301/late.txt"), "l");
    delivery.receive(late, nullptr);
    EXPECT_FALSE(QFileInfo::exists(late));
    EXPECT_EQ(delivery.value(1s), QStringList{first});
}

} // namespace
} // namespace zelvo
