// The payloads of tool results: canvas mutations, imperative actions, their texts, and the command errors tools throw.

#include "kit/tools/canvas_mutation.h"
#include "kit/tools/command_error.h"
#include "kit/tools/imperative_action.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// "é" written precomposed and as "e" with a combining acute accent.
const QString kComposedName = QStringLiteral("r\u00e9sum\u00e9");
// The two strings differ in length, 6 UTF-16 units against 8, so a plain QString comparison calls
// them unequal. The rows below that use both and expect equality pass only if names and
// instructions are compared by canonical equivalence.
const QString kDecomposedName = QStringLiteral("re\u0301sume\u0301");

// Ids given to createGroup and setGroupsCollapsed form sets, so {"a", "b", "c"} equals {"c", "a",
// "b"}. Slot assignments, the files inside one and partition buckets are lists, where a swap makes
// a different mutation. An assignment with no stage also differs from one whose stage is an empty
// string, and the same buckets under partition and subdivide stay unequal because the case itself
// counts.
TEST(CanvasMutationTest, EqualityComparesSetsAsSetsAndListsInOrder)
{
    using M = CanvasMutation;
    // Each row pairs two values with the expected verdict. A pair differs in one respect only, so
    // a failing row points at the field whose comparison changed.
    const struct
    {
        const char *name;
        M a;
        M b;
        bool equal;
    } cases[] = {
        {"createGroup: the same ids in another order", M::createGroup("报告", {"a", "b", "c"}),
         M::createGroup("报告", {"c", "a", "b"}), true},
        {"createGroup: canonically equivalent names", M::createGroup(kComposedName, {"a"}),
         M::createGroup(kDecomposedName, {"a"}), true},
        {"createGroup: another name", M::createGroup("报告", {"a"}), M::createGroup("合同", {"a"}), false},
        {"setGroupsCollapsed: group sets in another order", M::setGroupsCollapsed({"g1", "g2"}, true, false),
         M::setGroupsCollapsed({"g2", "g1"}, true, false), true},
        {"setGroupsCollapsed: requestedAll differs", M::setGroupsCollapsed({}, true, true),
         M::setGroupsCollapsed({}, true, false), false},
        {"assignSlots: assignments in another order",
         M::assignSlots("b", {{"s1", {"a"}}, {"s2", {"b"}}}, {}, 0),
         M::assignSlots("b", {{"s2", {"b"}}, {"s1", {"a"}}}, {}, 0), false},
        {"assignSlots: an assignment's files in another order", M::assignSlots("b", {{"s1", {"a", "b"}}}, {}, 0),
         M::assignSlots("b", {{"s1", {"b", "a"}}}, {}, 0), false},
        {"assignSlots: unsorted lane against a stage", M::assignSlots("b", {{std::nullopt, {"a"}}}, {}, 0),
         M::assignSlots("b", {{"", {"a"}}}, {}, 0), false},
        {"assignSlots: unmatched counts differ", M::assignSlots("b", {{"s1", {}}}, {}, 0),
         M::assignSlots("b", {{"s1", {}}}, {}, 1), false},
        {"partition: buckets in another order",
         M::partition({{"PDF", {"b"}}, {"TXT", {"a"}}}, {}), M::partition({{"TXT", {"a"}}, {"PDF", {"b"}}}, {}),
         false},
        {"partition against subdivide with the same buckets", M::partition({{"PDF", {"b"}}}, {"c"}),
         M::subdivide("g", {{"PDF", {"b"}}}, {"c"}), false},
        {"setGroupStow: directions differ", M::setGroupStow(GroupStowDirection::StowAll),
         M::setGroupStow(GroupStowDirection::RestorePositions), false},
    };
    for (const auto &c : cases) {
        // The loop reports every failure from the same two lines, so the trace is what tells the
        // rows apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // The swapped comparison catches an operator that is not symmetric, such as one that only
        // checks that the left side's ids occur on the right.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(CanvasMutationTest, EdgeValuesAreValidMutations)
{
    // The last argument is requestedAll. A request for all groups may carry no ids at all, and the
    // set has to stay empty instead of being rejected or filled in.
    const CanvasMutation collapsedAll = CanvasMutation::setGroupsCollapsed({}, true, true);
    // This must stop the test on a mismatch, because std::get on the next line throws when the
    // variant holds another alternative.
    ASSERT_EQ(collapsedAll.mutationCase(), CanvasMutation::Case::SetGroupsCollapsed);
    EXPECT_TRUE(std::get<CanvasMutation::SetGroupsCollapsed>(collapsedAll.value).groupIds.isEmpty());

    // A stage with no files to move is still an assignment: the entry is kept with an empty file
    // list, not dropped.
    const CanvasMutation nothingToMove = CanvasMutation::assignSlots("block", {{"stage", {}}}, {}, 0);
    const auto &slots = std::get<CanvasMutation::AssignSlots>(nothingToMove.value);
    // A fatal check, since indexing element 0 of an empty list below would be out of bounds.
    ASSERT_EQ(slots.assignments.size(), 1);
    EXPECT_TRUE(slots.assignments[0].fileRefIds.isEmpty());

    // No buckets and no remaining ids still make a partition, equal to another one built the same
    // way, and its case name is unaffected by being empty.
    const CanvasMutation empty = CanvasMutation::partition({}, {});
    EXPECT_EQ(empty, CanvasMutation::partition({}, {}));
    EXPECT_EQ(canvasMutationCaseName(empty.mutationCase()), "partition");
    EXPECT_EQ(canvasMutationCaseName(CanvasMutation::reviewSlots({}).mutationCase()), "reviewSlots");
}

// Which actions care about order depends on the action: relocate takes a set, while
// revealSearchHits and fileAction keep the sequence they were given. Optional fields have three
// distinguishable states, so an empty set or empty instruction is not equal to an absent one. Two
// different actions on the same group are unequal even when neither carries an instruction.
TEST(ImperativeActionTest, EqualityComparesSetsAsSetsAndListsInOrder)
{
    using A = ImperativeAction;
    const struct
    {
        const char *name;
        A a;
        A b;
        bool equal;
    } cases[] = {
        {"relocate: the same ids in another order", A::relocate({"a", "b"}), A::relocate({"b", "a"}), true},
        {"revealSearchHits: the same ids in another order", A::revealSearchHits({"a", "b"}),
         A::revealSearchHits({"b", "a"}), false},
        {"fileAction: the same ids in another order", A::fileAction(FileActionVerb::Open, {"a", "b"}),
         A::fileAction(FileActionVerb::Open, {"b", "a"}), false},
        {"fileAction: another verb", A::fileAction(FileActionVerb::Open, {"a"}),
         A::fileAction(FileActionVerb::Reveal, {"a"}), false},
        {"smartOrganize: an empty set against none", A::smartOrganize(QSet<QString>{}, std::nullopt),
         A::smartOrganize(std::nullopt, std::nullopt), false},
        {"smartOrganize: both absent", A::smartOrganize(std::nullopt, std::nullopt),
         A::smartOrganize(std::nullopt, std::nullopt), true},
        {"smartOrganize: an empty instruction against none", A::smartOrganize(std::nullopt, QString()),
         A::smartOrganize(std::nullopt, std::nullopt), false},
        {"subdivideGroup: canonically equivalent instructions", A::subdivideGroup("g", kComposedName),
         A::subdivideGroup("g", kDecomposedName), true},
        {"openWithApplication: without a last known path", A::openWithApplication("org.gimp.GIMP", {}, {"a"}),
         A::openWithApplication("org.gimp.GIMP", {}, {"a"}), true},
        {"openWithApplication: a path against none", A::openWithApplication("org.gimp.GIMP", "/usr/bin/gimp", {"a"}),
         A::openWithApplication("org.gimp.GIMP", {}, {"a"}), false},
        {"smartRenameGroup against subdivideGroup", A::smartRenameGroup("g"), A::subdivideGroup("g", std::nullopt),
         false},
    };
    // Rows expecting false matter as much as those expecting true: they would expose an equality
    // that ignores a field, such as the verb or the last known path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

// Raw texts are matched whole and case-sensitively, with no trimming: "open" parses, while "Open",
// " open" and the empty text give no verb.
TEST(ImperativeActionTest, VerbAndDirectionTextsMatchExactly)
{
    const struct
    {
        const char *text;
        // Absent means the text must be refused.
        std::optional<FileActionVerb> verb;
    } verbs[] = {{"open", FileActionVerb::Open},
                 {"preview", FileActionVerb::Preview},
                 {"reveal", FileActionVerb::Reveal},
                 {"Open", std::nullopt},
                 {" open", std::nullopt},
                 {"", std::nullopt}};
    for (const auto &c : verbs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fileActionVerbFromRawValue(QString::fromUtf8(c.text)), c.verb);
        // Only accepted texts have a verb to convert back. For those the round trip must return
        // the very text that was parsed.
        if (c.verb) {
            EXPECT_EQ(fileActionVerbRawValue(*c.verb), QString::fromUtf8(c.text));
        }
    }
    EXPECT_EQ(groupStowDirectionFromRawValue(u"stowAll"), GroupStowDirection::StowAll);
    EXPECT_EQ(groupStowDirectionFromRawValue(u"restorePositions"), GroupStowDirection::RestorePositions);
    // One capital letter is enough to be refused, the same strictness as for the verbs above.
    EXPECT_EQ(groupStowDirectionFromRawValue(u"StowAll"), std::nullopt);
    EXPECT_EQ(groupStowDirectionRawValue(GroupStowDirection::RestorePositions), "restorePositions");
}

// Equality takes in the case, the tool id and the optional fields, so errors can be compared whole
// instead of field by field.
TEST(CommandErrorTest, CasesCarryTheirFieldsAndCompareByThem)
{
    const CommandError unavailable = CommandError::invalidParams("group-visibility", InvalidParamsReason::UnavailableGroup);
    EXPECT_EQ(unavailable.errorCase(), CommandError::Case::InvalidParams);
    EXPECT_EQ(unavailable.toolId(), "group-visibility");
    EXPECT_EQ(unavailable.reason(), InvalidParamsReason::UnavailableGroup);
    // The reason is optional and takes part in equality: the same case and tool without a reason
    // is a different error.
    EXPECT_NE(unavailable, CommandError::invalidParams("group-visibility"));
    EXPECT_EQ(CommandError::invalidParams("smart-organize"), CommandError::invalidParams("smart-organize"));
    // Both sides name the same tool, so only the case can tell them apart.
    EXPECT_NE(CommandError::scopeUnsupported("group-stow"), CommandError::currentSelectionRequired("group-stow"));

    // This case carries the selected block's name next to the tool id, and non-ASCII text must
    // come back unchanged.
    const CommandError mismatch = CommandError::blockTargetMismatch("move-to-slot", "看板");
    EXPECT_EQ(mismatch.selectedBlockName(), "看板");
    EXPECT_EQ(commandErrorCaseName(mismatch.errorCase()), "blockTargetMismatch");
    EXPECT_EQ(invalidParamsReasonRawValue(InvalidParamsReason::UnavailableGroup), "unavailableGroup");

    // Callers catch the core's one error base.
    try {
        // Thrown as the concrete type and caught by reference to the base, so the handler sees the
        // original object and its own message without slicing.
        throw CommandError::unknownTool("Count");
    } catch (const Error &error) {
        // Only the presence of the tool id is required, which leaves the rest of the message free
        // to change.
        EXPECT_NE(std::string(error.what()).find("Count"), std::string::npos);
    }
}

} // namespace
} // namespace zelvo::test
