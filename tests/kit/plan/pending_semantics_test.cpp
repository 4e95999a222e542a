/*
 * Checks which cards count as still waiting for a move, and how a destination path is followed
 * through symbolic links. A parameterized table feeds one card, its group and its file reference
 * into PendingSemantics::pendingCardIds and compares the whole returned set. A second test repeats
 * the question on a real disk with a link in the destination. The last one drives
 * ResolvedDestination with a scripted lookup in place of the disk, so the climb to an existing
 * ancestor can be followed step by step.
 */
#include "kit/plan/pending_semantics.h"

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

struct PendingCase
{
    // Becomes the suffix of the generated test's name, so it has to be unique in the table and
    // made of characters googletest accepts there.
    const char *name;
    GroupRecord::Action action;
    // Unset and empty are separate rows. "$HOME" is replaced by the test body, whereas a leading
    // "~" is handed on untouched for the code under test to expand.
    std::optional<QString> destination;
    QString currentPath;
    FileRefRecord::Status status;
    // When false the reference is left out of the lookup table, so the card's fileRefId leads to
    // nothing.
    bool refKnown;
    bool pending;
};

class PendingSemanticsCases : public ::testing::TestWithParam<PendingCase>
{
};

TEST_P(PendingSemanticsCases, DecidesWhetherTheCardWaitsForAMove)
{
    const PendingCase &param = GetParam();
    // Has to be alive while pendingCardIds runs: the tilde row expects "~/dest" to name the same
    // folder as home.home() + "/dest".
    test::TemporaryHome home;

    GroupRecord group;
    group.id = "G";
    group.action = param.action;
    // Destinations may be stored with a tilde; the rule compares their standardized form.
    group.suggestedDest = param.destination
        ? std::optional<QString>(QString(*param.destination).replace("$HOME", home.home()))
        : std::nullopt;

    FileRefRecord ref;
    ref.id = "R";
    ref.currentPath = QString(param.currentPath).replace("$HOME", home.home());
    ref.status = param.status;

    CardRecord card;
    card.id = "C";
    card.fileRefId = "R";
    card.groupId = "G";

    // Shares the file with "C" but has no group. No expected set contains "L", so each row also
    // proves that a card without a group is not pending.
    CardRecord loose;
    loose.id = "L";
    loose.fileRefId = "R";

    QHash<QString, FileRefRecord> refs;
    if (param.refKnown)
        refs.insert(ref.id, ref);

    const QSet<QString> pending = PendingSemantics::pendingCardIds(QList<CardRecord>{card, loose}, QList<GroupRecord>{group}, refs);
    EXPECT_EQ(pending, param.pending ? QSet<QString>{"C"} : QSet<QString>{});
}

using Action = GroupRecord::Action;
using Status = FileRefRecord::Status;

// The file's direct parent is what counts, not a path prefix: "/x/../dest" becomes "/dest", the
// parent of "/dest/a.txt", so nothing is pending, while "/dest/sub/a.txt" lies in "/dest/sub" and
// still has to move up. A pending card needs a Move group, a non-empty destination, a known
// reference and a file that is Ok or Relocated; the other rows break one of these at a time.
INSTANTIATE_TEST_SUITE_P(
    Cases, PendingSemanticsCases,
    ::testing::Values(
        PendingCase{"ElsewhereIsPending", Action::Move, "/dest", "/src/a.txt", Status::Ok, true, true},
        PendingCase{"RelocatedIsPending", Action::Move, "/dest", "/src/a.txt", Status::Relocated, true, true},
        PendingCase{"AlreadyThere", Action::Move, "/dest", "/dest/a.txt", Status::Ok, true, false},
        PendingCase{"AlreadyThereTrailingSlash", Action::Move, "/dest/", "/dest/a.txt", Status::Ok, true, false},
        PendingCase{"AlreadyThereDotDot", Action::Move, "/x/../dest", "/dest/a.txt", Status::Ok, true, false},
        PendingCase{"AlreadyThereTilde", Action::Move, "~/dest", "$HOME/dest/a.txt", Status::Ok, true, false},
        PendingCase{"InASubfolderOfTheDestination", Action::Move, "/dest", "/dest/sub/a.txt", Status::Ok, true, true},
        PendingCase{"MissingFile", Action::Move, "/dest", "/src/a.txt", Status::Missing, true, false},
        PendingCase{"TrashedFile", Action::Move, "/dest", "/src/a.txt", Status::Trashed, true, false},
        PendingCase{"ExcludedFile", Action::Move, "/dest", "/src/a.txt", Status::Excluded, true, false},
        PendingCase{"UnknownReference", Action::Move, "/dest", "/src/a.txt", Status::Ok, false, false},
        PendingCase{"NoDestination", Action::Move, std::nullopt, "/src/a.txt", Status::Ok, true, false},
        PendingCase{"EmptyDestination", Action::Move, "", "/src/a.txt", Status::Ok, true, false},
        PendingCase{"KeepGroup", Action::Keep, "/dest", "/src/a.txt", Status::Ok, true, false},
        PendingCase{"CleanupGroup", Action::CleanupSuggest, "/dest", "/src/a.txt", Status::Ok, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PendingSemantics, DestinationThroughASymbolicLinkIsTheFolderItLeadsTo)
{
    test::TempDir temp;
    const QString file = temp.writeFile("real/dest/a.txt", "a");
    // "to-real" and "real" are now two spellings of one folder. The file is recorded under "real",
    // the destinations below are written through "to-real".
    ASSERT_TRUE(QFile::link(temp.filePath("real"), temp.filePath("to-real")));

    FileRefRecord ref;
    ref.id = "R";
    ref.currentPath = file;
    ref.status = FileRefRecord::Status::Ok;
    CardRecord card;
    card.id = "C";
    card.fileRefId = "R";
    card.groupId = "G";
    const QHash<QString, FileRefRecord> refs{{ref.id, ref}};
    GroupRecord group;
    group.id = "G";
    group.action = GroupRecord::Action::Move;

    // The first two lead to "real/dest", where the file already lies. "other" and "dest/new" do
    // not exist on the disk, yet must still resolve through their existing part and come out as
    // different folders.
    const struct
    {
        QString destination;
        bool pending;
    } cases[] = {
        {temp.filePath("to-real/dest"), false},
        {temp.filePath("to-real/dest/"), false},
        {temp.filePath("to-real/other"), true},
        {temp.filePath("to-real/dest/new"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        group.suggestedDest = c.destination;
        EXPECT_EQ(PendingSemantics::pendingCardIds(QList<CardRecord>{card}, QList<GroupRecord>{group}, refs).contains("C"), c.pending);
    }
    // Without a resolver the paths are compared as written.
    group.suggestedDest = temp.filePath("to-real/dest");
    // The explicit {} replaces the default resolver with none, so "to-real/dest" and "real/dest"
    // differ as text and the card is reported as pending.
    EXPECT_TRUE(PendingSemantics::pendingCardIds(QList<CardRecord>{card}, QList<GroupRecord>{group}, refs, {}).contains("C"));
}

TEST(ResolvedDestination, ResolvesTheNearestExistingAncestor)
{
    // A disk of two folders, "/data" and its link "/link" → "/data".
    const ResolvedDestination::RealPath realPath = [](const QString &path) -> std::optional<QString> {
        if (path == "/")
            return QString("/");
        if (path == "/data" || path == "/link")
            return QString("/data");
        if (path == "/data/in" || path == "/link/in")
            return QString("/data/in");
        // No value means the path does not exist, which sends resolve() up to the parent.
        return std::nullopt;
    };
    // "/link/in/new/deeper" and "/link/in/new" are unknown, "/link/in" gives "/data/in", and the
    // two dropped names are put back: "/data/in/new/deeper". "/nowhere/x" climbs to "/" and so
    // comes back unchanged, as does a relative path.
    const struct
    {
        const char *path;
        const char *resolved;
    } cases[] = {
        {"/link", "/data"},
        {"/link/in", "/data/in"},
        {"/link/in/new/deeper", "/data/in/new/deeper"},
        {"/link/new", "/data/new"},
        {"/nowhere/x", "/nowhere/x"},
        {"/", "/"},
        {"relative/path", "relative/path"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolvedDestination::resolve(c.path, realPath), QString(c.resolved)) << c.path;
    // Resolves the folder and puts the file's own name back, so the file need not be known to the
    // lookup.
    EXPECT_EQ(ResolvedDestination::resolveParent("/link/in/file.txt", realPath), "/data/in/file.txt");
    EXPECT_EQ(ResolvedDestination::resolveParent("/link/file.txt", realPath), "/data/file.txt");
    EXPECT_EQ(ResolvedDestination::resolveParent("/file.txt", realPath), "/file.txt");
    EXPECT_EQ(ResolvedDestination::resolve("/link/in", {}), "/link/in");
}

} // namespace
} // namespace zelvo
