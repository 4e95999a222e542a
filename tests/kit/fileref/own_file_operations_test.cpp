/*
 * Checks the record that tells file events caused by the application's own operations from those
 * caused by anything else. Each test first records operations under a path, then asks isOwnEvent
 * about a path and a set of change flags. The answer depends on the live records of that path
 * taken together, on their age by the clock passed in, and on the folder's physical location. A
 * manual clock moves only when a test advances it, so expiry needs no waiting.
 */
#include "kit/fileref/own_file_operations.h"

#include "kit/base/clock.h"
#include "kit/fileref/fs_events_watcher.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Flag = FSEventsWatcher::Flag;
using Kind = OwnFileOperations::Kind;
using namespace std::chrono_literals;

TEST(OwnFileOperations, AnEventIsOwnWhenTheRecordedOperationExplainsEveryChange)
{
    const QString path = QStringLiteral("/data/a.txt");
    // One unexplained change is enough to make an event foreign: a MoveSource record accounts for
    // renamed, but renamed with modified means that something else also wrote to the file. isFile
    // and isDir only describe the item, so they need no explanation.
    const struct
    {
        Kind kind;
        quint32 flags;
        bool own;
    } cases[] = {
        {Kind::MoveSource, Flag::renamed | Flag::isFile, true},
        {Kind::MoveSource, Flag::removed, true},
        {Kind::MoveSource, Flag::renamed | Flag::modified, false},
        {Kind::MoveTarget, Flag::renamed | Flag::isFile, true},
        {Kind::MoveTarget, Flag::created | Flag::modified | Flag::isFile, true},
        {Kind::MoveTarget, Flag::removed, false},
        {Kind::Create, Flag::created | Flag::modified | Flag::inodeMeta | Flag::isFile, true},
        {Kind::Create, Flag::renamed, false},
        {Kind::Write, Flag::modified | Flag::isFile, true},
        {Kind::Write, Flag::removed, false},
        {Kind::Remove, Flag::removed | Flag::isFile, true},
        {Kind::Remove, Flag::created, false},
        {Kind::Attributes, Flag::inodeMeta, true},
        {Kind::Attributes, Flag::modified, false},
        // Lost events are never explained by one operation.
        {Kind::Create, Flag::mustScanSubDirs | Flag::kernelDropped | Flag::isDir, false},
        // A scan request for a folder we made ourselves is ours.
        {Kind::MoveTarget, Flag::mustScanSubDirs | Flag::isDir, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << describeFlags(c.flags).toStdString());
        // A new record for each row keeps an earlier row's operation on the same path from helping
        // to explain this one.
        OwnFileOperations record(std::make_shared<ManualClock>());
        record.record(c.kind, path);
        EXPECT_EQ(record.isOwnEvent(path, c.flags), c.own);
        EXPECT_FALSE(record.isOwnEvent(QStringLiteral("/data/other.txt"), c.flags));
    }
}

TEST(OwnFileOperations, RecordsOfOnePathAddUpAndExpire)
{
    auto clock = std::make_shared<ManualClock>();
    OwnFileOperations record(clock, 1000ms);
    const QString path = QStringLiteral("/data/b.txt");
    record.record(Kind::Create, path);
    clock->advance(600ms);
    record.record(Kind::Remove, path);
    // No single record explains both flags. The create, now 600 ms old, covers created and the
    // fresh removal covers removed.
    EXPECT_TRUE(record.isOwnEvent(path, Flag::created | Flag::removed));

    // This is 1000 ms after the create, so a record whose age equals its lifetime no longer
    // counts.
    clock->advance(400ms); // the create has expired, the removal has not
    EXPECT_FALSE(record.isOwnEvent(path, Flag::created | Flag::removed));
    EXPECT_TRUE(record.isOwnEvent(path, Flag::removed));

    clock->advance(600ms);
    EXPECT_FALSE(record.isOwnEvent(path, Flag::removed));

    // The clock stands still from here on, so expiry cannot be what removes this record; clear()
    // has to.
    record.record(Kind::Write, path);
    record.clear();
    EXPECT_FALSE(record.isOwnEvent(path, Flag::modified));
}

TEST(OwnFileOperations, AnUnreadRecordKeepsNothingAndLeavesTheSharedOneAlone)
{
    const std::shared_ptr<OwnFileOperations> unread = OwnFileOperations::unread();
    ASSERT_NE(unread, OwnFileOperations::shared());
    unread->record(Kind::Create, QStringLiteral("/data/made.txt"));
    unread->recordMove(QStringLiteral("/data/a.txt"), QStringLiteral("/data/b.txt"));
    EXPECT_FALSE(unread->isOwnEvent(QStringLiteral("/data/made.txt"), Flag::created | Flag::isFile));
    EXPECT_FALSE(unread->isOwnEvent(QStringLiteral("/data/a.txt"), Flag::renamed | Flag::isFile));
    EXPECT_FALSE(unread->isOwnEvent(QStringLiteral("/data/b.txt"), Flag::renamed | Flag::isFile));
    // A second one is a record of its own, and the shared record still keeps what it is told.
    EXPECT_NE(OwnFileOperations::unread(), unread);
    // The shared record outlives this test, hence a path no other test here uses and the clear()
    // at the end.
    OwnFileOperations::shared()->record(Kind::Create, QStringLiteral("/data/unread-test-shared.txt"));
    EXPECT_TRUE(OwnFileOperations::shared()->isOwnEvent(QStringLiteral("/data/unread-test-shared.txt"),
                                                        Flag::created | Flag::isFile));
    OwnFileOperations::shared()->clear();
}

TEST(OwnFileOperations, MatchesThePhysicalPathOfAFolderReachedThroughALink)
{
    test::TempDir dir;
    const QString real = dir.makeDir("real");
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(real, link));

    OwnFileOperations record(std::make_shared<ManualClock>());
    // The source no longer exists after the move and the target does not exist yet: neither is resolved itself.
    record.recordMove(link + "/gone.txt", link + "/arrived.txt");
    // The move was recorded through the link, yet the event names the physical path. Resolving the
    // parent folder and keeping the file name makes both agree.
    EXPECT_TRUE(record.isOwnEvent(real + "/gone.txt", Flag::renamed));
    EXPECT_TRUE(record.isOwnEvent(real + "/arrived.txt", Flag::renamed));

    record.record(Kind::Write, real + "/direct.txt");
    // The same match the other way round: recorded under the physical folder, asked through the
    // link.
    EXPECT_TRUE(record.isOwnEvent(link + "/direct.txt", Flag::modified));
    EXPECT_FALSE(record.isOwnEvent(link + "/other.txt", Flag::modified));
}

} // namespace
} // namespace zelvo
