// The canvas verbs shared by the context menu, the island and the menu bar: the target chosen from the selection,
// the context, and carrying an action out through the view's dispatch.

#include "editing_fixture.h"

#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/core/snapshot_menu_facts.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/editing/card_editing.h"
#include "tests/support/temp_dir.h"

namespace zelvo::test {
namespace {

/// A canvas view with menus: it records every action the space hands it.
class ActionRecordingView final : public CanvasViewPort, public CanvasActionPort
{
public:
    void apply(const CanvasSnapshot &, const QSet<QString> &, const QSet<QString> &, bool,
               const PreparedCardLayers &) override
    {
    }
    void setAssociationSelection(const std::optional<QString> &) override {}
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &) override {}
    bool performCanvasAction(const CanvasActionRequest &request) override
    {
        performed.append(request);
        return true;
    }

    QList<CanvasActionRequest> performed;
};

class CanvasActionsTest : public EditingFixture
{
protected:
    using Kind = CanvasMenuTarget::Kind;

    void attachView() { c().attach(&view); }
    /// Cards and groups as the selection controller takes them from the view.
    void select(const QSet<QString> &cardIds, const std::optional<QString> &groupId = {},
                const QSet<QString> &spatialGroupIds = {})
    {
        c().selection().selectCards(cardIds);
        c().selection().selectGroup(groupId);
        c().selection().selectSpatialGroups(spatialGroupIds);
    }
    std::optional<QString> hint() { return c().canvasUndoHint(); }

    ActionRecordingView view;
};

TEST_F(CanvasActionsTest, TheTargetFollowsMarqueeThenGroupThenCardsStillOnTheCanvas)
{
    const QString g = namedGroup("G");
    const QString a = card();
    const QString b = card();
    const QString stale = QStringLiteral("gone");
    const struct
    {
        const char *name;
        QSet<QString> cards;
        std::optional<QString> group;
        QSet<QString> spatial;
        Kind expected;
        QStringList targetCards;
    } cases[] = {
        {"nothing selected", {}, {}, {}, Kind::Canvas, {}},
        {"one stale card", {stale}, {}, {}, Kind::Canvas, {}},
        {"a stale card beside a real one", {stale, a}, {}, {}, Kind::SingleCard, {a}},
        {"two cards", {a, b}, {}, {}, Kind::MultiCard, QStringList{a, b}},
        {"a group", {}, g, {}, Kind::Group, {}},
        {"a marquee over groups wins", {a, b}, g, {g}, Kind::SpatialSelection, {}},
    };
    for (const auto &c0 : cases) {
        SCOPED_TRACE(c0.name);
        select(c0.cards, c0.group, c0.spatial);
        const CanvasMenuTarget target = CanvasActions::sceneTarget(c());
        EXPECT_EQ(target.kind, c0.expected);
        QStringList expectedCards = c0.targetCards;
        expectedCards.sort();
        if (c0.expected == Kind::SingleCard || c0.expected == Kind::MultiCard) {
            EXPECT_EQ(target.cardIds, expectedCards);
        }
        if (c0.expected == Kind::Group) {
            EXPECT_EQ(target.groupId, g);
        }
    }
    // Nothing selected: the island shows the canvas target's actions.
    select({});
    const CanvasActionScene scene = CanvasActions::scene(c());
    EXPECT_EQ(scene.target.kind, Kind::Canvas);
    EXPECT_EQ(scene.actions, CanvasActionMenu::islandDescriptors(scene.target, CanvasActions::menuContext(c())));
}

// The selected cards are looked up in the published snapshot: a card that came or went since an earlier reading is
// found or dropped in the next one, and a multi-card target counts what its cards are.
TEST_F(CanvasActionsTest, TheTargetFollowsTheCardsOfEachNewSnapshot)
{
    const QString g = namedGroup("G");
    const QString grouped = card(g);
    const QString loose = card();
    select({grouped, loose});
    CanvasMenuTarget target = CanvasActions::sceneTarget(c());
    EXPECT_EQ(target.kind, Kind::MultiCard);
    EXPECT_EQ(target.looseCount, 1);
    EXPECT_FALSE(target.allPreview);

    const QString arrived = card();
    c().publisher().rebuild(RebuildReason::SearchSetMayChange);
    select({grouped, arrived});
    target = CanvasActions::sceneTarget(c());
    EXPECT_EQ(target.kind, Kind::MultiCard);
    QStringList both{grouped, arrived};
    both.sort();
    EXPECT_EQ(target.cardIds, both);

    c().cardEditing().removeCard(arrived);
    ASSERT_FALSE(std::any_of(c().publisher().snapshot().cards.cbegin(), c().publisher().snapshot().cards.cend(),
                             [&](const CardRecord &record) { return record.id == arrived; }));
    target = CanvasActions::sceneTarget(c());
    EXPECT_EQ(target.kind, Kind::SingleCard);
    EXPECT_EQ(target.cardIds, QStringList{grouped});
    EXPECT_FALSE(target.loose);
}

TEST_F(CanvasActionsTest, ActionsReachTheViewWithWhatTheirTargetTakes)
{
    TempDir folder;
    execute("UPDATE sessions SET base_dir = ? WHERE id = ?", {folder.path(), sessionId});
    const QString leaf = namedGroup("Leaf");
    card(leaf); // a group the loose cards can move into holds a card
    const QString a = card();
    const QString b = card();
    attachView();

    // Several cards: the kind with the cards, the leaf group and the alignment given.
    select({a, b});
    CanvasActions::perform(c(), CanvasActionKind::MoveToGroup, {.leafGroupId = leaf});
    ASSERT_EQ(view.performed.size(), 1);
    EXPECT_EQ(view.performed[0].kind, CanvasActionKind::MoveToGroup);
    EXPECT_EQ(view.performed[0].target.kind, Kind::MultiCard);
    EXPECT_EQ(view.performed[0].leafGroupId, leaf);

    // The whole canvas: a new file takes the kind of the action offered, so it is really made.
    select({});
    CanvasActions::perform(c(), CanvasActionKind::CreateFile);
    ASSERT_EQ(view.performed.size(), 2);
    EXPECT_EQ(view.performed[1].target.kind, Kind::Canvas);
    EXPECT_EQ(view.performed[1].newFileKind, NewFileKind::PlainText);

    // A whole-space action ignores the selection; a destination entry needs a selected group.
    select({a, b});
    CanvasActions::performWholeSpace(c(), CanvasActionKind::StowAllGroups);
    ASSERT_EQ(view.performed.size(), 3);
    EXPECT_EQ(view.performed[2].target.kind, Kind::Canvas);
    EXPECT_EQ(view.performed[2].kind, CanvasActionKind::StowAllGroups);
    CanvasActions::performGroupDestination(c(), CanvasActionKind::ToggleGroupKeep);
    EXPECT_EQ(view.performed.size(), 3);
    select({}, leaf);
    CanvasActions::performGroupDestination(c(), CanvasActionKind::ToggleGroupKeep);
    ASSERT_EQ(view.performed.size(), 4);
    EXPECT_EQ(view.performed[3].target.groupId, leaf);

    // A marquee over groups takes no action, and an action not offered for the target does nothing.
    select({}, {}, {leaf});
    CanvasActions::perform(c(), CanvasActionKind::StowAllGroups);
    select({a});
    CanvasActions::perform(c(), CanvasActionKind::DissolveGroup);
    EXPECT_EQ(view.performed.size(), 4);
    EXPECT_EQ(hint(), std::nullopt);
}

TEST_F(CanvasActionsTest, WithoutAViewAnOfferedActionSaysTheCanvasIsNotReady)
{
    select({card(), card()});
    CanvasActions::perform(c(), CanvasActionKind::Group);
    EXPECT_EQ(hint(), u"画布还没准备好，请稍后再试");
}

TEST_F(CanvasActionsTest, ARefusedActionSaysNothingEvenWithoutAView)
{
    select({card(), card()});
    QCoro::waitFor(c().watching().archiveCurrentSession());
    ASSERT_TRUE(c().editGate().isArchived());
    CanvasActions::perform(c(), CanvasActionKind::Group);
    EXPECT_EQ(hint(), std::nullopt);
    EXPECT_EQ(CanvasActions::viewMenuContext(c()).newFileBlockedReason, u"已归档空间是只读的，不能改动");
}

TEST_F(CanvasActionsTest, OnlyTheViewsMenuContextCarriesTheNewFileReason)
{
    const CanvasMenuContext base = CanvasActions::menuContext(c());
    EXPECT_EQ(base.newFileBlockedReason, std::nullopt);
    EXPECT_FALSE(base.isArchived);
    EXPECT_EQ(base.busyReason, std::nullopt);
    EXPECT_EQ(CanvasActions::viewMenuContext(c()).newFileBlockedReason, u"这个空间还没有默认文件夹");
}

TEST_F(CanvasActionsTest, RenamingByTheModelIsOfferedWhileATextModelIs)
{
    // Without an answer the space has no text model.
    EXPECT_FALSE(CanvasActions::menuContext(c()).isSmartRenameAvailable);

    bool available = false;
    SessionCoordinator::Services services;
    services.clock = clock;
    services.textModelAvailable = [&available] { return available; };
    const std::shared_ptr<SessionCoordinator> space = SessionCoordinator::create(queue, sessionId, at(0), services);
    processEvents();
    EXPECT_FALSE(CanvasActions::menuContext(*space).isSmartRenameAvailable);
    // Asked again whenever the menus are made.
    available = true;
    EXPECT_TRUE(CanvasActions::menuContext(*space).isSmartRenameAvailable);
}

// The whole-canvas target the menus read comes from facts worked out once per snapshot; it must equal the target
// counted from the snapshot itself.
CardRecord snapshotCard(const char *id, std::optional<QString> groupId = std::nullopt)
{
    CardRecord record;
    record.id = QString::fromLatin1(id);
    record.fileRefId = QStringLiteral("r-") + record.id;
    record.groupId = std::move(groupId);
    return record;
}

GroupRecord snapshotGroup(const char *id, std::optional<QString> parentId = std::nullopt, bool stowed = false,
                          bool thumbnails = false)
{
    GroupRecord record;
    record.id = QString::fromLatin1(id);
    record.name = record.id;
    record.parentId = std::move(parentId);
    if (stowed)
        record.stowAnchor = GroupRecord::StowAnchor{};
    if (thumbnails)
        record.displayStyle = GroupRecord::DisplayStyle::Thumbnails;
    return record;
}

TEST(CanvasTargetFromFactsTest, EqualsTheTargetCountedFromTheSnapshot)
{
    const QString top = QStringLiteral("top");
    const QString child = QStringLiteral("child");
    const struct
    {
        const char *name;
        QList<GroupRecord> groups;
        QList<CardRecord> cards;
    } cases[] = {
        {"an empty space", {}, {}},
        {"loose cards only", {}, {snapshotCard("a"), snapshotCard("b")}},
        {"an empty group", {snapshotGroup("top")}, {}},
        {"a stowed top-level group", {snapshotGroup("top", {}, true), snapshotGroup("other")}, {snapshotCard("a", top)}},
        {"only a stowed child group counts for nothing",
         {snapshotGroup("top"), snapshotGroup("child", top, true)},
         {snapshotCard("a", top), snapshotCard("b", child), snapshotCard("c")}},
        {"a child whose parent is gone", {snapshotGroup("orphan", QStringLiteral("gone"))}, {snapshotCard("a")}},
        {"a thumbnail group beside loose cards",
         {snapshotGroup("top", {}, false, true)},
         {snapshotCard("a", top), snapshotCard("b", top), snapshotCard("c")}},
        {"cards in a group the snapshot lacks", {}, {snapshotCard("a", QStringLiteral("gone")), snapshotCard("b")}},
    };
    for (const auto &c0 : cases) {
        SCOPED_TRACE(c0.name);
        CanvasSnapshot snapshot;
        snapshot.groups = c0.groups;
        snapshot.cards = c0.cards;
        EXPECT_EQ(CanvasActions::canvasTarget(SnapshotMenuFacts::of(snapshot)), CanvasActionMenu::canvasTarget(snapshot));
    }
}

TEST_F(CanvasActionsTest, TheCanvasTargetFollowsEachPublishedSnapshot)
{
    const auto expectCounted = [this](int groups, int loose, int all) {
        const CanvasMenuTarget target = CanvasActions::sceneTarget(c());
        EXPECT_EQ(target, CanvasActionMenu::canvasTarget(c().publisher().snapshot()));
        EXPECT_EQ(target, CanvasMenuTarget::canvas(groups, false, loose, all));
    };
    const QString g = namedGroup("G");
    card(g);
    const QString loose = card();
    expectCounted(1, 1, 2);

    namedGroup("Child", g);
    card();
    c().publisher().rebuild(RebuildReason::SearchSetMayChange);
    expectCounted(1, 2, 3);

    c().cardEditing().moveCards({loose}, g);
    expectCounted(1, 1, 3);
    c().cardEditing().removeCard(loose);
    expectCounted(1, 1, 2);
}

} // namespace
} // namespace zelvo::test
