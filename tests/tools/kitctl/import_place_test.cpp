// `kitctl import place`: files written onto a space as one commit, loose or as a group, and a malformed point.

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Sets up a database with one space, places files through the command as a group, then repeats one
// of them loose, and finally tries points that cannot be parsed.
TEST(ImportPlace, PlacesFilesLooseOrAsAGroup)
{
    test::TempDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("db.sqlite"));
    auto queue = DatabaseQueue::open(dbPath);
    // The tables must exist before createSession can write the space.
    DatabaseManager::migrator().migrate(*queue);
    const QString space =
        SessionStore(queue).createSession(QStringLiteral("S"), {}, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
            .id;
    // Drops the test's own handle on the database before the command works on the same file.
    queue.reset();
    const QString a = dir.writeFile(QStringLiteral("files/a.txt"), "a");
    const QString b = dir.writeFile(QStringLiteral("files/b.txt"), "b");
    const QStringList base{QStringLiteral("import"), QStringLiteral("place"), QStringLiteral("--db"), dbPath,
                           QStringLiteral("--space"), space};

    // Path a is given twice on purpose. The empty array is the script passed along with the
    // command line.
    const test::PlayedScript grouped = test::playScript(
        base + QStringList{QStringLiteral("--at"), QStringLiteral("10,20"), QStringLiteral("--group"),
                           QStringLiteral("Trip"), a, b, a},
        json::array());
    ASSERT_EQ(grouped.exitCode, 0) << grouped.standardError.toStdString();
    ASSERT_EQ(grouped.lines.size(), 1u);
    EXPECT_EQ(grouped.lines[0]["refIds"].size(), 2u); // the repeated path is staged once
    EXPECT_EQ(grouped.lines[0]["cardIds"].size(), 2u);
    EXPECT_EQ(grouped.lines[0]["group"]["name"], "Trip");
    // The group takes its x from the first number of "10,20".
    EXPECT_EQ(grouped.lines[0]["group"]["x"], 10.0);
    EXPECT_EQ(grouped.lines[0]["group"]["collapsed"], false);

    // The same files again: every one has a card, so nothing new.
    const test::PlayedScript again =
        test::playScript(base + QStringList{QStringLiteral("--at"), QStringLiteral("0,0"), a}, json::array());
    ASSERT_EQ(again.exitCode, 0) << again.standardError.toStdString();
    // Finding nothing new to place is a success with an empty list, not an error.
    EXPECT_TRUE(again.lines[0]["cardIds"].empty());
    EXPECT_TRUE(again.lines[0]["group"].is_null());

    // A point is exactly two numbers: one is missing here, then one is not a number, then there is
    // one too many. File a is valid in all three runs, so the point is what gets refused.
    for (const char *at : {"10", "x,1", "1,2,3"}) {
        SCOPED_TRACE(at);
        const test::PlayedScript bad =
            test::playScript(base + QStringList{QStringLiteral("--at"), QString::fromLatin1(at), a}, json::array());
        EXPECT_NE(bad.exitCode, 0);
    }
}

} // namespace
} // namespace zelvo
