// The effect applier: one handler per result case, whatever the command's declared effect; applying through the
// space returns the feedback its handler left, a message leaves none, and a space that is gone is left alone.

#include "kit/command_bar/effect_applier.h"
#include "kit/tools/canvas_mutation.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// Records which of its handlers ran, and answers a fixed feedback.
class RecordingEffectHost final : public CommandEffectHost
{
public:
    // Entries go in as the handlers run, and a message entry carries its text, so comparing the
    // whole list checks order, number of calls and payload together.
    QStringList calls;
    // Answered by the three handlers that return an optional. Left unset it stands for a handler
    // with nothing to say, which the second test relies on.
    std::optional<QString> feedback;

    void clearCommandFeedbackDetail() override { calls << QStringLiteral("clear"); }
    std::optional<QString> materializeCommandCanvas(const CanvasMutation &) override
    {
        calls << QStringLiteral("canvas");
        return feedback;
    }
    // Returns void, unlike the other case handlers, so a message has no way to hand feedback back.
    void showCommandMessage(const QString &text) override { calls << QStringLiteral("message:") + text; }
    std::optional<QString> runCommandImperative(const ImperativeAction &) override
    {
        calls << QStringLiteral("imperative");
        return feedback;
    }
    std::optional<QString> presentCommandPlan(const PlanProposal &) override
    {
        calls << QStringLiteral("plan");
        return feedback;
    }
};

struct ApplierCase
{
    const char *name;
    SkillResult result;
    // The entry expected after "clear", kept as UTF-8 because the message row contains Chinese
    // text; the loop decodes it with fromUtf8.
    const char *call;
    bool reportsFeedback;
};

TEST(EffectApplierTest, EachResultReachesOneHandlerAndItsFeedbackComesBack)
{
    const ApplierCase cases[] = {
        {"canvas", SkillResult::canvas(CanvasMutation::createGroup(QStringLiteral("G"), {QStringLiteral("f1")})),
         "canvas", true},
        {"plan", SkillResult::plan(PlanProposal::rename(RenameProposal{})), "plan", true},
        {"imperative", SkillResult::imperative(ImperativeAction::relocate({QStringLiteral("f1")})), "imperative", true},
        {"message", SkillResult::message(QStringLiteral("命中 2 张")), "message:命中 2 张", false},
    };
    for (const ApplierCase &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEffectHost host;
        // Set for the message row too, so the nullopt expected there shows that the host's
        // feedback was not picked up, not merely that none existed.
        host.feedback = QStringLiteral("没有可重命名的文件");
        // The applier receives a function that yields the host, not the host itself, which lets
        // the caller answer null once the space has gone.
        const std::optional<QString> feedback = applyCommandResult(c.result, [&host] { return &host; });
        // Clearing has to come first, since a later clear would wipe what the handler had just
        // shown. Equality of the lists also rules out a second handler.
        EXPECT_EQ(host.calls, (QStringList{QStringLiteral("clear"), QString::fromUtf8(c.call)}));
        EXPECT_EQ(feedback, c.reportsFeedback ? host.feedback : std::nullopt);
    }
}

TEST(EffectApplierTest, AHandlerWithNothingToSayLeavesNoFeedback)
{
    RecordingEffectHost host;
    EXPECT_EQ(applyCommandResult(SkillResult::imperative(ImperativeAction::relocate({})), [&host] { return &host; }),
              std::nullopt);
}

TEST(EffectApplierTest, ASpaceThatIsGoneIsLeftAlone)
{
    RecordingEffectHost host;
    bool gone = false;
    // Captures by reference, so the flag is read when the applier calls it. Setting gone after the
    // lambda is built still makes it return null.
    const auto reach = [&]() -> CommandEffectHost * { return gone ? nullptr : &host; };
    gone = true;
    EXPECT_EQ(applyCommandResult(SkillResult::canvas(CanvasMutation::setGroupStow(GroupStowDirection::StowAll)), reach),
              std::nullopt);
    // Not even the "clear" entry may appear, because there is no host to clear.
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST(EffectApplierTest, ThePlainApplierCallsExactlyTheHandlerOfTheCase)
{
    QStringList calls;
    // These handlers return nothing and no clear step is supplied, so the expected list below
    // starts directly with the message text.
    const EffectApplier applier{
        .materializeCanvas = [&](const CanvasMutation &) { calls << QStringLiteral("canvas"); },
        .showMessage = [&](const QString &text) { calls << text; },
        .runImperative = [&](const ImperativeAction &) { calls << QStringLiteral("imperative"); },
        .presentPlan = [&](const PlanProposal &) { calls << QStringLiteral("plan"); },
    };
    applier.apply(SkillResult::message(QStringLiteral("m")));
    applier.apply(SkillResult::plan(PlanProposal::rename(RenameProposal{})));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("m"), QStringLiteral("plan")}));
}

} // namespace
} // namespace zelvo::test
