/*
 * Checks the plan that decides into which folder each file of a selection is moved. capture
 * collects the cards, gives each one a target and builds one destination row per target, along
 * with a proposed mode. The tests then edit that plan, setting row folders, a common folder, the
 * mode or a stage filter, and resolve turns it into a directory per card and a set of files left
 * without one. Most tables read the same fixed space, kGroups and kCards, so their ids only make
 * sense against those two lists.
 */
#include "kit/coordinator/core/selection_move.h"

#include "kit/base/canonical_language.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace zelvo {
namespace {

using Kind = GroupRecord::Kind;
using Mode = SelectionMove::Mode;
using Target = SelectionMove::Target;

// The name equals the id, so expected folders such as "/keep/P/P1" can be read straight off the
// group ids.
GroupRecord moveGroup(const QString &id, Kind kind = Kind::Plain, std::optional<QString> parent = {},
                  std::optional<QString> dest = {}, std::optional<QString> slot = {})
{
    GroupRecord g;
    g.id = id;
    g.name = id;
    g.kind = kind;
    g.parentId = std::move(parent);
    g.suggestedDest = std::move(dest);
    g.slot = std::move(slot);
    return g;
}

// The lanes live in the block configuration and not in child groups; a card or group joins one by
// naming the stage id in its slot.
GroupRecord moveFlow(const QString &id, QList<BlockConfig::Stage> stages)
{
    GroupRecord g = moveGroup(id, Kind::Flow);
    g.blockConfig = BlockConfig(std::move(stages));
    return g;
}

// The title "Stage s1" differs from the id "s1", so the expected rows show that a lane is listed
// by its title.
BlockConfig::Stage moveStage(const QString &id, std::optional<QString> destination = {})
{
    return {id, QStringLiteral("Stage ") + id, std::nullopt, std::move(destination)};
}

// Card id and file reference are separate because two cards may stand for one file, as i and j do
// below.
CardRecord moveCard(const QString &id, const QString &ref, std::optional<QString> groupId = {},
                std::optional<QString> slot = {})
{
    CardRecord c;
    c.id = id;
    c.fileRefId = ref;
    c.groupId = std::move(groupId);
    c.slot = std::move(slot);
    return c;
}

// Keeps the order of the cards, so the comparisons also check the order in which they were taken.
QStringList takenIds(const std::vector<CardRecord> &cards)
{
    QStringList ids;
    for (const CardRecord &c : cards)
        ids.append(c.id);
    return ids;
}

/// A row as the tests write it: target, name, directory, file count, remembered.
struct MoveRow
{
    Target id;
    std::optional<QString> name;
    std::optional<QString> directory;
    int fileCount;
    bool canRemember;
};

// Destinations are compared as whole vectors, so each expected row also fixes its position and
// every field listed here.
std::vector<SelectionMove::Destination> moveRows(const std::vector<MoveRow> &list)
{
    std::vector<SelectionMove::Destination> result;
    for (const MoveRow &row : list)
        result.push_back({row.id, row.name, row.directory, row.fileCount, row.canRemember});
    return result;
}

// A space with nesting, a calendar, a flow block with lanes and loose cards.
//   P (plain, remembers /keep/P)  > P1 (plain) > P2 (plain)
//   C (calendar) > C1 (plain)
//   F (flow: s1 → /flow/s1, s2, s3 without cards) > FG (plain, in lane s2)
const std::vector<GroupRecord> kGroups = {
    moveGroup("P", Kind::Plain, {}, "/keep/P"),
    moveGroup("P1", Kind::Plain, "P"),
    moveGroup("P2", Kind::Plain, "P1"),
    moveGroup("C", Kind::Calendar),
    moveGroup("C1", Kind::Plain, "C"),
    moveFlow("F", {moveStage("s1", "/flow/s1"), moveStage("s2"), moveStage("s3")}),
    moveGroup("FG", Kind::Plain, "F", {}, "s2"),
};
// Cards e to h cover the ways into a lane: e names s1 itself, f has no slot and gets s2 through
// its group FG, g names none, and h names one the flow lacks. The last two both count as unstaged.
const std::vector<CardRecord> kCards = {
    moveCard("a", "ra", "P"),
    moveCard("b", "rb", "P1"),
    moveCard("c", "rc", "P2"),
    moveCard("d", "rd", "C1"),
    moveCard("e", "re", "F", "s1"),
    moveCard("f", "rf", "FG"),
    moveCard("g", "rg", "F"),       // unstaged
    moveCard("h", "rh", "F", "gone"), // names a lane that no longer exists
    moveCard("i", "ri"),
    moveCard("j", "ri"), // the same file as i
};

TEST(SelectionMoveCapture, Table)
{
    struct Case
    {
        const char *name;
        QSet<QString> groupIds;
        QSet<QString> cardIds;
        QStringList taken;
        std::map<QString, Target> targets;
        std::vector<MoveRow> destinations;
        Mode mode;
        int duplicateCount;
        QSet<QString> roots;
    };
    const Target p = Target::group("P");
    // A duplicate is a card reached again or a second card of a file already counted. With P and
    // P1 selected, P brings a, b and c, and P1 brings b and c again, which makes 2. Cards i and j
    // are both taken but share "ri", so their row counts 1 file and there is 1 duplicate. The mode
    // is Common where the roots are empty or just a calendar, and Individual once a plain group, a
    // flow or an unknown id is among them.
    const std::vector<Case> cases = {
        {"a group and its subgroup: only the outer is a root, nested cards count twice",
         {"P", "P1"}, {}, {"a", "b", "c"},
         {{"a", p}, {"b", p}, {"c", p}},
         {{p, "P", "/keep/P", 3, true}}, Mode::Individual, 2, {"P"}},
        {"a card and its group: taken once under the group",
         {"P"}, {"b"}, {"a", "b", "c"},
         {{"a", p}, {"b", p}, {"c", p}},
         {{p, "P", "/keep/P", 3, true}}, Mode::Individual, 1, {"P"}},
        {"two cards of one file: the row counts the file once",
         {}, {"i", "j"}, {"i", "j"},
         {{"i", Target::files()}, {"j", Target::files()}},
         {{Target::files(), {}, {}, 1, false}}, Mode::Common, 1, {}},
        {"only a calendar block: common, its row remembers nothing",
         {"C"}, {}, {"d"},
         {{"d", Target::group("C")}},
         {{Target::group("C"), "C", {}, 1, false}}, Mode::Common, 0, {"C"}},
        {"a flow block: lanes in stage order, empty lanes and stale lanes fold away",
         {"F"}, {}, {"e", "f", "g", "h"},
         {{"e", Target::stageOf("F", "s1")}, {"f", Target::stageOf("F", "s2")},
          {"g", Target::stageOf("F", {})}, {"h", Target::stageOf("F", {})}},
         {{Target::stageOf("F", "s1"), "Stage s1", "/flow/s1", 1, true},
          {Target::stageOf("F", "s2"), "Stage s2", {}, 1, true},
          {Target::stageOf("F", {}), {}, {}, 2, false}},
         Mode::Individual, 0, {"F"}},
        {"a subgroup and a loose card: the subgroup owns its cards",
         {"P1"}, {"i"}, {"b", "c", "i"},
         {{"b", Target::group("P1")}, {"c", Target::group("P1")}, {"i", Target::files()}},
         {{Target::group("P1"), "P1", {}, 2, true}, {Target::files(), {}, {}, 1, false}},
         Mode::Individual, 0, {"P1"}},
        {"an unknown group id is a root of its own and asks for individual folders",
         {"ghost"}, {"i"}, {"i"}, {{"i", Target::files()}},
         {{Target::files(), {}, {}, 1, false}}, Mode::Individual, 0, {"ghost"}},
        {"nothing selected", {}, {}, {}, {}, {}, Mode::Common, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionMove move = SelectionMove::capture(c.groupIds, c.cardIds, kGroups, kCards);
        EXPECT_EQ(takenIds(move.cards), c.taken);
        // The size check rules out extra entries, which the loop below cannot see because it only
        // looks up the expected ids.
        EXPECT_EQ(move.targetByCardId.size(), qsizetype(c.targets.size()));
        for (const auto &[cardId, target] : c.targets)
            EXPECT_EQ(move.targetByCardId.value(cardId), target) << cardId.toStdString();
        EXPECT_EQ(move.destinations, moveRows(c.destinations));
        EXPECT_EQ(move.mode, c.mode);
        EXPECT_EQ(move.duplicateCount, c.duplicateCount);
        EXPECT_EQ(move.rootGroupIds, c.roots);
        // Counts the ids as selected, before nested ones are folded: P with P1 is 2 items although
        // only P is a root, and an unknown id counts too.
        EXPECT_EQ(move.selectedItemCount, int(c.groupIds.size() + c.cardIds.size()));
        // What capture starts from in every case: group folders are kept, and no common folder is
        // picked, even where the mode is Common.
        EXPECT_TRUE(move.keepGroupFolders);
        EXPECT_FALSE(move.commonDirectory);
    }
}

TEST(SelectionMoveCapture, ACycleInStoredParentsEndsTheWalk)
{
    // X and Y are each other's parent, so going down from X reaches Y and then X again. Both cards
    // must be taken once, and y belongs to X because X is the selected root.
    const std::vector<GroupRecord> groups = {moveGroup("X", Kind::Plain, "Y"), moveGroup("Y", Kind::Plain, "X")};
    const SelectionMove move = SelectionMove::capture({"X"}, {}, groups, {moveCard("x", "rx", "X"), moveCard("y", "ry", "Y")});
    EXPECT_EQ(takenIds(move.cards), QStringList({"x", "y"}));
    EXPECT_EQ(move.targetByCardId.value("y"), Target::group("X"));
}

TEST(SelectionMoveScope, StageFilterNarrowsOnlyASingleFlowBlock)
{
    struct Case
    {
        const char *name;
        QSet<QString> groupIds;
        QSet<QString> cardIds;
        std::optional<QString> filter;
        QStringList scoped;
        std::vector<Target> visible;
    };
    const Target unstaged = Target::stageOf("F", {});
    // An unset filter and an empty one differ: unset shows all lanes, while an empty string
    // selects the unstaged one, which holds g and h. In the last row the loose card i joins the
    // flow, so the selection is no longer a single block and the same empty filter hides nothing.
    const std::vector<Case> cases = {
        {"no filter", {"F"}, {}, {}, {"e", "f", "g", "h"},
         {Target::stageOf("F", "s1"), Target::stageOf("F", "s2"), unstaged}},
        {"the empty filter is the unstaged lane", {"F"}, {}, QString(), {"g", "h"}, {unstaged}},
        {"one lane", {"F"}, {}, QStringLiteral("s2"), {"f"}, {Target::stageOf("F", "s2")}},
        {"a lane without cards", {"F"}, {}, QStringLiteral("s3"), {}, {}},
        {"not a single block: the filter has no effect", {"F"}, {"i"}, QString(), {"e", "f", "g", "h", "i"},
         {Target::stageOf("F", "s1"), Target::stageOf("F", "s2"), unstaged, Target::files()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SelectionMove move = SelectionMove::capture(c.groupIds, c.cardIds, kGroups, kCards);
        // capture takes no filter; scopedCards and visibleDestinations apply it when they are
        // called, so it can be set on a finished plan.
        move.stageFilter = c.filter;
        EXPECT_EQ(takenIds(move.scopedCards()), c.scoped);
        std::vector<Target> visible;
        for (const SelectionMove::Destination &row : move.visibleDestinations())
            visible.push_back(row.id);
        EXPECT_EQ(visible, c.visible);
    }
    // The flow must be the entire selection. Adding card e is enough to lose that, although e
    // already lies in F and brings no new file, and a lone plain group does not qualify either.
    EXPECT_TRUE(SelectionMove::capture({"F"}, {}, kGroups, kCards).singleFlow().has_value());
    EXPECT_FALSE(SelectionMove::capture({"F"}, {"e"}, kGroups, kCards).singleFlow().has_value());
    EXPECT_FALSE(SelectionMove::capture({"P"}, {}, kGroups, kCards).singleFlow().has_value());
}

// Does what picking a folder for one row would do. A target without a row changes nothing and
// raises no error, so a wrong target only shows in the expectations that follow.
void setMoveRow(SelectionMove &move, const Target &target, const std::optional<QString> &directory)
{
    for (SelectionMove::Destination &row : move.destinations) {
        if (row.id == target)
            row.directory = directory;
    }
}

TEST(SelectionMoveResolve, Table)
{
    struct Case
    {
        const char *name;
        std::function<void(SelectionMove &)> edit;
        QHash<QString, QString> folders;
        QSet<QString> unbound;
    };
    // Together with the loose cards these roots cover all ten cards of kCards, so a card that is
    // missing from the expected folders has to turn up, by its file, among the unbound.
    const QSet<QString> all = {"P", "C", "F"};
    const QSet<QString> loose = {"i", "j"};
    // In individual mode the row's folder stands for the root itself, so c, in P2 under P1 under
    // P, goes to "/keep/P/P1/P2" without a second P. In common mode the plain root becomes a
    // folder too, giving "/all/into/P/P1/P2", but the blocks C and F do not: d goes to
    // "/all/into/C1" and f to "/all/into/FG".
    const std::vector<Case> cases = {
        {"individual: nested groups become subfolders, lanes keep their folders, groups in a lane nest there",
         [](SelectionMove &m) {
             // The rows of P and s1 are not set here because capture already filled them with the
             // folders that the group and the stage remember.
             setMoveRow(m, Target::group("C"), "/cal");
             // The trailing slash is dropped in the result: f ends up in "/flow/s2/FG".
             setMoveRow(m, Target::stageOf("F", "s2"), "/flow/s2/");
             // One row serves both g, which names no lane, and h, whose lane is gone.
             setMoveRow(m, Target::stageOf("F", {}), "/flow/unsorted");
             setMoveRow(m, Target::files(), "/loose");
         },
         {{"a", "/keep/P"}, {"b", "/keep/P/P1"}, {"c", "/keep/P/P1/P2"}, {"d", "/cal/C1"}, {"e", "/flow/s1"},
          {"f", "/flow/s2/FG"}, {"g", "/flow/unsorted"}, {"h", "/flow/unsorted"}, {"i", "/loose"}, {"j", "/loose"}},
         {}},
        {"individual: rows without a usable folder leave their files unbound",
         [](SelectionMove &m) {
             // A relative path is not usable, and there is no return to the remembered "/keep/P":
             // the files of P, P1 and P2 all stay unbound.
             setMoveRow(m, Target::group("P"), "relative/P");
             // A directory that is set but empty counts the same as none. The rows for s2, the
             // unstaged lane and the loose files have none at all, so only e keeps a folder.
             setMoveRow(m, Target::group("C"), QString());
         },
         {{"e", "/flow/s1"}},
         {"ra", "rb", "rc", "rd", "rf", "rg", "rh", "ri"}},
        {"common, keeping group folders: groups nest inside the common folder, remembered folders are ignored",
         [](SelectionMove &m) {
             m.mode = Mode::Common;
             // Written untidily so that the case also covers path cleaning: every result starts
             // with "/all/into".
             m.commonDirectory = "/all/./into//";
         },
         {{"a", "/all/into/P"}, {"b", "/all/into/P/P1"}, {"c", "/all/into/P/P1/P2"}, {"d", "/all/into/C1"},
          {"e", "/all/into"}, {"f", "/all/into/FG"}, {"g", "/all/into"}, {"h", "/all/into"}, {"i", "/all/into"},
          {"j", "/all/into"}},
         {}},
        {"common without group folders: every file straight into the common folder",
         [](SelectionMove &m) {
             m.mode = Mode::Common;
             m.commonDirectory = "/all";
             // With the default, true, the groups would nest below "/all" as in the case before.
             m.keepGroupFolders = false;
         },
         {{"a", "/all"}, {"b", "/all"}, {"c", "/all"}, {"d", "/all"}, {"e", "/all"}, {"f", "/all"}, {"g", "/all"},
          {"h", "/all"}, {"i", "/all"}, {"j", "/all"}},
         {}},
        {"common without a folder picked: nothing is bound",
         [](SelectionMove &m) { m.mode = Mode::Common; },
         {},
         {"ra", "rb", "rc", "rd", "re", "rf", "rg", "rh", "ri"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SelectionMove move = SelectionMove::capture(all, loose, kGroups, kCards);
        c.edit(move);
        const SelectionMove::Resolution resolution = move.resolve(CanonicalLanguage::ZhHans);
        // Comparing whole maps also shows that unbound cards get no entry. Unbound files are
        // listed by reference, so i and j appear there once, as "ri".
        EXPECT_EQ(resolution.directoriesByCardId, c.folders);
        EXPECT_EQ(resolution.unboundRefIds, c.unbound);
    }
}

TEST(SelectionMoveResolve, SiblingsWhoseNamesDifferOnlyInCaseGetDistinctFolders)
{
    // On a file system that ignores case, "Photos" and "photos" would be one folder and mix the
    // files of two groups. The first sibling keeps its name and the second gets a number, "photos
    // 2".
    GroupRecord upper = moveGroup("G1", Kind::Plain, "P");
    upper.name = "Photos";
    GroupRecord lower = moveGroup("G2", Kind::Plain, "P");
    lower.name = "photos";
    GroupRecord untitled = moveGroup("G3", Kind::Plain, "P");
    // A group without a name still needs a folder name, which is taken from the language passed to
    // resolve; English gives "Untitled Group".
    untitled.name = "";
    const std::vector<GroupRecord> groups = {moveGroup("P"), upper, lower, untitled};
    const std::vector<CardRecord> cards = {moveCard("a", "ra", "G1"), moveCard("b", "rb", "G2"), moveCard("c", "rc", "G3")};
    SelectionMove move = SelectionMove::capture({"P"}, {}, groups, cards);
    setMoveRow(move, Target::group("P"), "/dst");
    EXPECT_EQ(move.resolve(CanonicalLanguage::English).directoriesByCardId,
              (QHash<QString, QString>{{"a", "/dst/Photos"}, {"b", "/dst/photos 2"}, {"c", "/dst/Untitled Group"}}));
}

TEST(SelectionMoveResolve, TheScopeLimitsWhatIsResolved)
{
    SelectionMove move = SelectionMove::capture({"F"}, {}, kGroups, kCards);
    // Only s2 gets a folder. The unstaged lane has none, so g and h would be unbound if the whole
    // flow were resolved.
    setMoveRow(move, Target::stageOf("F", "s2"), "/two");
    move.stageFilter = "s2";
    const SelectionMove::Resolution resolution = move.resolve(CanonicalLanguage::ZhHans);
    EXPECT_EQ(resolution.directoriesByCardId, (QHash<QString, QString>{{"f", "/two/FG"}}));
    // The filter limits both results: g and h are outside the scope and so are not reported as
    // unbound, just as e gets no directory despite its remembered one.
    EXPECT_TRUE(resolution.unboundRefIds.isEmpty());
}

} // namespace
} // namespace zelvo
