#include "kit/fileops/trash_locations.h"
#include "kit/fileops/trash_membership.h"
#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zelvo {
namespace {

using test::TemporaryHome;

class TrashMembershipTest : public ::testing::Test
{
protected:
    QString at(const QString &relative) const { return m_home.dir().filePath(relative); }
    void link(const QString &target, const QString &relative) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at(relative)).constData()), 0);
    }
    /// The home Trash with a trashed file and a folder in it, and a work folder with a file and a sub-folder; the
    /// Trash's path.
    QString makeTrashAndWork() const
    {
        const QString trash = m_home.dataHome() + QStringLiteral("/Trash");
        QDir().mkpath(trash + QStringLiteral("/files/folder"));
        QDir().mkpath(at(QStringLiteral("work/sub")));
        m_home.dir().writeFile(QStringLiteral(".local/share/Trash/files/gone.txt"), "x");
        m_home.dir().writeFile(QStringLiteral("work/a.txt"), "a");
        return trash;
    }

    TemporaryHome m_home;
};

TEST_F(TrashMembershipTest, AnswersAsTheOneByOneQuestionDoesForEveryKindOfItem)
{
    const QString trash = makeTrashAndWork();
    link(trash + QStringLiteral("/files"), QStringLiteral("work/into-trash"));
    link(trash + QStringLiteral("/files/gone.txt"), QStringLiteral("work/link-to-trashed.txt"));

    struct Case
    {
        QString path;
        bool inTrash;
    };
    const Case cases[] = {
        {trash + QStringLiteral("/files/gone.txt"), true},
        {trash + QStringLiteral("/files/not-there.txt"), true},
        {trash + QStringLiteral("/files/folder"), true},
        {trash, true},
        {at(QStringLiteral("work/a.txt")), false},
        {at(QStringLiteral("work/missing.txt")), false},
        {at(QStringLiteral("work/sub")), false},
        // Through a linked folder into the Trash; a link that lies outside and points in is not itself in it.
        {at(QStringLiteral("work/into-trash/gone.txt")), true},
        {at(QStringLiteral("work/link-to-trashed.txt")), false},
        {at(QStringLiteral("no-such-folder/x.txt")), false},
    };
    TrashMembership membership;
    for (int round = 0; round < 2; ++round) { // the second round answers from what the first learnt
        for (const Case &c : cases) {
            SCOPED_TRACE(c.path.toStdString());
            EXPECT_EQ(TrashLocations::contains(c.path), c.inTrash);
            EXPECT_EQ(membership.contains(c.path), c.inTrash);
        }
    }
}

TEST_F(TrashMembershipTest, PathsSpelledWithDotsAndDoubledSlashesAnswerAsTheirPlainForm)
{
    // Paths sharing a folder text share what was learnt of it: a folder spelled with "." or ".." or doubled
    // slashes must still be judged as its plain form, and a last component that is not a plain name on its own.
    const QString trash = makeTrashAndWork();

    const QString cases[] = {
        trash + QStringLiteral("/files/./gone.txt"),
        trash + QStringLiteral("//files//gone.txt"),
        trash + QStringLiteral("/files/folder/../gone.txt"),
        at(QStringLiteral("work/../.local/share/Trash/files/gone.txt")),
        at(QStringLiteral("work/sub/../a.txt")),
        at(QStringLiteral("work/./a.txt")),
        trash + QStringLiteral("/files/folder/.."),
        trash + QStringLiteral("/files/folder/."),
        trash + QStringLiteral("/files/folder/"),
        at(QStringLiteral("work/sub/..")),
        at(QStringLiteral("work/sub/")),
    };
    TrashMembership membership;
    for (int round = 0; round < 2; ++round) {
        for (const QString &path : cases) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(membership.contains(path), TrashLocations::contains(path));
        }
    }
    EXPECT_TRUE(membership.contains(trash + QStringLiteral("/files/./gone.txt")));
    EXPECT_FALSE(membership.contains(at(QStringLiteral("work/sub/../a.txt"))));
}

TEST_F(TrashMembershipTest, PathsInARowAnswerAsEachDoesOnItsOwnWhetherTheyShareAFolderOrNot)
{
    // A plan asks for many items of one folder in a row, then of another; the folder asked last must never answer
    // for another one, nor a name in it that is itself a Trash folder answer as its siblings do.
    const QString share = m_home.dataHome();
    const QString trash = makeTrashAndWork();
    m_home.dir().writeFile(QStringLiteral("work/b.txt"), "b");
    m_home.dir().writeFile(QStringLiteral(".local/share/Trashy.txt"), "t");
    link(trash + QStringLiteral("/files"), QStringLiteral("work/into-trash"));

    const QString paths[] = {
        at(QStringLiteral("work/a.txt")),
        at(QStringLiteral("work/b.txt")),
        trash + QStringLiteral("/files/gone.txt"),
        trash + QStringLiteral("/files/missing.txt"),
        at(QStringLiteral("work/a.txt")),
        trash,                                   // the Trash itself, named in its folder
        share + QStringLiteral("/Trashy.txt"), // a sibling whose name only begins as the Trash's does
        share,                                 // the folder that holds the Trash
        at(QStringLiteral("work/into-trash/gone.txt")),
        at(QStringLiteral("work/sub/../a.txt")),
        at(QStringLiteral("work/b.txt")),
        trash + QStringLiteral("/files/folder"),
        trash + QStringLiteral("/files/gone.txt"),
    };
    const std::shared_ptr<FileSystem> files = FileSystem::posix();
    for (const bool withIdentity : {false, true}) {
        TrashMembership membership;
        for (int round = 0; round < 2; ++round) {
            for (const QString &path : paths) {
                SCOPED_TRACE(path.toStdString() + (withIdentity ? " (with its lstat)" : ""));
                std::optional<FileIdentity> identity;
                if (FileIdentity found; files->stat(path, &found) == 0)
                    identity = found;
                const bool answer = withIdentity ? membership.contains(path, identity) : membership.contains(path);
                EXPECT_EQ(answer, TrashLocations::contains(path));
            }
        }
    }
}

TEST_F(TrashMembershipTest, ForgetsWhatItLearntWhenTold)
{
    // The home Trash is a link; pointing it elsewhere changes the answer only once the membership forgets.
    QDir().mkpath(at(QStringLiteral("first/files")));
    QDir().mkpath(at(QStringLiteral("second/files")));
    QDir().mkpath(m_home.dataHome());
    link(at(QStringLiteral("first")), QStringLiteral(".local/share/Trash"));
    const QString file = at(QStringLiteral("second/files/x.txt"));

    TrashMembership membership;
    EXPECT_FALSE(membership.contains(file));
    ASSERT_EQ(::unlink(QFile::encodeName(at(QStringLiteral(".local/share/Trash"))).constData()), 0);
    link(at(QStringLiteral("second")), QStringLiteral(".local/share/Trash"));
    EXPECT_FALSE(membership.contains(file));
    membership.forget();
    EXPECT_TRUE(membership.contains(file));
}

} // namespace
} // namespace zelvo
