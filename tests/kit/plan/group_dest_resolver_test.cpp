/*
 * Checks how group names become folder names, how a list of groups becomes a map from group id to
 * folder, and how the cards of a flow block are sent to the folders of its stages. The sections
 * build on each other: sanitize gives one folder name, resolve joins such names under a parent
 * folder and numbers clashes, and resolveFlowMove does the same below a stage's destination.
 * Records are built in memory by small helpers, and the flow tests share a fixture that is filled
 * anew for each test. List order matters throughout, since it decides which of two equal names
 * stays without a number.
 */
#include "kit/plan/group_dest_resolver.h"

#include "kit/base/file_name_component.h"
#include "kit/database/block_config.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QSet>

#include <optional>
#include <ostream>

namespace zelvo {
namespace {

using Kind = GroupRecord::Kind;
using Resolution = GroupDestResolver::FlowMoveResolution;
using Column = Resolution::SkippedColumn;

// The count is in whole fragments, not in QString units or bytes: 63 emoji are 126 UTF-16 units
// and 252 UTF-8 bytes. A count of zero gives an empty string.
QString repeated(const QString &fragment, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += fragment;
    return text;
}

// With the defaults this is a plain top-level group that has no folder of its own. The parent id
// is not checked here, so tests can build orphans and cycles.
GroupRecord group(const QString &id, const QString &name, std::optional<QString> parentId = std::nullopt,
                  std::optional<QString> suggestedDest = std::nullopt, Kind kind = Kind::Plain)
{
    GroupRecord record;
    record.id = id;
    record.name = name;
    record.parentId = std::move(parentId);
    record.suggestedDest = std::move(suggestedDest);
    record.kind = kind;
    return record;
}

// A lane is a group whose parent is the block itself and whose slot holds a stage id. Groups
// nested deeper have no slot and belong to the stage of the lane above them.
GroupRecord lane(const QString &id, const QString &name, const QString &blockId, std::optional<QString> slot,
                 std::optional<QString> suggestedDest = std::nullopt)
{
    GroupRecord record = group(id, name, blockId, std::move(suggestedDest));
    record.slot = std::move(slot);
    return record;
}

// The slot matters for a card that sits directly in a block, where it names the stage. A card
// inside a lane leaves it empty, because the lane already decides the stage.
CardRecord card(const QString &id, const QString &fileRefId, std::optional<QString> groupId,
                std::optional<QString> slot = std::nullopt)
{
    CardRecord record;
    record.id = id;
    record.fileRefId = fileRefId;
    record.groupId = std::move(groupId);
    record.slot = std::move(slot);
    return record;
}

// ---- sanitize -------------------------------------------------------------------------------------------------

struct SanitizeCase
{
    // Also used as the suffix of the generated test name, so it must be unique within the suite
    // and free of spaces and punctuation.
    const char *name;
    QString input;
    CanonicalLanguage anchor;
    QString expected;

    // GoogleTest finds this friend through the argument's type and prints the case name on
    // failure, instead of dumping the bytes of the struct.
    friend void PrintTo(const SanitizeCase &value, std::ostream *out) { *out << value.name; }
};

class SanitizeCases : public ::testing::TestWithParam<SanitizeCase>
{
};

TEST_P(SanitizeCases, MakesOneUsableFolderName)
{
    const SanitizeCase &param = GetParam();
    EXPECT_EQ(GroupDestResolver::sanitize(param.input, param.anchor), param.expected);
}

// In the cases below the language shows in the fallback name alone: 未命名组 for zh and Untitled Group
// for en.
const auto zh = CanonicalLanguage::ZhHans;
const auto en = CanonicalLanguage::English;

// The cases also fix the order of the steps. Control characters go first: a dot, U+0085 and a dot
// become "..", which then counts as no name, and "\x01 Notes" loses the space that the control had
// shielded from trimming. Inner tabs are removed, not replaced, so "Re\tport" gives "Report". A
// name made of nothing but reserved characters takes the fallback rather than a row of
// underscores. The literal before "3" is split because a hex escape would otherwise swallow that
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeCases,
    ::testing::Values(
        SanitizeCase{"EachReservedCharacterBecomesOneUnderscore", "a/b: c?", zh, "a_b_ c_"},
        SanitizeCase{"AllTenReservedCharacters", "x/:\\?%*|\"<>y", en, "x__________y"},
        SanitizeCase{"OuterWhiteSpaceAndLineBreaksTrimmed", " \t Work plan \n", zh, "Work plan"},
        SanitizeCase{"ChineseKept", "财务 2024", zh, "财务 2024"},
        SanitizeCase{"SpacesOnlyZh", "   ", zh, "未命名组"},
        SanitizeCase{"SpacesOnlyEn", "   ", en, "Untitled Group"},
        SanitizeCase{"Empty", "", en, "Untitled Group"},
        SanitizeCase{"OneDot", ".", en, "Untitled Group"},
        SanitizeCase{"TwoDots", " .. ", zh, "未命名组"},
        SanitizeCase{"ThreeDotsAreAName", "...", zh, "..."},
        SanitizeCase{"OnlyReservedCharacters", "///", en, "Untitled Group"},
        SanitizeCase{"ControlCharactersRemoved", QString::fromUtf8("Re\tport\x01 Q\x1b" "3"), en, "Report Q3"},
        SanitizeCase{"OnlyControlCharacters", QString::fromUtf8("\x01\x02\x7f"), zh, "未命名组"},
        SanitizeCase{"ControlsAndReservedOnly", QString::fromUtf8("\x1b/:\x07"), en, "Untitled Group"},
        SanitizeCase{"DotsAroundAC1Control", QString::fromUtf8(".\xc2\x85."), en, "Untitled Group"},
        SanitizeCase{"SpaceLeftAtTheFrontByAControlIsTrimmed", QString::fromUtf8("\x01 Notes"), en, "Notes"}),
    [](const auto &info) { return std::string(info.param.name); });

// Has no language field, because each input keeps enough text that the fallback name never comes
// into play.
struct CapCase
{
    const char *name;
    QString input;
    QString expected;

    friend void PrintTo(const CapCase &value, std::ostream *out) { *out << value.name; }
};

class SanitizeCapCases : public ::testing::TestWithParam<CapCase>
{
};

TEST_P(SanitizeCapCases, CutsAt255BytesOnACharacterBoundary)
{
    const CapCase &param = GetParam();
    const QString result = GroupDestResolver::sanitize(param.input, CanonicalLanguage::English);
    EXPECT_EQ(result, param.expected);
    // The limit counts UTF-8 bytes, so the size is taken after encoding; the QString length would
    // be too small for anything beyond ASCII.
    EXPECT_LE(result.toUtf8().size(), maximumFileNameBytes);
    // Valid text: the cut never leaves half of a surrogate pair.
    EXPECT_EQ(QString::fromUtf8(result.toUtf8()), result);
}

// The inputs sit at or beyond the limit, with characters of different widths. For the flags, 31
// take 248 bytes and the next would reach 256. In the case with a trailing space, 254 letters and
// the space fill all 255 bytes, and trimming after the cut brings the result back to 254.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeCapCases,
    ::testing::Values(
        CapCase{"AsciiExactlyAtTheLimit", repeated("a", 255), repeated("a", 255)},
        CapCase{"Ascii", repeated("a", 300), repeated("a", 255)},
        // Three bytes each: 85 fit exactly.
        CapCase{"Cjk", repeated("档", 100), repeated("档", 85)},
        // One byte in front leaves room for 84 (253 bytes); the 85th would need 256.
        CapCase{"CjkAfterOneByte", "a" + repeated("档", 100), "a" + repeated("档", 84)},
        // Four bytes each: 63 fit (252), the 64th would need 256.
        CapCase{"Emoji", repeated(QString::fromUtf8("😀"), 70), repeated(QString::fromUtf8("😀"), 63)},
        // A flag is two scalars, eight bytes: 31 fit, never half a flag.
        CapCase{"Flags", repeated(QString::fromUtf8("🇨🇳"), 40), repeated(QString::fromUtf8("🇨🇳"), 31)},
        // A base letter and its combining accent stay together (three bytes a pair).
        CapCase{"CombiningMarks", repeated(QString::fromUtf8("e\xcc\x81"), 100),
                repeated(QString::fromUtf8("e\xcc\x81"), 85)},
        // The cut may end on a space; a name never ends with one.
        CapCase{"NoTrailingSpaceAfterTheCut", repeated("a", 254) + " bcd", repeated("a", 254)},
        // Reserved characters are replaced after the cut without changing the length.
        CapCase{"ReservedCharactersNearTheLimit", repeated("a", 253) + "/:xyz", repeated("a", 253) + "__"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- resolve --------------------------------------------------------------------------------------------------

TEST(GroupDestResolverResolve, SiblingsWithTheSameNameAreNumberedFromTheFirstCandidate)
{
    // Clashes ignore case, so "work" is the third candidate even though its spelling differs, and
    // it keeps that spelling in "work 3". Numbers follow list order, starting at 2 for the second
    // sibling. The slash at the end of the base must not be doubled in the results.
    const auto folders = GroupDestResolver::resolve(
        {group("P", "Projects"), group("A", "Work", "P"), group("B", "Work", "P"), group("C", "work", "P"),
         group("D", "Work", "P")},
        QString("/base/"), zh);
    EXPECT_EQ(folders.value("P"), "/base/Projects");
    EXPECT_EQ(folders.value("A"), "/base/Projects/Work");
    EXPECT_EQ(folders.value("B"), "/base/Projects/Work 2");
    EXPECT_EQ(folders.value("C"), "/base/Projects/work 3");
    EXPECT_EQ(folders.value("D"), "/base/Projects/Work 4");
}

TEST(GroupDestResolverResolve, AnotherGroupsOwnDestinationIsTakenWhateverItsCaseOrComposition)
{
    // The group with the destination comes later in the list; its folder is claimed before anything is derived.
    const auto folders = GroupDestResolver::resolve(
        {group("A", "work"), group("B", QString::fromUtf8("Cafe\xcc\x81")),
         group("C", "Other", std::nullopt, "/base/WORK/"),
         group("D", "x", std::nullopt, QString::fromUtf8("/base/caf\xc3\xa9"))},
        QString("/base"), en);
    EXPECT_EQ(folders.value("A"), "/base/work 2");
    // The derived name is written with a combining accent and a capital, the claimed folder with
    // one composed letter in lower case. They still count as the same folder, yet the result keeps
    // the group's own spelling.
    EXPECT_EQ(folders.value("B"), QString::fromUtf8("/base/Cafe\xcc\x81 2"));
    EXPECT_EQ(folders.value("C"), "/base/WORK");
    EXPECT_EQ(folders.value("D"), QString::fromUtf8("/base/caf\xc3\xa9"));
}

TEST(GroupDestResolverResolve, WithoutBaseFolderOnlyOwnDestinationsAndTheirChildrenGetFolders)
{
    const auto folders = GroupDestResolver::resolve(
        {group("Top", "Top"), group("Inner", "Inner", "Top", "/own/inner"), group("Deep", "Deep", "Inner"),
         group("Sibling", "Sibling", "Top")},
        std::nullopt, zh);
    // Comparing the whole map also proves what is absent. Top has nothing to stand on without a
    // base, and Sibling inherits that lack, while Deep can build on the destination of Inner.
    EXPECT_EQ(folders, (QHash<QString, QString>{{"Inner", "/own/inner"}, {"Deep", "/own/inner/Deep"}}));
}

TEST(GroupDestResolverResolve, AnEmptyBaseFolderIsNoFolder)
{
    // Joining a name to "" would give a relative path that a plan would resolve against the working directory.
    const auto folders = GroupDestResolver::resolve({group("A", "Work")}, QString(""), zh);
    // The group is left out of the map, just as with no base at all, instead of being mapped to a
    // bare name.
    EXPECT_TRUE(folders.isEmpty());
}

// A block, whether flow or calendar, gets no entry and adds no path level, even when it carries a
// destination. InFlow therefore lands in /b/Outer/Stage work, with neither "Pipeline" nor
// "/ignored" in its path, and InCal lands directly below the base.
TEST(GroupDestResolverResolve, BlocksPassTheirParentFolderToTheirGroups)
{
    const auto folders = GroupDestResolver::resolve(
        {group("Outer", "Outer"), group("Flow", "Pipeline", "Outer", "/ignored", Kind::Flow),
         group("Cal", "Calendar", std::nullopt, std::nullopt, Kind::Calendar), group("InFlow", "Stage work", "Flow"),
         group("InCal", "Day", "Cal")},
        QString("/b"), en);
    EXPECT_EQ(folders, (QHash<QString, QString>{
                           {"Outer", "/b/Outer"}, {"InFlow", "/b/Outer/Stage work"}, {"InCal", "/b/Day"}}));
}

// Folders are handed out from the top-level groups downwards. C1 and C2 point at each other, so no
// top-level group leads to them, and C3 is lost with them because its parent is C1.
TEST(GroupDestResolverResolve, BrokenParentLinks)
{
    const auto folders = GroupDestResolver::resolve(
        {group("Self", "Self", "Self"), group("Orphan", "Orphan", "Gone"), group("C1", "C1", "C2"),
         group("C2", "C2", "C1"), group("C3", "C3", "C1")},
        QString("/b"), en);
    // Self-parented and orphaned groups are top-level; a parent cycle is never reached.
    EXPECT_EQ(folders, (QHash<QString, QString>{{"Self", "/b/Self"}, {"Orphan", "/b/Orphan"}}));
}

TEST(GroupDestResolverResolve, DuplicateIdsInACycleEndTheWalk)
{
    // Ids are unique in a space; a list that repeats one must still not loop.
    const auto folders = GroupDestResolver::resolve(
        {group("A", "A"), group("B", "B", "A"), group("A", "A again", "B")}, QString("/b"), en);
    // The folder of A is not asserted, because two records claim that id. What counts is that the
    // call returns and that B is placed below the first A.
    EXPECT_EQ(folders.value("B"), "/b/A/B");
}

// The last argument gives single top-level groups a directory that replaces the base: A goes below
// /stage, while the empty entry for B falls back to /base. Trailing slashes are dropped, except
// that "/" must stay "/" and must not yield "//Under root" for its child.
TEST(GroupDestResolverResolve, RootDirectoriesAndDestinationsAreNormalized)
{
    const auto folders = GroupDestResolver::resolve(
        {group("A", "Alpha"), group("B", "Beta"), group("R", "Root", std::nullopt, "/"),
         group("S", "Slashes", std::nullopt, "/data///"), group("Under", "Under root", "R")},
        QString("/base"), zh, {{"A", "/stage///"}, {"B", ""}});
    EXPECT_EQ(folders.value("A"), "/stage/Alpha");
    EXPECT_EQ(folders.value("B"), "/base/Beta");
    EXPECT_EQ(folders.value("R"), "/");
    EXPECT_EQ(folders.value("S"), "/data");
    EXPECT_EQ(folders.value("Under"), "/Under root");
}

// Uniqueness is judged on the sanitized names. B, C and D have different raw names, but all three
// end up as the fallback and so need numbers.
TEST(GroupDestResolverResolve, NamesThatBecomeFoldersAreSanitized)
{
    const auto folders = GroupDestResolver::resolve(
        {group("A", "a/b: c?"), group("B", "///"), group("C", QString::fromUtf8("\x01\x02")), group("D", "..")},
        QString("/b"), zh);
    EXPECT_EQ(folders.value("A"), "/b/a_b_ c_");
    EXPECT_EQ(folders.value("B"), "/b/未命名组");
    EXPECT_EQ(folders.value("C"), "/b/未命名组 2");
    EXPECT_EQ(folders.value("D"), "/b/未命名组 3");
}

// The name takes 1 + 84 * 3 = 253 bytes. With " 2" it fills exactly 255, but " 10" would make 256,
// so one three-byte character is given up: 1 + 83 * 3 + 3 = 253.
TEST(GroupDestResolverResolve, NumberedFolderNamesStayWithin255Bytes)
{
    // Eleven siblings with a name of 253 bytes: the number takes the end of the name once it no longer fits beside
    // it, never the reverse.
    const QString longName = "a" + repeated("档", 84);
    std::vector<GroupRecord> groups;
    // G0 stays without a number and G1 gets 2, so G9 is the first to need two digits.
    for (int i = 0; i < 11; ++i)
        groups.push_back(group(QString("G%1").arg(i), longName));
    const auto folders = GroupDestResolver::resolve(groups, QString("/b"), zh);

    ASSERT_EQ(folders.size(), 11);
    EXPECT_EQ(folders.value("G0"), "/b/" + longName);
    EXPECT_EQ(folders.value("G1"), "/b/" + longName + " 2");
    EXPECT_EQ(folders.value("G9"), "/b/a" + repeated("档", 83) + " 10");
    EXPECT_EQ(folders.value("G10"), "/b/a" + repeated("档", 83) + " 11");
    // Shortening could make two names equal again, so the folders are collected in a set to show
    // that all eleven still differ.
    QSet<QString> distinct;
    for (const QString &folder : folders) {
        // Drops the leading "/b/", since the limit applies to one path component and not to the
        // whole path.
        const QString component = folder.mid(3);
        EXPECT_LE(component.toUtf8().size(), maximumFileNameBytes) << component.toStdString();
        distinct.insert(folder);
    }
    EXPECT_EQ(distinct.size(), 11);
}

// The name is only 129 UTF-16 units long but takes 255 bytes, so a limit measured on the QString
// length would leave it uncut and the number would push it over.
TEST(GroupDestResolverResolve, NumberedEmojiNamesAreCutOnWholeCharacters)
{
    const QString emoji = QString::fromUtf8("😀");
    const QString name = repeated(emoji, 63) + "abc";
    const auto folders = GroupDestResolver::resolve({group("A", name), group("B", name)}, QString("/b"), en);
    // 252 + 3 bytes fit; with " 2" only 253 bytes are left for the name: the 63 emoji and one letter.
    EXPECT_EQ(folders.value("A"), "/b/" + repeated(emoji, 63) + "abc");
    EXPECT_EQ(folders.value("B"), "/b/" + repeated(emoji, 63) + "a 2");
}

// ---- resolveFlowMove ------------------------------------------------------------------------------------------

class FlowMove : public ::testing::Test
{
protected:
    // GoogleTest creates a new fixture object for each test, so groups or cards that one test
    // appends are never seen by another.
    void SetUp() override
    {
        GroupRecord block = group("F", "Pipeline", std::nullopt, std::nullopt, Kind::Flow);
        // Covers the ways a stage can stand to a folder: S1 and S3 have one, S1 with a slash to be
        // dropped, S2 has none, and S4 has an empty one, which must count as none.
        block.blockConfig = BlockConfig({BlockConfig::Stage{"S1", "Todo", std::nullopt, "/dest/todo/"},
                                         BlockConfig::Stage{"S2", "Doing", std::nullopt, std::nullopt},
                                         BlockConfig::Stage{"S3", "Done", std::nullopt, "/dest/done"},
                                         BlockConfig::Stage{"S4", "Blank", std::nullopt, ""}});
        // N1 and N2 share a name and a parent, so their order decides that N2 becomes "Beta 2". L3
        // has its own destination, which wins over the /dest/done of its stage. Cy1 and Cy2 are
        // each other's parent, so a climb from a card to its block has to stop by itself.
        groups = {
            block,
            lane("L1", "Alpha", "F", "S1"),
            group("N1", "Beta", "L1"),
            group("N2", "Beta", "L1"),
            lane("L2", "Gamma", "F", "S2"),
            lane("L3", "Delta", "F", "S3", "/own/delta/"),
            lane("L4", "Odd", "F", "S-unknown"),
            lane("L5", "Loose lane", "F", std::nullopt),
            group("Out", "Elsewhere"),
            group("Cy1", "Cycle one", "Cy2"),
            group("Cy2", "Cycle two", "Cy1"),
        };
        // Between them the cards cover each way to be inside or outside the block. c9, c10 and c11
        // do not belong to F and must appear neither among the directories nor among the skipped
        // files.
        cards = {
            card("c1", "r1", "F", "S1"),          // directly in a stage with a folder
            card("c2", "r2", "L1"),               // in a lane
            card("c3", "r3", "N1"),               // nested in a lane
            card("c4", "r4", "L2"),               // stage without a destination
            card("c5", "r4", "L2"),               // the same file again
            card("c6", "r6", "F"),                // in the block, in no stage
            card("c7", "r7", "L4"),               // lane of a stage the block does not have
            card("c8", "r8", "L3"),               // lane with its own destination
            card("c9", "r9", std::nullopt),       // loose
            card("c10", "r10", "Out"),            // another group
            card("c11", "r11", "Cy1"),            // group in a parent cycle
            card("c12", "r12", "N2"),             // second nested group of the same name
            card("c13", "r13", "F", "S4"),        // stage with an empty destination
            card("c14", "r14", "L5"),             // lane in no stage
        };
    }

    std::vector<GroupRecord> groups;
    std::vector<CardRecord> cards;
};

// Without a stage id the whole block is resolved. Files under S1 and S3 get directories, the rest
// of the block is reported as skipped, and the block's own name never enters a path.
TEST_F(FlowMove, WholeBlock)
{
    const auto resolution = GroupDestResolver::resolveFlowMove("F", std::nullopt, groups, cards, en);
    ASSERT_TRUE(resolution);

    Resolution expected;
    expected.blockId = "F";
    expected.blockName = "Pipeline";
    expected.directoriesByCardId = {{"c1", "/dest/todo"},
                                    {"c2", "/dest/todo/Alpha"},
                                    {"c3", "/dest/todo/Alpha/Beta"},
                                    {"c12", "/dest/todo/Alpha/Beta 2"},
                                    {"c8", "/own/delta"}};
    // L2, L4 and L5 are missing on purpose: no folder can be derived for a lane whose stage has
    // none or is not known.
    expected.groupDirectories = {{"L1", "/dest/todo/Alpha"},
                                 {"N1", "/dest/todo/Alpha/Beta"},
                                 {"N2", "/dest/todo/Alpha/Beta 2"},
                                 {"L3", "/own/delta"}};
    // The context holds the stage name and then the group names as the user sees them. r12
    // therefore says "Beta" although its folder is "Beta 2", and r8 keeps "Done" although its lane
    // moves elsewhere.
    expected.contextByRefId = {{"r1", {"Todo"}},
                               {"r2", {"Todo", "Alpha"}},
                               {"r3", {"Todo", "Alpha", "Beta"}},
                               {"r12", {"Todo", "Alpha", "Beta"}},
                               {"r8", {"Done", "Delta"}}};
    // Unsorted first (no slot, an unknown stage, a lane in no stage), then the stages in their order.
    expected.skippedColumns = {Column{std::nullopt, std::nullopt, 3}, Column{"S2", "Doing", 1},
                               Column{"S4", "Blank", 1}};
    // The members are compared one by one first, so that a failure shows which of them differs
    // before the whole object is compared.
    EXPECT_EQ(resolution->directoriesByCardId, expected.directoriesByCardId);
    EXPECT_EQ(resolution->groupDirectories, expected.groupDirectories);
    EXPECT_EQ(resolution->contextByRefId, expected.contextByRefId);
    EXPECT_EQ(resolution->skippedColumns, expected.skippedColumns);
    EXPECT_EQ(*resolution, expected);
    // Counts files, not cards: 3 unsorted, 1 in S2 and 1 in S4. c4 and c5 both refer to r4 and
    // therefore count once.
    EXPECT_EQ(resolution->skippedFileCount(), 5);
    // A column without a stage id gets a fixed id, while the others put a prefix before theirs, so
    // a stage that happened to be called "unsorted" could not collide with it.
    EXPECT_EQ(resolution->skippedColumns[0].id(), "unsorted");
    EXPECT_EQ(resolution->skippedColumns[1].id(), "stage:S2");
}

TEST_F(FlowMove, OneStageWithAFolder)
{
    const auto resolution = GroupDestResolver::resolveFlowMove("F", QString("S1"), groups, cards, zh);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->stageName, "Todo");
    EXPECT_EQ(resolution->directoriesByCardId, (QHash<QString, QString>{{"c1", "/dest/todo"},
                                                                         {"c2", "/dest/todo/Alpha"},
                                                                         {"c3", "/dest/todo/Alpha/Beta"},
                                                                         {"c12", "/dest/todo/Alpha/Beta 2"}}));
    // Groups of other stages are not resolved, even with a destination of their own.
    EXPECT_EQ(resolution->groupDirectories.keys().size(), 3);
    EXPECT_FALSE(resolution->groupDirectories.contains("L3"));
    // With one stage chosen, the unsorted cards and the stages without a folder lie outside the
    // request and are not reported as skipped.
    EXPECT_TRUE(resolution->skippedColumns.isEmpty());
}

// A known stage without a folder still gives a result, unlike an unknown stage. The result has
// nothing to move, and its skipped column tells the caller why.
TEST_F(FlowMove, OneStageWithoutAFolder)
{
    const auto resolution = GroupDestResolver::resolveFlowMove("F", QString("S2"), groups, cards, zh);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->stageName, "Doing");
    EXPECT_TRUE(resolution->directoriesByCardId.isEmpty());
    EXPECT_TRUE(resolution->groupDirectories.isEmpty());
    EXPECT_TRUE(resolution->contextByRefId.isEmpty());
    EXPECT_EQ(resolution->skippedColumns, (QList<Column>{Column{"S2", "Doing", 1}}));
}

// "a/b" becomes "a_b", which differs from "A_B" in case alone, so the later lane is numbered. The
// card in L7 must follow its lane to the numbered folder.
TEST_F(FlowMove, StageFolderNamesAreSanitizedAndUniqueWithinTheStage)
{
    groups.push_back(lane("L6", "a/b", "F", "S1"));
    groups.push_back(lane("L7", "A_B", "F", "S1"));
    cards.push_back(card("c15", "r15", "L7"));
    const auto resolution = GroupDestResolver::resolveFlowMove("F", QString("S1"), groups, cards, en);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->groupDirectories.value("L6"), "/dest/todo/a_b");
    EXPECT_EQ(resolution->groupDirectories.value("L7"), "/dest/todo/A_B 2");
    EXPECT_EQ(resolution->directoriesByCardId.value("c15"), "/dest/todo/A_B 2");
}

// Contexts are keyed by file and directories by card. c2 and c16 share r2, so the later card
// overwrites the one context entry, while both cards keep their own directories.
TEST_F(FlowMove, LaterCardOfTheSameFileReplacesTheContext)
{
    cards.push_back(card("c16", "r2", "N1"));
    const auto resolution = GroupDestResolver::resolveFlowMove("F", std::nullopt, groups, cards, en);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->contextByRefId.value("r2"), (QStringList{"Todo", "Alpha", "Beta"}));
    EXPECT_EQ(resolution->directoriesByCardId.value("c2"), "/dest/todo/Alpha");
    EXPECT_EQ(resolution->directoriesByCardId.value("c16"), "/dest/todo/Alpha/Beta");
}

struct NoResolutionCase
{
    const char *name;
    QString blockId;
    std::optional<QString> stageId;

    friend void PrintTo(const NoResolutionCase &value, std::ostream *out) { *out << value.name; }
};

// Takes the parameter interface alone, because FlowMove already derives from ::testing::Test and
// TestWithParam would bring in that base a second time.
class FlowMoveRefused : public FlowMove, public ::testing::WithParamInterface<NoResolutionCase>
{
};

// The added groups each miss one condition: the calendar has a configuration but the wrong kind,
// Bare has the right kind but no configuration, and PlainCfg has usable stages but is a plain
// group.
TEST_P(FlowMoveRefused, GivesNothing)
{
    GroupRecord calendar = group("Cal", "Calendar", std::nullopt, std::nullopt, Kind::Calendar);
    calendar.blockConfig = BlockConfig::defaultCalendar();
    groups.push_back(calendar);
    groups.push_back(group("Bare", "Flow without configuration", std::nullopt, std::nullopt, Kind::Flow));
    GroupRecord plainWithConfig = group("PlainCfg", "Plain", std::nullopt, std::nullopt);
    plainWithConfig.blockConfig = BlockConfig({BlockConfig::Stage{"S1", "Todo", std::nullopt, "/x"}});
    groups.push_back(plainWithConfig);

    EXPECT_FALSE(GroupDestResolver::resolveFlowMove(GetParam().blockId, GetParam().stageId, groups, cards, en));
}

// S-unknown is the slot of lane L4, yet F has no stage with that id. A slot on a lane does not
// bring a stage into being, so the request is refused just like S9.
INSTANTIATE_TEST_SUITE_P(Cases, FlowMoveRefused,
                         ::testing::Values(NoResolutionCase{"UnknownBlock", "Nope", std::nullopt},
                                           NoResolutionCase{"PlainGroup", "PlainCfg", std::nullopt},
                                           NoResolutionCase{"CalendarBlock", "Cal", std::nullopt},
                                           NoResolutionCase{"FlowWithoutConfiguration", "Bare", std::nullopt},
                                           NoResolutionCase{"UnknownStage", "F", QString("S9")},
                                           NoResolutionCase{"StageOfAnotherBlock", "F", QString("S-unknown")}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zelvo
