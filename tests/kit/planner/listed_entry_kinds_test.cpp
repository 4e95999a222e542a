#include "kit/planner/listed_entry_kinds.h"
#include "kit/planner/plan_builder.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include "kit/database/file_stat.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using EntryKind = ListedEntryKinds::Kind;

/// `count` regular files "f0.txt"… in `folder` of `temp`; their paths.
QStringList listedRegularFiles(const test::TempDir &temp, const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(temp.writeFile(folder + QStringLiteral("/f%1.txt").arg(i), "x"));
    return paths;
}

/// A mount table naming `points` as mount points (the other fields as the kernel writes them).
QString listedMountTable(const test::TempDir &temp, const QStringList &points)
{
    QByteArray text;
    int id = 20;
    for (const QString &point : points)
        text += QByteArray::number(id++) + " 1 8:1 / " + point.toUtf8() + " rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    return temp.writeFile(QStringLiteral("mountinfo"), text);
}

TEST(ListedEntryKinds, aFolderAskedOftenIsListedOnceAndTellsEachEntrysKind)
{
    test::TempDir temp;
    const QStringList files = listedRegularFiles(temp, QStringLiteral("src"), ListedEntryKinds::askedBeforeListing + 4);
    temp.makeDir(QStringLiteral("src/sub"));
    ASSERT_TRUE(QFile::link(files.first(), temp.filePath(QStringLiteral("src/link.txt"))));
    const qint64 device = FileStat::at(temp.filePath(QStringLiteral("src"))).deviceID;
    ListedEntryKinds kinds(listedMountTable(temp, {QStringLiteral("/"), QStringLiteral("/proc")}));

    // The first asks go to the disk, file by file.
    for (int i = 0; i < ListedEntryKinds::askedBeforeListing; ++i)
        EXPECT_EQ(kinds.entryOf(files.at(i)).kind, EntryKind::Unknown) << i;
    const ListedEntryKinds::Answer regular = kinds.entryOf(files.last());
    EXPECT_EQ(regular.kind, EntryKind::RegularOnFolderVolume);
    EXPECT_EQ(regular.deviceID, device);
    EXPECT_EQ(kinds.entryOf(temp.filePath(QStringLiteral("src/sub"))).kind, EntryKind::Unknown);
    EXPECT_EQ(kinds.entryOf(temp.filePath(QStringLiteral("src/link.txt"))).kind, EntryKind::Unknown);
    EXPECT_EQ(kinds.entryOf(temp.filePath(QStringLiteral("src/missing.txt"))).kind, EntryKind::Absent);
    // Letter case is the file system's: another case is another (absent) name here.
    EXPECT_EQ(kinds.entryOf(temp.filePath(QStringLiteral("src/F0.TXT"))).kind, EntryKind::Absent);

    // A file made after the listing is not known to it: the answer is as of the listing.
    temp.writeFile(QStringLiteral("src/later.txt"), "x");
    EXPECT_EQ(kinds.entryOf(temp.filePath(QStringLiteral("src/later.txt"))).kind, EntryKind::Absent);
}

TEST(ListedEntryKinds, answersNothingWhereTheListingCannotTellTheVolumeOrTheFolder)
{
    test::TempDir temp;
    const int count = ListedEntryKinds::askedBeforeListing + 1;
    const QStringList plain = listedRegularFiles(temp, QStringLiteral("plain"), count);
    const QStringList mounted = listedRegularFiles(temp, QStringLiteral("mounted"), count);
    const QStringList spaced = listedRegularFiles(temp, QStringLiteral("with space"), count);
    const QString real = QDir(temp.path()).canonicalPath();
    // A mount point inside a folder (a bind-mounted file, say), one written with the table's escapes.
    const QString table = listedMountTable(temp, {real + QStringLiteral("/mounted/f3.txt"),
                                            real + QStringLiteral("/with\\040space/mnt")});

    struct Case
    {
        const char *name;
        QString mountInfo;
        QStringList files;
        EntryKind last;
    };
    const std::vector<Case> cases = {
        {"a folder without mount points", table, plain, EntryKind::RegularOnFolderVolume},
        {"a folder holding a mount point", table, mounted, EntryKind::Unknown},
        {"an escaped mount point's folder", table, spaced, EntryKind::Unknown},
        {"an unreadable mount table", temp.filePath(QStringLiteral("no-such-table")), plain, EntryKind::Unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListedEntryKinds kinds(c.mountInfo);
        EntryKind kind = EntryKind::Unknown;
        for (const QString &file : c.files)
            kind = kinds.entryOf(file).kind;
        EXPECT_EQ(kind, c.last);
    }

    // A folder written with ".." or "//" is asked file by file, as are relative and unnamed paths.
    ListedEntryKinds kinds(table);
    const QString roundabout = temp.filePath(QStringLiteral("plain/../plain//"));
    EntryKind kind = EntryKind::Unknown;
    for (int i = 0; i < count; ++i)
        kind = kinds.entryOf(roundabout + QStringLiteral("f%1.txt").arg(i)).kind;
    EXPECT_EQ(kind, EntryKind::Unknown);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(kinds.entryOf(QStringLiteral("relative/f.txt")).kind, EntryKind::Unknown);
        EXPECT_EQ(kinds.entryOf(plain.first() + QStringLiteral("/..")).kind, EntryKind::Unknown);
    }
}

TEST(ListedEntryKinds, readsTheMountPointsOfAMountTable)
{
    test::TempDir temp;
    EXPECT_EQ(ListedEntryKinds::readMountPoints(listedMountTable(temp, {"/", "/a\\040b", "/tab\\011x", "/back\\134slash"})),
              (QSet<QByteArray>{"/", "/a b", "/tab\tx", "/back\\slash"}));
    EXPECT_EQ(ListedEntryKinds::readMountPoints(temp.filePath(QStringLiteral("missing"))), std::nullopt);
    // This process's own table names the root.
    const std::optional<QSet<QByteArray>> own = ListedEntryKinds::readMountPoints(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->contains("/"));
}

// Planning many files of one folder judges their place in the Trash from the folder's listing: the answers are the
// ones asked file by file, links into the Trash and files inside it included.
TEST(ListedEntryKinds, theLiveTrashCheckOfOneBuildAnswersAsTheFileByFileCheck)
{
    test::TemporaryHome home;
    test::TempDir temp;
    const int count = ListedEntryKinds::askedBeforeListing + 8;
    const QStringList outside = listedRegularFiles(temp, QStringLiteral("src"), count);
    const QString trashFiles = home.dataHome() + QStringLiteral("/Trash/files");
    ASSERT_TRUE(QDir().mkpath(trashFiles));
    QStringList inTrash;
    for (int i = 0; i < count; ++i) {
        const QString path = trashFiles + QStringLiteral("/t%1.txt").arg(i);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        inTrash.append(path);
    }
    // A link beside ordinary files that leads into the Trash, and a folder link.
    const QString linkIntoTrash = temp.filePath(QStringLiteral("src/zz-link.txt"));
    ASSERT_TRUE(QFile::link(inTrash.first(), linkIntoTrash));
    const QString trashLink = temp.filePath(QStringLiteral("src/zz-trash"));
    ASSERT_TRUE(QFile::link(trashFiles, trashLink));

    const PlanBuilder::FSProbe probe = PlanBuilder::FSProbe::live();
    const std::function<bool(const QString &)> oneBuild = probe.isInTrashForOneBuild();
    QStringList asked = outside + inTrash;
    asked += {linkIntoTrash, trashLink + QStringLiteral("/t1.txt"), temp.filePath(QStringLiteral("src/absent.txt")),
              trashFiles + QStringLiteral("/absent.txt")};
    for (const QString &path : std::as_const(asked)) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(oneBuild(path), probe.isInTrash(path));
    }
    EXPECT_FALSE(oneBuild(outside.last()));
    EXPECT_TRUE(oneBuild(inTrash.last()));
    EXPECT_TRUE(oneBuild(trashFiles + QStringLiteral("/absent.txt")));
}

} // namespace
} // namespace zelvo
