// `kitctl outline` and `kitctl members` on a snapshot file: the tree with statuses and the fingerprint, the member
// rows, and the refusals.

#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Writes a small snapshot of groups, cards and refs to a file, runs the outline and members
// subcommands on it, and checks the JSON they print. The fixture builds the snapshot before each
// test and the helper turns one run into an exit code, parsed output and error text. The expected
// values all follow from how the snapshot nests, so a change to it affects several assertions at
// once.
struct OutlineRun
{
    int status = -1;
    json out;
    QString error;
};

OutlineRun runOutlineKitctl(const QStringList &args)
{
    QProcess process;
    process.start(test::kitctlPath(), args);
    EXPECT_TRUE(process.waitForFinished(60000)) << args.join(u' ').toStdString();
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            QString::fromUtf8(process.readAllStandardError())};
}

class OutlineCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Card c1 sits in g2 inside g1, and c2 has no group. The group "loop" is its own parent,
        // with c3 in it, so it can never be reached from a top-level group.
        const json snapshot = {
            {"groups",
             {{{"id", "g1"}, {"name", "Outer"}},
              {{"id", "g2"}, {"name", "Inner"}, {"parentId", "g1"}},
              {{"id", "loop"}, {"name", "Loop"}, {"parentId", "loop"}}}},
            {"cards",
             {{{"id", "c1"}, {"fileRefId", "r1"}, {"groupId", "g2"}},
              {{"id", "c2"}, {"fileRefId", "r2"}},
              {{"id", "c3"}, {"fileRefId", "r2"}, {"groupId", "loop"}}}},
            {"refs",
             {{{"id", "r1"}, {"currentPath", "/a/photo.jpg"}, {"fileType", "image"}, {"status", "missing"}},
              {{"id", "r2"}, {"currentPath", "/a/b.txt"}, {"fileType", "doc"}}}}};
        m_snapshot = m_dir.writeFile(QStringLiteral("snapshot.json"), QByteArray::fromStdString(snapshot.dump()));
    }

    test::TempDir m_dir;
    QString m_snapshot;
};

TEST_F(OutlineCommandTest, PrintsTheTreeStatusesAndFingerprint)
{
    // Both c1 and c2 are given as pending, but the file of c1 is also marked missing, so the two
    // cards must end up with different statuses.
    const OutlineRun run = runOutlineKitctl({"outline", "--snapshot", m_snapshot, "--pending", "c2,c1", "--select",
                                             "c1", "--select-group", "g2"});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    const json &outer = run.out.at("groups").at(0);
    EXPECT_EQ(run.out.at("groups").size(), 1u) << "the cycle is left out";
    // The outer group has no card of its own. The 1 is c1 from the inner group, so the count
    // includes nested groups.
    EXPECT_EQ(outer.at("cardCount"), 1);
    const json &leaf = outer.at("groups").at(0).at("cards").at(0);
    EXPECT_EQ(leaf.at("status"), "fileMissing") << "a missing file wins over a pending move";
    EXPECT_EQ(leaf.at("type"), "image");
    EXPECT_EQ(run.out.at("looseCards").at(0).at("status"), "pendingMove");
    // Each selected item is written with its chain of parents: card c1 in g2 in g1, then group g2
    // in g1.
    EXPECT_EQ(run.out.at("fingerprint"), json({"c1>g2>g1", "g2>g1"}));
}

TEST_F(OutlineCommandTest, PrintsMemberRowsWithTheirIds)
{
    const OutlineRun run = runOutlineKitctl({"members", "--snapshot", m_snapshot, "--group", "g1"});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    // There are two rows but the count is 1: the subgroup has a row of its own, and only the card
    // counts as a member. Group ids carry the prefix "g:", card ids do not.
    EXPECT_EQ(run.out.at("memberCount"), 1);
    ASSERT_EQ(run.out.at("rows").size(), 2u);
    EXPECT_EQ(run.out.at("rows").at(0).at("id"), "g:g2");
    EXPECT_EQ(run.out.at("rows").at(1).at("id"), "c1");
}

TEST_F(OutlineCommandTest, RefusesMissingOptionsAndBadFiles)
{
    // This file can be read but not parsed, which keeps "invalidJson" apart from the
    // "unreadableFile" of a path that does not exist.
    const QString bad = m_dir.writeFile(QStringLiteral("bad.json"), "{not json");
    const struct
    {
        QStringList args;
        const char *kind;
    } cases[] = {
        {{"members", "--snapshot", m_snapshot}, "usage"},
        {{"outline"}, "usage"},
        {{"outline", "--snapshot", bad}, "invalidJson"},
        {{"outline", "--snapshot", m_dir.filePath("absent.json")}, "unreadableFile"},
    };
    for (const auto &row : cases) {
        const OutlineRun run = runOutlineKitctl(row.args);
        EXPECT_NE(run.status, 0) << row.args.join(u' ').toStdString();
        // Looks for the kind in the raw error text, so the check does not depend on the layout of
        // the report.
        EXPECT_TRUE(run.error.contains(QString::fromLatin1(row.kind))) << run.error.toStdString();
    }
}

} // namespace
} // namespace zelvo
