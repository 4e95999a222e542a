#include "kit/plan/pending_semantics.h"

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

struct PendingCase
{
    const char *name;
    GroupRecord::Action action;
    std::optional<QString> destination;
    QString currentPath;
    FileRefRecord::Status status;
    bool refKnown;
    bool pending;
};

class PendingSemanticsCases : public ::testing::TestWithParam<PendingCase>
{
};

TEST_P(PendingSemanticsCases, DecidesWhetherTheCardWaitsForAMove)
{
    const PendingCase &param = GetParam();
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

    CardRecord loose;
    loose.id = "L";
    loose.fileRefId = "R";

    QHash<QString, FileRefRecord> refs;
    if (param.refKnown)
        refs.insert(ref.id, ref);

    const QSet<QString> pending = PendingSemantics::pendingCardIds({card, loose}, {group}, refs);
    EXPECT_EQ(pending, param.pending ? QSet<QString>{"C"} : QSet<QString>{});
}

using Action = GroupRecord::Action;
using Status = FileRefRecord::Status;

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

} // namespace
} // namespace zelvo
