// Whether a flow may start and what the space is busy with: the order of the busy reasons, and the predicates'
// conditions, over the facts set directly.

#include "kit/coordinator/core/flow_gates.h"

#include <gtest/gtest.h>

#include <functional>

namespace zelvo::test {
namespace {

using FlowGates::Facts;

// The cases compare whole strings, so a changed wording in the gates fails them even when the
// order of the reasons is right.
const QString resultOpen = QStringLiteral("上一单的结果页还开着：先关掉它");
const QString reviewing = QStringLiteral("整理审阅进行中：先应用或关闭审阅栏");
const QString proposal = QStringLiteral("已有整理方案在审阅栏待确认，先应用或取消它");
// Two facts lead to this text: organizeInProgress gives it to both surfaces, smartOrganizeRunning
// to the canvas alone.
const QString organizing = QStringLiteral("整理正在进行中");
const QString inFlight = QStringLiteral("有动作正在进行：先完成或撤销它");
const QString renameFailed = QStringLiteral("上一次重命名失败了：先关掉错误提示再重试");
const QString suggesting = QStringLiteral("正在生成组名建议…");
const QString relocating = QStringLiteral("正在给散卡找组");

// A case names just the facts that differ from the defaults. The "free" case passes the defaults
// themselves and expects them to permit every flow, so changing a default in Facts shifts the
// meaning of the other cases too.
Facts with(const std::function<void(Facts &)> &change)
{
    Facts facts;
    change(facts);
    return facts;
}

TEST(FlowGatesTest, TheFirstReasonThatHoldsIsGivenAndOnlyTheSharedOnesToEverySurface)
{
    // A null shared reason beside a set canvas reason means that only the canvas is blocked. When
    // shared is set, canvas holds the same text, because the shared reasons are looked at before
    // the canvas's own.
    const struct
    {
        const char *name;
        Facts facts;
        std::optional<QString> shared;
        std::optional<QString> canvas;
    } cases[] = {
        {"nothing holds the space", {}, std::nullopt, std::nullopt},
        {"a result page wins over a rename error and an organize run", with([](Facts &f) {
             f.applyResultOpen = f.renameErrorShown = f.organizeInProgress = f.smartOrganizeRunning = true;
         }),
         resultOpen, resultOpen},
        {"a review without a selection move", with([](Facts &f) { f.auditSessionActive = f.auditDocked = true; }),
         reviewing, reviewing},
        {"a selection move inside the review is an action in flight", with([](Facts &f) {
             // auditDocked stays unset here: the pending selection move turns the answer from the
             // review text into the in-flight text.
             f.auditSessionActive = f.selectionMovePending = f.renameOrOrganizeInFlight = true;
         }),
         inFlight, inFlight},
        {"a proposal before organize progress", with([](Facts &f) {
             // auditDocked is set as well, so the proposal has to come before the docked review
             // and not just before the progress.
             f.organizeProposalAwaitsReview = f.organizeInProgress = f.auditDocked = true;
         }),
         proposal, proposal},
        {"organize progress before an action in flight", with([](Facts &f) {
             f.organizeInProgress = f.renameOrOrganizeInFlight = f.auditDocked = true;
         }),
         organizing, organizing},
        {"docked alone", with([](Facts &f) { f.auditDocked = true; }), reviewing, reviewing},
        {"only a rename error", with([](Facts &f) { f.renameErrorShown = true; }), std::nullopt, renameFailed},
        {"a rename error before a suggestion", with([](Facts &f) {
             // Both facts concern the canvas alone, so the shared reason stays null and the pair
             // tests the order within the canvas's own reasons.
             f.renameErrorShown = f.groupNameSuggestionRunning = true;
         }),
         std::nullopt, renameFailed},
        {"only a group-name suggestion", with([](Facts &f) { f.groupNameSuggestionRunning = true; }), std::nullopt,
         suggesting},
        {"a suggestion before a smart organize", with([](Facts &f) {
             f.groupNameSuggestionRunning = f.smartOrganizeRunning = true;
         }),
         std::nullopt, suggesting},
        {"only a smart organize", with([](Facts &f) { f.smartOrganizeRunning = true; }), std::nullopt, organizing},
        {"a smart organize before a relocation", with([](Facts &f) {
             f.smartOrganizeRunning = f.relocateInFlight = true;
         }),
         std::nullopt, organizing},
        {"only a relocation", with([](Facts &f) { f.relocateInFlight = true; }), std::nullopt, relocating},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowGates::sharedActionBusyReason(c.facts), c.shared);
        EXPECT_EQ(FlowGates::canvasActionBusyReason(c.facts), c.canvas);
    }
}

TEST(FlowGatesTest, EachPredicateRefusesOnItsOwnConditionsOnly)
{
    using Predicate = bool (*)(const Facts &);
    // The first flag is the answer of hasActionInFlight and the other five are permissions, so
    // true means "busy" in one column and "may start" in the rest. "docked" shows that they are
    // not opposites: nothing counts as in flight, yet all five flows are refused.
    const struct
    {
        const char *name;
        Facts facts;
        // The rows are filled by position, so this order must match them. "only a rename error"
        // reads true, false, true, false, false, false: it counts as in flight and blocks the
        // other flows, but a rename may begin and so retry.
        bool inFlight, transfer, rename, groupSmartRename, smartOrganize, relocate;
    } cases[] = {
        {"free", {}, false, true, true, true, true, true},
        {"only a rename error", with([](Facts &f) { f.renameErrorShown = true; }), true, false, true, false, false,
         false},
        {"only a group-name suggestion", with([](Facts &f) { f.groupNameSuggestionRunning = true; }), false, false,
         true, false, false, false},
        {"only a relocation", with([](Facts &f) { f.relocateInFlight = true; }), false, true, true, true, true, false},
        {"only a smart organize", with([](Facts &f) { f.smartOrganizeRunning = true; }), false, true, true, true,
         false, true},
        {"compare open", with([](Facts &f) { f.compareOpen = true; }), false, true, false, false, true, true},
        {"a group selected", with([](Facts &f) { f.groupSelected = true; }), false, true, false, true, true, true},
        {"a marquee holding groups", with([](Facts &f) { f.marqueeHoldsGroups = true; }), false, true, false, true,
         true, true},
        {"edits refused (an archived space)", with([](Facts &f) { f.orderChangesAccepted = false; }), false, false,
         false, false, false, false},
        {"an apply result open", with([](Facts &f) { f.applyResultOpen = true; }), true, false, false, false, false,
         false},
        {"docked", with([](Facts &f) { f.auditDocked = true; }), false, false, false, false, false, false},
        {"a rename or organize in flight", with([](Facts &f) { f.renameOrOrganizeInFlight = true; }), true, false,
         false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowGates::hasActionInFlight(c.facts), c.inFlight);
        // Pairing each function with its expected column lets one loop check them. A failure
        // prints the index: 0 transfer, 1 rename, 2 group smart rename, 3 smart organize, 4
        // relocate.
        const std::pair<Predicate, bool> predicates[] = {
            {&FlowGates::canBeginCrossSpaceTransfer, c.transfer}, {&FlowGates::canBeginRename, c.rename},
            {&FlowGates::canBeginGroupSmartRename, c.groupSmartRename},
            {&FlowGates::canBeginSmartOrganize, c.smartOrganize}, {&FlowGates::canBeginRelocate, c.relocate}};
        for (int i = 0; i < int(std::size(predicates)); ++i)
            EXPECT_EQ(predicates[i].first(c.facts), predicates[i].second) << "predicate " << i;
    }
}

} // namespace
} // namespace zelvo::test
