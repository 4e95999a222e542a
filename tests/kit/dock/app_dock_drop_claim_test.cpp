/*
 * Checks how a drop on the dock is judged, step by step. Each item first gets a kind, the kinds
 * together with the item count give a payload, and the payload alone decides both the route and
 * whether a copy is proposed. A separate classifier is checked for telling an all-application drag
 * from the file extensions of its URLs.
 */
#include "kit/dock/app_dock_drop_claim.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using DockKind = AppDockDropClaim::ItemKind;
using DockPayload = AppDockDropClaim::Payload;
using DockRoute = AppDockDropClaim::Route;

TEST(AppDockDropClaimTest, ItemKinds)
{
    // Stands for a fact about the item that could not be read, which is different from a plain
    // false.
    const std::optional<bool> none;
    // An installed entry is an application whatever its file says, and its extension in any case.
    EXPECT_EQ(AppDockDropClaim::itemKind("DESKTOP", none, none, true), DockKind::Application);
    // Any other desktop entry is a file like another: nothing it says to run can be pinned.
    EXPECT_EQ(AppDockDropClaim::itemKind("desktop", false, false, false), DockKind::LooseFile);
    // With facts missing the kind stays open, and the item is not guessed to be a loose file.
    EXPECT_EQ(AppDockDropClaim::itemKind("desktop", none, none, false), std::nullopt);
    EXPECT_EQ(AppDockDropClaim::itemKind("", none, false, false), std::nullopt);
    EXPECT_EQ(AppDockDropClaim::itemKind("", true, none, false), std::nullopt);
    EXPECT_EQ(AppDockDropClaim::itemKind("", true, false, false), DockKind::Folder);
    EXPECT_EQ(AppDockDropClaim::itemKind("bundle", true, true, false), DockKind::LooseFile);
    EXPECT_EQ(AppDockDropClaim::itemKind("txt", false, false, false), DockKind::LooseFile);
}

struct DockPayloadCase
{
    std::optional<QList<DockKind>> kinds;
    // Given apart from the kinds because some items may have none: two kinds for three items make
    // the payload unreadable.
    qsizetype items;
    DockPayload payload;
    DockRoute route;
    bool copy;
};

TEST(AppDockDropClaimTest, PayloadsRoutesAndProposals)
{
    const DockKind app = DockKind::Application, folder = DockKind::Folder, file = DockKind::LooseFile;
    // Route and proposal are separate answers. An unreadable payload is proposed as a copy
    // although its route is Reject, while a mixed one is refused in both.
    const QList<DockPayloadCase> cases{
        {QList<DockKind>{app, app}, 2, DockPayload::Applications, DockRoute::Pin, true},
        {QList<DockKind>{folder, folder, folder}, 3, DockPayload::FoldersOnly, DockRoute::IngestFolders, true},
        {QList<DockKind>{app, app, folder}, 3, DockPayload::MixedWithApplication, DockRoute::Reject, false},
        {QList<DockKind>{folder, file}, 2, DockPayload::NonApplicationWithLooseFile, DockRoute::Reject, false},
        {QList<DockKind>{folder, folder}, 3, DockPayload::Unreadable, DockRoute::Reject, true},
        {QList<DockKind>{}, 0, DockPayload::Unreadable, DockRoute::Reject, true},
        {std::nullopt, 1, DockPayload::Unreadable, DockRoute::Reject, true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const DockPayloadCase &test = cases[i];
        const DockPayload payload = AppDockDropClaim::payload(test.kinds, test.items);
        EXPECT_EQ(payload, test.payload) << "case " << i;
        EXPECT_EQ(AppDockDropClaim::route(payload), test.route) << "case " << i;
        EXPECT_EQ(AppDockDropClaim::proposalIsCopy(payload), test.copy) << "case " << i;
    }
}

TEST(AppDockDropClaimTest, AllApplicationsByExtensionAlone)
{
    // An empty drag does not count as all applications, although no item speaks against it.
    EXPECT_FALSE(AppDockDragClassifier::isAllApplications({}));
    // Letter case is ignored, so "x.Desktop" counts. The test creates none of these files, as only
    // the extension matters.
    EXPECT_TRUE(AppDockDragClassifier::isAllApplications(
        {QUrl::fromLocalFile("/usr/share/applications/org.notes.desktop"), QUrl::fromLocalFile("/tmp/x.Desktop")}));
    EXPECT_FALSE(AppDockDragClassifier::isAllApplications(
        {QUrl::fromLocalFile("/usr/share/applications/org.notes.desktop"), QUrl::fromLocalFile("/tmp/x.txt")}));
}

} // namespace
} // namespace zelvo
