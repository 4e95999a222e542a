// `kitctl session play` dropping files, image data and links from other applications: copies go only into the
// scratch import folder the script names, and without one a drop that needs copies is refused and nothing is written
// into the user's own import folder.

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Plays scripts of dropped files, image data and links, then checks both the lines the player
// prints and the rows it leaves in the database. SetUp() stores an empty space "D"; play() runs
// one script on that database, and refPaths() and cardCount() open it again afterwards to see what
// arrived. The folder passed to play() decides the outcome: with one, the drops become references
// inside it, and with none they are refused and neither references nor cards may appear.
class SessionPlayImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            SessionRecord record;
            record.id = QStringLiteral("D");
            record.name = record.id;
            // A fixed UTC time keeps the stored record the same on each run and in any time zone.
            record.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
            record.insert(db);
        });
    }

    // With no importDir, both the import folder and the temporary root are left out of the
    // arguments, which is the case the refusal test needs.
    std::vector<json> play(const json &script, const std::optional<QString> &importDir)
    {
        QStringList args{QStringLiteral("session"), QStringLiteral("play"), QStringLiteral("--db"), dbPath,
                         QStringLiteral("--space"), QStringLiteral("D")};
        // "downloads" stands for the temporary places, as /tmp itself holds the import folder here.
        if (importDir)
            args << QStringLiteral("--import-dir") << *importDir << QStringLiteral("--temporary-root")
                 << dir.filePath(QStringLiteral("downloads"));
        const test::PlayedScript played = test::playScript(args, script);
        // An expectation rather than an assertion, so the printed lines are still returned after a
        // failed run. Callers therefore check the number of lines before they index into them.
        EXPECT_EQ(played.exitCode, 0) << played.standardError.toStdString();
        return played.lines;
    }

    /// The current paths of the space's references, sorted.
    QStringList refPaths() const
    {
        auto queue = DatabaseQueue::open(dbPath);
        QStringList paths = queue->read([](Database &db) {
            return db.fetchTexts(QStringLiteral("SELECT current_path FROM file_refs WHERE session_id = 'D'"), {});
        });
        // The query gives no order, so the sort makes the result repeatable.
        paths.sort();
        return paths;
    }

    qint64 cardCount() const
    {
        auto queue = DatabaseQueue::open(dbPath);
        return queue->read([](Database &db) {
            return qint64(db.fetchTexts(QStringLiteral("SELECT id FROM cards WHERE session_id = 'D'"), {}).size());
        });
    }

    // HOME and the XDG folders of kitctl point here: the default import folder would be made inside it.
    test::TemporaryHome home;
    test::TempDir dir;
    QString dbPath;
};

json dropAt(double x, double y)
{
    return {{"x", x}, {"y", y}};
}

TEST_F(SessionPlayImport, DropsLandInTheScratchImportFolder)
{
    // The file lies under "downloads", which play() passes as the temporary root, so the drop has
    // to copy it instead of referring to it where it is.
    const QString file = dir.writeFile(QStringLiteral("downloads/report.txt"), "report");
    const QString imports = dir.filePath(QStringLiteral("imports"));
    // The PNG signature (8 bytes) and 4 filler bytes make the 12 given as the length. Base64 is
    // needed because the script travels as JSON text, which cannot hold a raw byte such as 0x89.
    const std::string png = QByteArray("\x89PNG\r\n\x1a\n....", 12).toBase64().toStdString();
    const std::vector<json> lines = play(
        json::array({
            {{"op", "dropFiles"}, {"paths", {file.toStdString()}}, {"at", dropAt(100, 100)}},
            {{"op", "dropMime"}, {"mime", {{"png", png}}}, {"at", dropAt(400, 100)}},
            {{"op", "dropMime"}, {"mime", {{"uriList", "https://example.com/page\r\n"}}}, {"at", dropAt(700, 100)}},
            {{"op", "wait"}},
            {{"op", "importState"}},
        }),
        imports);
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i]["taken"], true) << lines[i].dump();
    // This line comes after the "wait" step, so the three imports must have ended by then, and
    // without an error.
    EXPECT_EQ(lines[4]["import"], (json{{"running", 0}, {"error", nullptr}}));

    const QStringList paths = refPaths();
    ASSERT_EQ(paths.size(), 3);
    // The folder between the scratch folder and the file has a new name on each run, so only the
    // suffixes can be compared.
    QStringList names;
    for (const QString &path : paths) {
        // Each under "<scratch>/<UUID>/": a copy, or the file made for the data or the link.
        EXPECT_EQ(QFileInfo(QFileInfo(path).path()).path(), imports) << path.toStdString();
        names.append(QFileInfo(path).suffix());
    }
    // The paths were sorted by their full text, where the UUID folder decides the order; the
    // suffixes need a sort of their own.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("png"), QStringLiteral("txt"), QStringLiteral("webloc")}));
    EXPECT_EQ(cardCount(), 3);
    EXPECT_FALSE(QFileInfo::exists(QDir(home.home()).filePath(QStringLiteral("Documents/Zelvo Imports"))));
}

TEST_F(SessionPlayImport, WithoutAnImportFolderDropsThatNeedCopiesAreRefused)
{
    const QString file = dir.writeFile(QStringLiteral("downloads/report.txt"), "report");
    const std::vector<json> lines = play(json::array({
                                             {{"op", "dropFiles"}, {"paths", {file.toStdString()}}},
                                             {{"op", "dropMime"}, {"mime", {{"uriList", "https://example.com/"}}}},
                                             {{"op", "dropMime"}, {"mime", {{"text", "plain words"}}}},
                                             {{"op", "dropFiles"}, {"paths", "not a list"}},
                                             {{"op", "wait"}},
                                         }),
                                         std::nullopt);
    ASSERT_EQ(lines.size(), 5u);
    // The first three steps are well-formed drops: each is refused and gives its reason as text.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]["taken"], false) << lines[i].dump();
        EXPECT_TRUE(lines[i]["import"]["error"].is_string()) << lines[i].dump();
    }
    // A string where "paths" needs a list is an invalid argument, not a refused drop. The run goes
    // on after it: the "wait" step still prints the fifth line and the exit code stays 0.
    EXPECT_EQ(lines[3]["error"]["case"], "invalidArgument");
    EXPECT_TRUE(refPaths().isEmpty());
    EXPECT_EQ(cardCount(), 0);
    // Looks for the parent folder, so even an empty "Documents" left behind by a refused drop
    // fails the test.
    EXPECT_FALSE(QFileInfo::exists(QDir(home.home()).filePath(QStringLiteral("Documents"))));
}

} // namespace
} // namespace zelvo
