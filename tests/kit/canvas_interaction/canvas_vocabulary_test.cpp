/*
 * Pins the words, raw values and key bindings behind the canvas menus. Stored values and names are
 * turned into enum values, which in turn give titles, file extensions, blocked reasons and
 * shortcuts. Lookups that can miss return an empty optional instead of a default. Titles depend on
 * the language in force, so tests that need a particular one hold a ScopedKitTexts object while
 * they compare.
 */
#include "kit/canvas_interaction/app_command_shortcut.h"
#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_interaction/canvas_menu_context.h"
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_interaction/canvas_transfer_destination.h"
#include "kit/canvas_interaction/group_layout_action.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QHash>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::ScopedKitTexts;

TEST(CanvasVocabulary, RawValuesOutsideTheSetGiveNothing)
{
    // The accepted range is 0 to 5; the neighbours on both sides, -1 and 6, must give nothing
    // rather than be clamped.
    EXPECT_EQ(canvasMenuSegmentFromRawValue(0), CanvasMenuSegment::View);
    EXPECT_EQ(canvasMenuSegmentFromRawValue(5), CanvasMenuSegment::Remove);
    EXPECT_FALSE(canvasMenuSegmentFromRawValue(6));
    EXPECT_FALSE(canvasMenuSegmentFromRawValue(-1));

    // Raw values are separate from the titles on screen: 拆分 is the Chinese title of Subdivide
    // further down, yet it is no raw value and is refused here.
    EXPECT_EQ(partitionVerbFromRawValue(u"分桶"), PartitionVerb::Selection);
    EXPECT_EQ(partitionVerbFromRawValue(u"整理"), PartitionVerb::WholeSpace);
    EXPECT_EQ(partitionVerbFromRawValue(u"细分"), PartitionVerb::Group);
    EXPECT_FALSE(partitionVerbFromRawValue(u"拆分"));

    // Names start with a lower-case letter and are matched with their exact case, so neither a
    // capital first letter nor an all-lower-case spelling is accepted.
    EXPECT_EQ(alignmentActionFromName(u"distributeVertically"), AlignmentAction::DistributeVertically);
    EXPECT_FALSE(alignmentActionFromName(u"AlignLeft"));
    EXPECT_FALSE(alignmentActionFromName(u"alignleft"));
    // Two items are enough to share an edge, but spacing evenly needs a third one between the two
    // outer ones.
    EXPECT_EQ(alignmentMinimumCount(AlignmentAction::AlignLeft), 2);
    EXPECT_EQ(alignmentMinimumCount(AlignmentAction::DistributeHorizontally), 3);
    EXPECT_EQ(alignmentDisplayName(AlignmentAction::AlignBottom), QStringLiteral("底部对齐"));
}

TEST(CanvasVocabulary, KindNamesAreDistinct)
{
    // Keyed by name, so a second kind with the same name is found before it is inserted. The check
    // is not fatal, which lets one run report every clash.
    QHash<QString, CanvasActionKind> seen;
    for (CanvasActionKind kind : allCanvasActionKinds()) {
        const QString name = canvasActionKindName(kind);
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.insert(name, kind);
    }
    // The ends of the list are pinned as well, so a kind added before Open or after MoveToSpace
    // fails here.
    EXPECT_EQ(allCanvasActionKinds().constFirst(), CanvasActionKind::Open);
    EXPECT_EQ(allCanvasActionKinds().constLast(), CanvasActionKind::MoveToSpace);
}

TEST(CanvasVocabulary, TitlesInBothLanguages)
{
    struct Case
    {
        // A function pointer rather than an object: the language is entered when the loop reaches
        // the row, not while the table is being built.
        ScopedKitTexts (*language)();
        QString bucket;
        QString subdivide;
        QString wholeSpace;
        QString markdown;
    };
    const Case cases[] = {
        {&ScopedKitTexts::chinese, QStringLiteral("分组"), QStringLiteral("拆分"), QStringLiteral("按规则整理"),
         QStringLiteral("Markdown")},
        {&ScopedKitTexts::english, QStringLiteral("Split into Groups"), QStringLiteral("Subdivide"), QString(),
         QStringLiteral("Markdown")},
    };
    for (const Case &c : cases) {
        // Must stay a named local. A discarded temporary would be destroyed at the end of this
        // statement, before the titles are read.
        auto texts = c.language();
        EXPECT_EQ(canvasActionFamilyTitle(CanvasActionFamily::Bucket), c.bucket);
        EXPECT_EQ(canvasActionFamilyTitle(CanvasActionFamily::Subdivide), c.subdivide);
        // A row without a wholeSpace text leaves this title unchecked.
        if (!c.wholeSpace.isEmpty()) {
            EXPECT_EQ(partitionVerbMenuTitle(PartitionVerb::WholeSpace), c.wholeSpace);
        }
        EXPECT_EQ(newFileKindTitle(NewFileKind::Markdown), c.markdown);
    }
    // Extensions come without the leading dot, so a caller building a file name has to add it.
    EXPECT_EQ(newFileKindExtension(NewFileKind::PlainText), QStringLiteral("txt"));
    EXPECT_EQ(newFileKindExtension(NewFileKind::Markdown), QStringLiteral("md"));
}

TEST(CanvasVocabulary, IslandTitleFallsBackToTheMenuTitle)
{
    // Three states in turn: no island, an island without its own title, and an island with one.
    // The first two give the menu title; the last gives the shorter text.
    CanvasActionDescriptor descriptor;
    descriptor.title = QStringLiteral("AI 拆分此组");
    EXPECT_EQ(descriptor.islandTitle(), descriptor.title);
    descriptor.island = IslandPlacement::light(1, QStringLiteral("pencil"));
    EXPECT_EQ(descriptor.islandTitle(), descriptor.title);
    descriptor.island = IslandPlacement::primary(0, QStringLiteral("wand.and.stars"), QStringLiteral("拆分"));
    EXPECT_EQ(descriptor.islandTitle(), QStringLiteral("拆分"));
}

TEST(CanvasVocabulary, ContextBlockedReasonPrefersTheArchive)
{
    // Holds the texts without catalogs for the whole test, and the archive reason is then expected
    // in Chinese.
    auto texts = ScopedKitTexts::withoutCatalogs();
    CanvasMenuContext context;
    context.isArchived = true;
    // Both reasons are set at once, so the next check shows which one wins. Clearing the archive
    // flag later uncovers this one.
    context.busyReason = QStringLiteral("busy");
    EXPECT_EQ(menuBlockedReason(context), QStringLiteral("已归档空间是只读的，不能改动"));
    // Being busy blocks with a reason but still allows order changes, whereas an archived space
    // refuses them. The two functions are therefore not interchangeable.
    EXPECT_FALSE(menuAllowsOrderChanges(context));
    context.isArchived = false;
    EXPECT_EQ(menuBlockedReason(context), QStringLiteral("busy"));
    EXPECT_TRUE(menuAllowsOrderChanges(context));
    context.busyReason.reset();
    EXPECT_FALSE(menuBlockedReason(context).has_value());
}

TEST(CanvasVocabulary, DestinationTitleJoinsTheDetail)
{
    // Without a detail the name stands alone, with no trailing separator.
    EXPECT_EQ(transferDestinationTitle({QStringLiteral("s"), QStringLiteral("Home"), std::nullopt}), QStringLiteral("Home"));
    EXPECT_EQ(transferDestinationTitle({QStringLiteral("s"), QStringLiteral("Home"), QStringLiteral("2024")}),
              QStringLiteral("Home \u00B7 2024"));
}

TEST(CanvasVocabulary, GroupLayoutMenuOrder)
{
    using Rule = GroupRecord::ArrangementRule;
    // The list is compared as a whole, so the order is fixed too: the automatic toggle first, then
    // the four rules, then fit.
    EXPECT_EQ(GroupLayoutAction::all(),
              (QList<GroupLayoutAction>{GroupLayoutAction::toggleAutomatic(), GroupLayoutAction::arrange(Rule::Compact),
                                        GroupLayoutAction::arrange(Rule::Name), GroupLayoutAction::arrange(Rule::Type),
                                        GroupLayoutAction::arrange(Rule::Modified), GroupLayoutAction::fit()}));
    // Equality has to take the rule into account. If it did not, the list check above would still
    // pass with the arrange entries swapped.
    EXPECT_NE(GroupLayoutAction::arrange(Rule::Type), GroupLayoutAction::arrange(Rule::Name));
}

TEST(AppCommandShortcutTable, CanvasActionsShareTheMenuBarKeys)
{
    using S = AppCommandShortcut;
    struct Case
    {
        CanvasActionKind kind;
        std::optional<S> shortcut;
        QKeySequence keys;
    };
    // Command maps to Ctrl and Option to Alt. The letter is given in lower case and Shift is a
    // modifier of its own, not implied by a capital. Trash and TrashMembers share one shortcut, so
    // a key does not identify a single kind. Kinds without a shortcut expect an empty key
    // sequence.
    const Case cases[] = {
        {CanvasActionKind::Open, S::command(u'o'), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {CanvasActionKind::Organize, S::commandShift(u'o'), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {CanvasActionKind::Group, S::commandOption(u'g'), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G)},
        {CanvasActionKind::DissolveGroup, S::commandOptionShift(u'g'),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_G)},
        {CanvasActionKind::Trash, S::commandDelete(), QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {CanvasActionKind::TrashMembers, S::commandDelete(), QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {CanvasActionKind::RenameCard, std::nullopt, QKeySequence()},
        {CanvasActionKind::AlignCards, std::nullopt, QKeySequence()},
        {CanvasActionKind::CreateFile, std::nullopt, QKeySequence()},
    };
    for (const Case &c : cases) {
        const std::optional<S> shortcut = S::canvasAction(c.kind);
        EXPECT_EQ(shortcut, c.shortcut) << canvasActionKindName(c.kind).toStdString();
        // The optional is tested before it is read, since the last three rows have no shortcut.
        EXPECT_EQ(shortcut ? shortcut->keySequence() : QKeySequence(), c.keys)
            << canvasActionKindName(c.kind).toStdString();
    }
    // NativeText follows the platform: the spelled-out names expected here are the form used
    // outside macOS, where Qt writes modifier symbols. The direct dereference relies on Group
    // having a shortcut, as its row above states.
    EXPECT_EQ(S::canvasAction(CanvasActionKind::Group)->keySequence().toString(QKeySequence::NativeText),
              QStringLiteral("Ctrl+Alt+G"));
}

} // namespace
} // namespace zelvo
