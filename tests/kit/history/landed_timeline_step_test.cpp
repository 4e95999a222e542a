/*
 * Checks how one audit log row, together with the kind of its plan, becomes a step of the history
 * timeline. row() builds a complete record, the tests alter what they need, and
 * LandedTimelineStep::project returns a step or nothing. Event name, plan kind and row id decide
 * whether there is a step, while the detail text decides only its result and summary. The detail
 * is JSON with one set of keys for executions and another for rollbacks. A detail that cannot be
 * read still leaves a step, with no result and a fixed summary text.
 */
#include "kit/history/landed_timeline_step.h"

#include "kit/database/audit_log_record.h"

#include <gtest/gtest.h>

#include <map>

namespace zelvo {
namespace {

using Kind = LandedTimelineStep::Kind;
using Result = LandedTimelineStep::Result;

// With 250 milliseconds set, a step that dropped the fraction of a second would fail the
// comparison with performedAt.
const QDateTime kAt = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15, 250), Qt::UTC);

// The default detail has the execution keys with valid counts. Passing std::nullopt gives a row
// with no detail at all, which is a different input from an empty string.
AuditLogRecord row(const QString &event, std::optional<QString> detail = QStringLiteral(R"({"done":1,"failed":0,"pending":0})"))
{
    AuditLogRecord audit;
    audit.id = 42;
    audit.sessionId = QStringLiteral("S1");
    audit.planId = QStringLiteral("P1");
    audit.event = event;
    audit.detail = std::move(detail);
    audit.ts = kAt;
    return audit;
}

// Spells an absent plan kind as "no plan", so the trace can name such a pair without dereferencing
// an empty optional.
std::string describe(std::optional<PlanRecord::Kind> planKind)
{
    return planKind ? planKindRawValue(*planKind).toStdString() : std::string("no plan");
}

// Tries every listed event with every plan kind, 15 events times 4 kinds, or 60 pairs. The 8 pairs
// in the map must give a step of the stated kind and the other 52 must give none.
TEST(LandedTimelineStep, OnlyFinishingEventsOfTheirOwnPlanKindMakeAStep)
{
    // retry_finished appears three times with three results, so the event alone does not fix the
    // kind. There is no entry for rollback_finished with an Undo plan, nor for an event without a
    // plan kind, and those pairs must give nothing.
    const std::map<std::pair<QString, std::optional<PlanRecord::Kind>>, Kind> expected = {
        {{QStringLiteral("apply_finished"), PlanRecord::Kind::Apply}, Kind::Apply},
        {{QStringLiteral("retry_finished"), PlanRecord::Kind::Apply}, Kind::RetryApply},
        {{QStringLiteral("rollback_finished"), PlanRecord::Kind::Apply}, Kind::RollbackApply},
        {{QStringLiteral("undo_finished"), PlanRecord::Kind::Undo}, Kind::Undo},
        {{QStringLiteral("retry_finished"), PlanRecord::Kind::Undo}, Kind::RetryUndo},
        {{QStringLiteral("export_finished"), PlanRecord::Kind::Export}, Kind::Export},
        {{QStringLiteral("retry_finished"), PlanRecord::Kind::Export}, Kind::RetryExport},
        {{QStringLiteral("rollback_finished"), PlanRecord::Kind::Export}, Kind::RollbackExport},
    };
    // The last three entries show that names are matched exactly: other letter case, a trailing
    // space and a null string each give no step.
    const QStringList events = {
        QStringLiteral("plan_frozen"),      QStringLiteral("apply_started"),    QStringLiteral("apply_finished"),
        QStringLiteral("undo_started"),     QStringLiteral("undo_finished"),    QStringLiteral("export_started"),
        QStringLiteral("export_finished"),  QStringLiteral("retry_started"),    QStringLiteral("retry_finished"),
        QStringLiteral("rollback_started"), QStringLiteral("rollback_finished"), QStringLiteral("session_created"),
        QStringLiteral("Apply_Finished"),   QStringLiteral("apply_finished "),  QString(),
    };
    const std::optional<PlanRecord::Kind> planKinds[] = {std::nullopt, PlanRecord::Kind::Apply, PlanRecord::Kind::Undo,
                                                         PlanRecord::Kind::Export};
    for (const QString &event : events) {
        for (const auto planKind : planKinds) {
            SCOPED_TRACE(event.toStdString() + " / " + describe(planKind));
            // The default detail lacks the rollback keys, yet the rollback pairs must still give a
            // step, because an unfitting detail does not remove it.
            const auto step = LandedTimelineStep::project(row(event), planKind);
            const auto wanted = expected.find({event, planKind});
            // A pair missing from the map is itself an expectation. Going on to the next pair also
            // keeps the end iterator from being dereferenced.
            if (wanted == expected.end()) {
                EXPECT_FALSE(step.has_value());
                continue;
            }
            ASSERT_TRUE(step.has_value());
            EXPECT_EQ(step->kind, wanted->second);
        }
    }
}

TEST(LandedTimelineStep, CopiesTheRowAndLabelsTheKind)
{
    const std::pair<Kind, const char *> labels[] = {
        {Kind::Apply, "改动文件"},         {Kind::Export, "导出"},           {Kind::Undo, "撤销改动"},
        {Kind::RetryApply, "重试改动"},    {Kind::RetryExport, "重试导出"},  {Kind::RetryUndo, "重试撤销"},
        {Kind::RollbackApply, "回滚改动"}, {Kind::RollbackExport, "回滚导出"},
    };
    // Gives for each step kind the event and plan kind that produce it. A kind added to labels
    // needs an entry here too, since rows.at throws std::out_of_range when there is none.
    const std::map<Kind, std::pair<QString, PlanRecord::Kind>> rows = {
        {Kind::Apply, {QStringLiteral("apply_finished"), PlanRecord::Kind::Apply}},
        {Kind::Export, {QStringLiteral("export_finished"), PlanRecord::Kind::Export}},
        {Kind::Undo, {QStringLiteral("undo_finished"), PlanRecord::Kind::Undo}},
        {Kind::RetryApply, {QStringLiteral("retry_finished"), PlanRecord::Kind::Apply}},
        {Kind::RetryExport, {QStringLiteral("retry_finished"), PlanRecord::Kind::Export}},
        {Kind::RetryUndo, {QStringLiteral("retry_finished"), PlanRecord::Kind::Undo}},
        {Kind::RollbackApply, {QStringLiteral("rollback_finished"), PlanRecord::Kind::Apply}},
        {Kind::RollbackExport, {QStringLiteral("rollback_finished"), PlanRecord::Kind::Export}},
    };
    for (const auto &[kind, label] : labels) {
        const auto &[event, planKind] = rows.at(kind);
        // With no detail the step must still carry id, plan, time and label, so these come from
        // the row and the plan kind and not from the JSON.
        AuditLogRecord audit = row(event, std::nullopt);
        audit.id = -7; // identifiers are taken as they are, whatever their sign
        const auto step = LandedTimelineStep::project(audit, planKind);
        ASSERT_TRUE(step.has_value()) << label;
        EXPECT_EQ(step->id, -7);
        EXPECT_EQ(step->planId, QStringLiteral("P1"));
        EXPECT_EQ(step->performedAt, kAt);
        EXPECT_EQ(step->label, QString::fromUtf8(label));
    }
}

// The two missing identifiers are treated differently. A row with no id gives no step even when
// event and plan kind fit, while a missing planId is carried over as empty.
TEST(LandedTimelineStep, RowsWithoutAnIdentifierOrAPlanMakeNoStep)
{
    AuditLogRecord unsaved = row(QStringLiteral("apply_finished"));
    unsaved.id.reset();
    EXPECT_FALSE(LandedTimelineStep::project(unsaved, PlanRecord::Kind::Apply).has_value());

    // A row without a plan identifier still counts when its plan kind is known; the plan kind is what matters.
    AuditLogRecord planless = row(QStringLiteral("apply_finished"));
    planless.planId.reset();
    EXPECT_FALSE(LandedTimelineStep::project(planless, std::nullopt).has_value());
    const auto step = LandedTimelineStep::project(planless, PlanRecord::Kind::Apply);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->planId, std::nullopt);
}

// One detail text and what must be read from it. An empty result and a null summary go together
// and mean that the detail cannot be read; the loop then expects the fixed text for that.
struct DetailCase
{
    const char *name;
    std::optional<QString> detail;
    // Chooses the event, and with it the keys looked for: reverted and revert_failed when true, or
    // done, failed and pending when false.
    bool rollback;
    std::optional<Result> result;
    const char *summary;
};

TEST(LandedTimelineStep, ReadsTheCountsOfTheDetail)
{
    const QString unreadable = QStringLiteral("结果记录不可读");
    // Reading is all or nothing: a required count that is missing, null, text, fractional or
    // Boolean makes the whole result empty. not_executed_base is optional and null counts as
    // absent, but text there spoils the result as well. It is added to pending, so 1 and 2 give 3
    // not executed, while 9223372036854775807 and 1 exceed a signed 64-bit number and are refused.
    // In a rollback the third count stays 0 even if a pending key is present.
    const DetailCase cases[] = {
        {"execution, all done", QStringLiteral(R"({"done":5,"failed":0,"pending":0,"status":"applied"})"), false,
         Result{5, 0, 0}, "5 完成"},
        {"execution with failures and pending", QStringLiteral(R"({"done":5,"failed":1,"pending":2})"), false,
         Result{5, 1, 2}, "5 完成 · 1 失败 · 2 未执行"},
        {"base items not executed add to pending",
         QStringLiteral(R"({"done":3,"failed":0,"pending":1,"status":"partial","not_executed_base":2})"), false,
         Result{3, 0, 3}, "3 完成 · 3 未执行"},
        {"not_executed_base null counts as absent",
         QStringLiteral(R"({"done":3,"failed":0,"pending":1,"not_executed_base":null})"), false, Result{3, 0, 1},
         "3 完成 · 1 未执行"},
        {"nothing done", QStringLiteral(R"({"done":0,"failed":0,"pending":0})"), false, Result{0, 0, 0}, "0 完成"},
        {"unknown keys are ignored", QStringLiteral(R"({"extra":[1,2],"done":2,"failed":0,"pending":0,"x":{}})"),
         false, Result{2, 0, 0}, "2 完成"},
        {"no detail", std::nullopt, false, std::nullopt, nullptr},
        {"empty detail", QString(), false, std::nullopt, nullptr},
        {"not JSON", QStringLiteral("done=3"), false, std::nullopt, nullptr},
        {"truncated JSON", QStringLiteral(R"({"done":3,"failed":0,"pending")"), false, std::nullopt, nullptr},
        {"an array, not an object", QStringLiteral("[3,0,0]"), false, std::nullopt, nullptr},
        {"lacks pending", QStringLiteral(R"({"done":3,"failed":0})"), false, std::nullopt, nullptr},
        {"pending is text", QStringLiteral(R"({"done":3,"failed":0,"pending":"1"})"), false, std::nullopt, nullptr},
        {"pending is fractional", QStringLiteral(R"({"done":3,"failed":0,"pending":1.5})"), false, std::nullopt,
         nullptr},
        {"failed is a Boolean", QStringLiteral(R"({"done":3,"failed":false,"pending":0})"), false, std::nullopt,
         nullptr},
        {"done is null", QStringLiteral(R"({"done":null,"failed":0,"pending":0})"), false, std::nullopt, nullptr},
        {"count beyond 64 bits", QStringLiteral(R"({"done":18446744073709551615,"failed":0,"pending":0})"), false,
         std::nullopt, nullptr},
        {"not_executed_base is text", QStringLiteral(R"({"done":3,"failed":0,"pending":0,"not_executed_base":"2"})"),
         false, std::nullopt, nullptr},
        {"pending sum would overflow",
         QStringLiteral(R"({"done":0,"failed":0,"pending":9223372036854775807,"not_executed_base":1})"), false,
         std::nullopt, nullptr},
        {"an execution detail under a rollback", QStringLiteral(R"({"done":3,"failed":0,"pending":0})"), true,
         std::nullopt, nullptr},
        {"rollback", QStringLiteral(R"({"reverted":2,"revert_failed":1})"), true, Result{2, 1, 0},
         "2 已还原 · 1 失败"},
        {"rollback alone", QStringLiteral(R"({"reverted":3,"revert_failed":0,"status":"rolled_back"})"), true,
         Result{3, 0, 0}, "3 已还原"},
        {"rollback ignores pending keys", QStringLiteral(R"({"reverted":1,"revert_failed":0,"pending":4})"), true,
         Result{1, 0, 0}, "1 已还原"},
        {"rollback lacks revert_failed", QStringLiteral(R"({"reverted":3})"), true, std::nullopt, nullptr},
        {"a rollback detail under an execution", QStringLiteral(R"({"reverted":2,"revert_failed":0})"), false,
         std::nullopt, nullptr},
    };
    for (const DetailCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString event = c.rollback ? QStringLiteral("rollback_finished") : QStringLiteral("apply_finished");
        // An Apply plan fits both events, so the plan kind stays fixed while the event and the
        // detail vary.
        const auto step = LandedTimelineStep::project(row(event, c.detail), PlanRecord::Kind::Apply);
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(step->result, c.result);
        EXPECT_EQ(step->summary, c.summary ? QString::fromUtf8(c.summary) : unreadable);
        // The label does not depend on the detail, so it must be right for the unreadable cases
        // too.
        EXPECT_EQ(step->label, c.rollback ? QStringLiteral("回滚改动") : QStringLiteral("改动文件"));
    }
}

} // namespace
} // namespace zelvo
