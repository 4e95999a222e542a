// `kitctl shelf rows`: the shelf as its panel lists it, group headers before their runs and each item's put-back
// entry.

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Three items cover the three put-back states: i1 comes from an active space, i2 from an archived
// one, and i3 has no source. The first two share a group token and stand next to each other, so
// they form one run under one header.
TEST(ShelfRowsCommand, ListsHeadersItemsAndPutBackEntries)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    {
        // The scope ends before the command starts, so the test's own handle on the file is
        // released by then.
        const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(path);
        DatabaseManager::migrator().migrate(*db);
        db->write([](Database &database) {
            test::insertSpace(database, {.id = QStringLiteral("S"), .name = QStringLiteral("Photos")});
            test::insertSpace(database, {.id = QStringLiteral("A"),
                                         .name = QStringLiteral("Old"),
                                         .status = SessionRecord::Status::Archived});
            // The references are inserted ahead of the shelf items that name them.
            for (const char *ref : {"r1", "r2", "r3"})
                test::insertRef(database, {.id = QString::fromLatin1(ref),
                                           .space = QStringLiteral("S"),
                                           .path = QStringLiteral("/f/") + ref});
            // Written as plain SQL so that ids, order and group token are fixed values the
            // expected rows can spell out.
            database.execute("INSERT INTO shelf_items (id, file_ref_id, sort_order, added_at, source_session_id, "
                             "group_token, group_name) VALUES "
                             "('i1', 'r1', 0, '2024-05-01 10:00:00.000', 'S', 't', 'Trip'), "
                             "('i2', 'r2', 1, '2024-05-01 10:00:00.000', 'A', 't', 'Trip'), "
                             "('i3', 'r3', 2, '2024-05-01 10:00:00.000', NULL, NULL, NULL)");
        });
    }
    QProcess process;
    process.start(test::kitctlPath(), {"shelf", "rows", "--db", path});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Must hold before the parse below, which throws on output that is not JSON.
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const json rows = json::parse(process.readAllStandardOutput().toStdString());
    // One header and three items; i3 has no group and so gets no header.
    ASSERT_EQ(rows.size(), 4u) << rows.dump(2);
    EXPECT_EQ(rows.at(0).at("kind"), "groupHeader");
    // Made of the group token and the id of the first item in the run.
    EXPECT_EQ(rows.at(0).at("id"), "group:t:i1");
    EXPECT_EQ(rows.at(0).at("memberIDs"), json({"i1", "i2"}));
    EXPECT_EQ(rows.at(1).at("putBack").at("state"), "enabled");
    EXPECT_TRUE(rows.at(1).at("grouped").get<bool>());
    // i2 belongs to the same group as i1, yet its own archived source decides its state.
    EXPECT_EQ(rows.at(2).at("putBack").at("state"), "disabledArchived");
    EXPECT_EQ(rows.at(3).at("id"), "i3");
    EXPECT_EQ(rows.at(3).at("path"), "/f/r3");
    EXPECT_FALSE(rows.at(3).at("grouped").get<bool>());
    // The whole object is compared, so a hidden entry carries no field besides its state.
    EXPECT_EQ(rows.at(3).at("putBack"), json({{"state", "hidden"}}));

    QProcess missing;
    // A path without a file must fail; it may not pass for an empty shelf.
    missing.start(test::kitctlPath(), {"shelf", "rows", "--db", dir.filePath(QStringLiteral("none.sqlite"))});
    ASSERT_TRUE(missing.waitForFinished(60000));
    EXPECT_NE(missing.exitCode(), 0);
}

} // namespace
} // namespace zelvo
