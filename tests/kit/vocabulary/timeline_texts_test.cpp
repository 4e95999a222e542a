/*
 * Checks the labels that describe canvas and shelf operations, in Chinese, in English and in part
 * without catalogs. Tables pair a call with its expected wording. A ScopedKitTexts is created
 * first and the label is built while it exists, since the functions take their language from it
 * unless a context is passed. Labels with counts cover singular and plural English, and labels
 * with several names check which argument lands in which place.
 */
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/partition_dimension.h"
#include "kit/vocabulary/partition_verb.h"
#include "kit/vocabulary/shelf_transfer_mode.h"
#include "kit/vocabulary/timeline_localization.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::ScopedKitTexts;
using Timeline = TimelineLocalization;

TEST(TimelineTexts, KeysAreTheSourceTexts)
{
    // Adding a key changes this number, and the two checks after it pin which keys stand first and
    // last.
    EXPECT_EQ(Timeline::allKeys().size(), 78);
    EXPECT_EQ(Timeline::allKeys().constFirst(), Timeline::Key::AlignLeft);
    EXPECT_EQ(Timeline::allKeys().constLast(), Timeline::Key::AssignStages);
    EXPECT_STREQ(Timeline::sourceText(Timeline::Key::VerbBucket), "动词·分组");
    // The placeholders are numbered: the sentence opens with argument 2, the moved group, and the
    // container is argument 1. A translation can therefore reorder them, as long as it keeps the
    // numbers.
    EXPECT_STREQ(Timeline::sourceText(Timeline::Key::FlattenGroupIntoBlock), "把「%2$@」移入框架「%1$@」，拆开 %3$lld 个子组");
}

TEST(TimelineTexts, FlattenPutsTheContainerInTheFirstBrackets)
{
    struct Case
    {
        // Pointer to one of the static factories, so a row names its language and the loop creates
        // the texts when it gets there.
        ScopedKitTexts (*language)();
        qint64 count;
        const char *expected;
    };
    // The Chinese wording is the same with and without catalogs. English picks its noun by count:
    // 2 gives "Subgroups", 1 gives "Subgroup".
    const Case cases[] = {
        {&ScopedKitTexts::withoutCatalogs, 2, "把「A」移入框架「B」，拆开 2 个子组"},
        {&ScopedKitTexts::chinese, 2, "把「A」移入框架「B」，拆开 2 个子组"},
        {&ScopedKitTexts::english, 2, "Move “A” into Frame “B”, Unpacking 2 Subgroups"},
        {&ScopedKitTexts::english, 1, "Move “A” into Frame “B”, Unpacking 1 Subgroup"},
    };
    for (const auto &c : cases) {
        auto texts = c.language();
        // The call names the moved group first and the frame second, the reverse of the numbering
        // in the source text. Mixing the two up would read "Move “B” into Frame “A”".
        EXPECT_EQ(Timeline::flattenGroupIntoBlock(QStringLiteral("A"), QStringLiteral("B"), c.count),
                  QString::fromUtf8(c.expected));
    }
}

TEST(TimelineTexts, CollapsingGroupsHasFourWordings)
{
    struct Case
    {
        bool collapsed;
        qint64 count;
        // Picks the wording that names the whole set and puts the count in brackets; it is passed
        // in, not worked out from the count.
        bool all;
        const char *chinese;
        const char *english;
    };
    const Case cases[] = {
        {true, 5, true, "折叠全部组（5 个）", "Collapse All Groups (5)"},
        {false, 5, true, "展开全部组（5 个）", "Expand All Groups (5)"},
        {true, 2, false, "折叠 2 个组", "Collapse 2 groups"},
        {false, 2, false, "展开 2 个组", "Expand 2 groups"},
        {true, 1, false, "折叠 1 个组", "Collapse 1 group"},
    };
    for (const auto &c : cases) {
        {
            // Each language has its own block, so the Chinese texts are destroyed before the
            // English ones are created.
            auto texts = ScopedKitTexts::chinese();
            EXPECT_EQ(Timeline::setGroupsCollapsed(c.collapsed, c.count, c.all), QString::fromUtf8(c.chinese));
        }
        {
            auto texts = ScopedKitTexts::english();
            EXPECT_EQ(Timeline::setGroupsCollapsed(c.collapsed, c.count, c.all), QString::fromUtf8(c.english));
        }
    }
}

TEST(TimelineTexts, PartitionLabel)
{
    struct Case
    {
        ScopedKitTexts (*language)();
        PartitionDimension dimension;
        PartitionVerb verb;
        qint64 groups;
        const char *expected;
    };
    // A label joins three parts: Mtime with WholeSpace and 3 gives "按修改日期整理（3 组）". Chinese puts
    // the dimension before the verb and English after it, so the order belongs to the format and
    // not to the call. The verb also differs by scope: "Split into Groups" for a selection,
    // "Split" for a group.
    const Case cases[] = {
        {&ScopedKitTexts::chinese, PartitionDimension::Mtime, PartitionVerb::WholeSpace, 3, "按修改日期整理（3 组）"},
        // The prefixed key shows its catalog entry; without catalogs the prefix shows too.
        {&ScopedKitTexts::chinese, PartitionDimension::Type, PartitionVerb::Selection, 2, "按类型分组（2 组）"},
        {&ScopedKitTexts::withoutCatalogs, PartitionDimension::Type, PartitionVerb::Selection, 2, "按类型动词·分组（2 组）"},
        {&ScopedKitTexts::chinese, PartitionDimension::Ext, PartitionVerb::Group, 4, "按扩展名拆分（4 组）"},
        {&ScopedKitTexts::english, PartitionDimension::Mtime, PartitionVerb::WholeSpace, 3,
         "Organize by modification date (3 groups)"},
        {&ScopedKitTexts::english, PartitionDimension::Type, PartitionVerb::Selection, 1, "Split into Groups by type (1 group)"},
        {&ScopedKitTexts::english, PartitionDimension::Ext, PartitionVerb::Group, 2, "Split by extension (2 groups)"},
    };
    for (const auto &c : cases) {
        auto texts = c.language();
        EXPECT_EQ(Timeline::partition(c.dimension, c.verb, c.groups), QString::fromUtf8(c.expected));
    }
}

TEST(TimelineTexts, ModesChooseByCaseNotByPosition)
{
    auto texts = ScopedKitTexts::chinese();
    // Copy results are compared with literal texts. Move results are also compared with the
    // dedicated move functions, so the two ways to a label can't drift apart.
    EXPECT_EQ(Timeline::cardsToShelf(3, ShelfTransferMode::Copy), QStringLiteral("把 3 张卡复制到暂存架"));
    EXPECT_EQ(Timeline::cardsToShelf(3, ShelfTransferMode::Move), QStringLiteral("把 3 张卡移入暂存架"));
    EXPECT_EQ(Timeline::cardsToShelf(3, ShelfTransferMode::Move), Timeline::moveCardsToShelf(3));
    EXPECT_EQ(Timeline::cardsToShelfGroup(QStringLiteral("G"), ShelfTransferMode::Copy), QStringLiteral("把组『G』复制到暂存架"));
    EXPECT_EQ(Timeline::cardsToShelfGroup(QStringLiteral("G"), ShelfTransferMode::Move), Timeline::moveGroupToShelf(QStringLiteral("G")));
    EXPECT_EQ(Timeline::shelfItemsToCanvas(2, ShelfTransferMode::Copy), QStringLiteral("把 2 个暂存项复制到画布"));
    EXPECT_EQ(Timeline::shelfItemsToCanvas(2, ShelfTransferMode::Move), Timeline::moveShelfItemsToCanvas(2));
    EXPECT_EQ(Timeline::shelfGroupToCanvas(QStringLiteral("G"), ShelfTransferMode::Copy), QStringLiteral("从暂存架复制组『G』到画布"));
    EXPECT_EQ(Timeline::shelfGroupToCanvas(QStringLiteral("G"), ShelfTransferMode::Move),
              Timeline::moveShelfGroupToCanvas(QStringLiteral("G")));
    // Moving a group back from the shelf is worded as a restore, unlike the copy. The comparison
    // above shows that two calls agree; this one fixes the words.
    EXPECT_EQ(Timeline::moveShelfGroupToCanvas(QStringLiteral("G")), QStringLiteral("从暂存架恢复组『G』"));
}

TEST(TimelineTexts, GroupDisplayStyleLabel)
{
    {
        auto texts = ScopedKitTexts::chinese();
        // The style picks the wording, and the group's name follows after the dot as passed in,
        // without being translated.
        EXPECT_EQ(Timeline::groupDisplayStyle(GroupRecord::DisplayStyle::Thumbnails, QStringLiteral("照片")),
                  QStringLiteral("显示为缩略图 · 照片"));
        EXPECT_EQ(Timeline::groupDisplayStyle(GroupRecord::DisplayStyle::Cards, QStringLiteral("照片")),
                  QStringLiteral("显示为卡片 · 照片"));
    }
    auto texts = ScopedKitTexts::english();
    EXPECT_EQ(Timeline::groupDisplayStyle(GroupRecord::DisplayStyle::Thumbnails, QStringLiteral("Photos")),
              QStringLiteral("Show as Thumbnails · Photos"));
}

TEST(TimelineTexts, AlignCardsNamesTheAction)
{
    struct Case
    {
        AlignmentAction action;
        const char *chinese;
        const char *english;
    };
    // The loop passes 4 for each row, so the rows differ in the action alone. Chinese runs the
    // action straight into the count, while English puts the count in brackets after it: "Align
    // Left (4 cards)".
    const Case cases[] = {
        {AlignmentAction::AlignLeft, "左对齐 4 张卡片", "Align Left (4 cards)"},
        {AlignmentAction::AlignCenterX, "水平居中 4 张卡片", "Align Horizontal Centers (4 cards)"},
        {AlignmentAction::AlignRight, "右对齐 4 张卡片", "Align Right (4 cards)"},
        {AlignmentAction::AlignTop, "顶部对齐 4 张卡片", "Align Top (4 cards)"},
        {AlignmentAction::AlignCenterY, "垂直居中 4 张卡片", "Align Vertical Centers (4 cards)"},
        {AlignmentAction::AlignBottom, "底部对齐 4 张卡片", "Align Bottom (4 cards)"},
        {AlignmentAction::DistributeHorizontally, "水平等间距 4 张卡片", "Distribute Horizontally (4 cards)"},
        {AlignmentAction::DistributeVertically, "垂直等间距 4 张卡片", "Distribute Vertically (4 cards)"},
    };
    for (const auto &c : cases) {
        {
            auto texts = ScopedKitTexts::chinese();
            EXPECT_EQ(Timeline::alignCards(c.action, 4), QString::fromUtf8(c.chinese));
        }
        {
            auto texts = ScopedKitTexts::english();
            EXPECT_EQ(Timeline::alignCards(c.action, 4), QString::fromUtf8(c.english));
        }
    }
    // Through a given context: both the action's name and the format come from it.
    const KitTextContext canonical = KitTextContext::canonicalZhHans();
    // English is in force while the canonical context is passed, so Chinese output can come only
    // from that argument. Had the action's name ignored it, "Align Top" would appear inside the
    // Chinese label.
    auto english = ScopedKitTexts::english();
    EXPECT_EQ(Timeline::alignCards(AlignmentAction::AlignTop, 1, canonical), QStringLiteral("顶部对齐 1 张卡片"));
}

TEST(TimelineTexts, ACountOfOneKeepsTheCountedWording)
{
    {
        auto texts = ScopedKitTexts::chinese();
        // One is not given a wording without a number: the count stays, and English changes just
        // the noun.
        EXPECT_EQ(Timeline::moveGroups(1), QStringLiteral("移动 1 个组"));
    }
    auto texts = ScopedKitTexts::english();
    EXPECT_EQ(Timeline::moveGroups(1), QStringLiteral("Move 1 group"));
    EXPECT_EQ(Timeline::moveGroups(7), QStringLiteral("Move 7 groups"));
}

TEST(TimelineTexts, LabelsWithArgumentsInBothLanguages)
{
    // The same Chinese names are used in both languages, so an English label such as "Move 1 card
    // into “甲”" shows that arguments pass through untranslated.
    const QString a = QStringLiteral("甲");
    const QString b = QStringLiteral("乙");
    struct Case
    {
        // Stores the call instead of its result. Running it inside each language block builds the
        // label under those texts; a string made in the table would exist before either was
        // chosen.
        std::function<QString()> make;
        const char *chinese;
        const char *english;
    };
    // Flags and argument order are easy to misread: true in setGroupDestination clears the folder,
    // false sets it. setAssociationDirection(b, a) points from "乙" to "甲", its first argument
    // being the source. The lambdas refer to the two names above, which must outlive the table.
    const Case cases[] = {
        {[&] { return Timeline::moveCards(3); }, "移动 3 张卡片", "Move 3 cards"},
        {[&] { return Timeline::copyCardsToSpace(2, a); }, "复制 2 张卡片到「甲」", "Copy 2 cards to “甲”"},
        {[&] { return Timeline::moveCardsToSpace(1, a); }, "移动 1 张卡片到「甲」", "Move 1 card to “甲”"},
        {[&] { return Timeline::moveCardsOut(2); }, "把 2 张卡移出组", "Move 2 cards out of Their Groups"},
        {[&] { return Timeline::moveCardsInto(1, a); }, "把 1 张卡移入『甲』", "Move 1 card into “甲”"},
        {[&] { return Timeline::renameGroup(a, b); }, "重命名组『甲』→『乙』", "Rename Group “甲” → “乙”"},
        {[&] { return Timeline::createGroup(a, 6); }, "建组『甲』（6 张卡）", "Create Group “甲” (6 cards)"},
        {[&] { return Timeline::createAssociation(a, b); }, "关联『甲』与『乙』", "Link “甲” and “乙”"},
        {[&] { return Timeline::setAssociationDirection(b, a); }, "设关联方向『乙』→『甲』", "Set Link Direction “乙” → “甲”"},
        {[&] { return Timeline::removeAssociation(a, b); }, "删除『甲』与『乙』的关联", "Remove the Link between “甲” and “乙”"},
        {[&] { return Timeline::moveGroupIntoBlock(a, b); }, "把「甲」移入框架「乙」", "Move “甲” into Frame “乙”"},
        {[&] { return Timeline::moveGroupOutOfBlock(a, b); }, "把「甲」移出框架「乙」", "Move “甲” out of Frame “乙”"},
        {[&] { return Timeline::setGroupCollapsed(true, a); }, "折叠组『甲』", "Collapse Group “甲”"},
        {[&] { return Timeline::setGroupCollapsed(false, a); }, "展开组『甲』", "Expand Group “甲”"},
        {[&] { return Timeline::setSinglePreviewExpanded(true, a); }, "展开『甲』预览", "Expand the Preview of “甲”"},
        {[&] { return Timeline::setPreviewsExpanded(false, 2); }, "收起 2 张卡片预览", "Collapse 2 card previews"},
        {[&] { return Timeline::setGroupDestination(a, true); }, "清除『甲』的目标文件夹", "Clear the Destination Folder of “甲”"},
        {[&] { return Timeline::setGroupDestination(a, false); }, "为『甲』设目标文件夹", "Set the Destination Folder of “甲”"},
        {[&] { return Timeline::setGroupKeepingFilesInPlace(true, a); }, "保留『甲』在原位", "Keep “甲” in Place"},
        {[&] { return Timeline::setGroupKeepingFilesInPlace(false, a); }, "恢复『甲』的移动", "Restore the Move of “甲”"},
        {[&] { return Timeline::subdivisionSucceeded(a, 3); }, "拆分『甲』（3 子组）", "Split “甲” (3 subgroups)"},
        {[&] { return Timeline::subdivisionFailed(a); }, "拆分『甲』（失败）", "Split “甲” (Failed)"},
        {[&] { return Timeline::acceptOrganization(1); }, "应用整理方案（1 组）", "Apply Organize Plan (1 group)"},
        {[&] { return Timeline::fallbackGroupName(); }, "组", "Group"},
        {[&] { return Timeline::fileVerificationFailed(); }, "无法核验文件位置，历史未恢复，请重试",
         "Couldn't verify where the files are; the history wasn't restored. Please try again."},
        {[&] { return Timeline::canvasChangedMeanwhile(); }, "画布在此期间有了变化，撤销或重做未完成，请重试", "The canvas changed meanwhile; the undo or redo wasn't done. Please try again."},
    };
    for (const auto &c : cases) {
        {
            auto texts = ScopedKitTexts::chinese();
            EXPECT_EQ(c.make(), QString::fromUtf8(c.chinese));
        }
        {
            auto texts = ScopedKitTexts::english();
            EXPECT_EQ(c.make(), QString::fromUtf8(c.english));
        }
    }
}

} // namespace
} // namespace zelvo
