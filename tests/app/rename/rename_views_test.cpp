// The rename pages over plain states, driven by synthetic keys and clicks: the notes under a proposal's entries,
// its counts and the gate on "全部应用"; the name field filled once, its blank and re-check rules; the template's
// chips, preview and keys. Names from files show as they are, markup included.

#include "app/rename/rename_manual_input.h"
#include "app/rename/rename_page_widgets.h"
#include "app/rename/rename_proposal_view.h"
#include "app/rename/rename_template_input.h"
#include "app/rename/rename_view_state.h"
#include "app/widgets/panel_widgets.h"
#include "tests/support/qstring_printer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// What the pages asked of the space, in order.
struct RenameCalls
{
    // Each callback appends one string, so a test that compares the whole log checks the order and
    // the number of the calls along with their arguments.
    QStringList log;
    // The callbacks capture `this`, so the recorder has to outlive the view that holds them. In
    // the tests it is a fixture member, destroyed after the views local to the test body.
    RenameViewActions actions()
    {
        RenameViewActions actions;
        actions.updateEntry = [this](const QString &ref, const QString &name) { log << "update " + ref + "=" + name; };
        actions.cancelProposal = [this] { log << "cancelProposal"; };
        actions.acceptProposal = [this] { log << "accept"; };
        actions.runManual = [this](const QString &card, const QString &name) { log << "manual " + card + "=" + name; };
        // Records the size of the card set rather than its ids, because a QSet has no fixed order
        // to compare. An absent set is written as "on all", which keeps it apart from an empty
        // set, "on 0".
        actions.runTemplate = [this](const QString &text, const std::optional<QSet<QString>> &cards) {
            log << "template " + text + (cards ? QStringLiteral(" on %1").arg(cards->size()) : QStringLiteral(" on all"));
        };
        actions.cancelInput = [this] { log << "cancelInput"; };
        actions.dismissError = [this] { log << "dismiss"; };
        return actions;
    }
};

// `processEvents` does not carry out `deleteLater`, so deferred deletions are sent explicitly;
// otherwise replaced widgets would still turn up in `findChild`. Several rounds are made because
// handling one event can post another, such as a layout request after a rebuild.
void renameSettle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An eliding label is asked for its full text, so the comparison does not depend on the width the
// label happened to get. A null label fails the cast, falls through and gives an empty string.
QString renameLabelText(const QLabel *label)
{
    if (const auto *elided = qobject_cast<const ElidedLabel *>(label))
        return elided->fullText();
    return label ? label->text() : QString();
}

RenameProposal::RenameEntry renameEntry(const QString &ref, const QString &oldName, const QString &newName)
{
    return RenameProposal::RenameEntry{ref, oldName, newName};
}

RenameItem renameTestItem(const QString &ref, const QString &name)
{
    return RenameItem::named(ref, name, FileType::Doc);
}

// An absent note and a note with text are different results here: the expected value is an
// optional, and `nullopt` means that no note belongs under the entry.
TEST(RenameViewRulesTest, TheNoteUnderAnEntryFollowsItsResolution)
{
    using Resolved = RenameResolver::Resolved;
    const RenameProposal::RenameEntry entry = renameEntry("r1", "a.txt", "report.txt");
    struct Case
    {
        const char *name;
        QHash<QString, Resolved> resolved;
        std::optional<QString> note;
    };
    // The entry proposes "report.txt" for "r1". A resolution under "r2" must not leak into it, and
    // landing on exactly "report.txt" says nothing new, so neither gives a note. "report.md"
    // differs and is announced, and the flag set to true adds the remark about avoiding a taken
    // name.
    const QList<Case> cases = {
        {"no resolution yet", {}, std::nullopt},
        {"another file's resolution only", {{"r2", RenameResolver::WillLand{"x.txt", true}}}, std::nullopt},
        {"lands as written", {{"r1", RenameResolver::WillLand{"report.txt", false}}}, std::nullopt},
        {"lands under another name", {{"r1", RenameResolver::WillLand{"report.md", false}}}, "↳ 落盘 report.md"},
        {"avoids a taken name",
         {{"r1", RenameResolver::WillLand{"report 2.txt", true}}},
         "↳ 落盘 report 2.txt（自动避让重名）"},
        {"cannot be used", {{"r1", RenameResolver::Skipped{}}}, "↳ 名字无效，跳过"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RenameViewRules::landingNote(entry, c.resolved), c.note) << c.name;
}

TEST(RenameViewRulesTest, ApplyIsOfferedForEntriesWhileTheGateIsOpen)
{
    struct Case
    {
        const char *name;
        QList<RenameProposal::RenameEntry> entries;
        ActionAvailability gate;
        bool enabled;
        QString help;
    };
    // The help text turns into the gate's reason only when the gate is shut. With an open gate and
    // no entries the button is off as well, but its help stays its own name.
    const QList<Case> cases = {
        {"entries, gate open", {renameEntry("r1", "a", "b")}, ActionAvailability::available(), true, "全部应用"},
        {"no entries, gate open", {}, ActionAvailability::available(), false, "全部应用"},
        {"entries, gate shut", {renameEntry("r1", "a", "b")}, ActionAvailability::unavailable("空间已归档"), false,
         "空间已归档"},
    };
    for (const Case &c : cases) {
        RenameProposalViewState state;
        state.proposal = RenameProposal{c.entries, {}};
        state.gate = c.gate;
        EXPECT_EQ(RenameViewRules::applyEnabled(state), c.enabled) << c.name;
        EXPECT_EQ(RenameViewRules::applyHelp(state), c.help) << c.name;
    }
    // A state without a proposal must answer false too, so the rule has to cope with an empty
    // optional before it looks at entries.
    EXPECT_FALSE(RenameViewRules::applyEnabled(RenameProposalViewState{}));
}

TEST(RenameViewRulesTest, TheManualRenameWaitsForANonBlankNameAndTheRecheck)
{
    struct Case
    {
        QString name;
        bool recheck;
        bool enabled;
    };
    // Spaces and tabs count as blank, but a lone newline does not, so "\n" leaves the button on.
    // Surrounding spaces do not matter to the rule: " a.txt " is accepted as it is. A running
    // recheck wins over a usable name, as the last case shows.
    const QList<Case> cases = {
        {"", false, false},      {"   ", false, false}, {" \t ", false, false}, {"\n", false, true},
        {" a.txt ", false, true}, {"a.txt", true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RenameViewRules::manualRenameEnabled(c.name, c.recheck), c.enabled) << c.name.toStdString() << c.recheck;
}

TEST(RenameViewRulesTest, ThePreviewRendersTheFirstThreeFilesCountingFromOne)
{
    RenameTemplateViewState state;
    // Ten files, well over the three rows expected, so a missing limit would show up in the size.
    for (int i = 0; i < 10; ++i)
        state.items.append(renameTestItem(QStringLiteral("r%1").arg(i), QStringLiteral("file%1.txt").arg(i)));
    // Just the second file gets a topic, which lets one template produce both a rendered row and
    // skipped ones below.
    state.items[1].topic = QStringLiteral("旅行");

    // The counter starts at one and is padded to three digits: index 0 gives 001 and index 2 gives
    // 003. The extension is kept although the template does not mention it, so "file2.txt" becomes
    // "file2_003.txt".
    const QList<RenameViewRules::PreviewRow> initial = RenameViewRules::templatePreview("{name}_{n:03}", state);
    ASSERT_EQ(initial.size(), 3);
    EXPECT_EQ(initial.at(0), RenameViewRules::PreviewRow("file0.txt", "file0_001.txt"));
    EXPECT_EQ(initial.at(2), RenameViewRules::PreviewRow("file2.txt", "file2_003.txt"));

    // A name that cannot be rendered keeps its row, with this marker in place of the new name. An
    // empty template gives the marker for each previewed row, and `{topic}` gives it for the rows
    // whose file has no topic.
    const QString marker = QStringLiteral("（跳过：缺占位符值）");
    for (const RenameViewRules::PreviewRow &row : RenameViewRules::templatePreview("", state))
        EXPECT_EQ(row.second, marker) << row.first.toStdString();
    const QList<RenameViewRules::PreviewRow> topic = RenameViewRules::templatePreview("{topic}", state);
    ASSERT_EQ(topic.size(), 3);
    EXPECT_EQ(topic.at(0).second, marker);
    EXPECT_EQ(topic.at(1).second, "旅行.txt");
    EXPECT_EQ(topic.at(2).second, marker);

    EXPECT_TRUE(RenameViewRules::templatePreview("{name}", RenameTemplateViewState{}).isEmpty());
}

// Shared input helpers and the call recorder for the widget tests. Both helpers settle after the
// event, so a test can look at the widgets and the log straight away.
class RenameViewsTest : public ::testing::Test
{
protected:
    // The assertion returns from this helper alone, not from the calling test, so a null target is
    // reported as a failure and the test body carries on.
    static void key(QWidget *target, Qt::Key k)
    {
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k);
        renameSettle();
    }
    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        // Clicks near the top left corner instead of the centre, so the hit does not depend on how
        // wide the button was laid out.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        renameSettle();
    }
    RenameCalls calls;
};

// Three entries and two skipped files with no resolution yet. The second entry has markup in both
// its old and its new name, to cover the label and the field at once. The gate keeps its default,
// which lets Return apply the proposal.
RenameProposalViewState renameReviewState()
{
    RenameProposalViewState state;
    state.proposal = RenameProposal{{renameEntry("r1", "IMG_2041.jpg", "海边.jpg"),
                                     renameEntry("r2", "<b>scan</b>.pdf", "<i>发票</i>.pdf"),
                                     renameEntry("r3", "notes.txt", "待办.txt")},
                                    {{"r4", SkippedReason::MissingPlaceholder}, {"r5", SkippedReason::EmptyResult}}};
    return state;
}

TEST_F(RenameViewsTest, AProposalShowsEditableNamesNotesAndCounts)
{
    RenameProposalView view(calls.actions());
    RenameProposalViewState state = renameReviewState();
    view.setState(state);
    view.resize(292, 500);
    view.show();
    renameSettle();

    // Before the first resolution: no notes, the skipped line, no failure line.
    for (const QString ref : {"r1", "r2", "r3"}) {
        ASSERT_NE(view.fieldFor(ref), nullptr) << ref.toStdString();
        // `isVisibleTo` asks whether the note would show if the view did, so the answer concerns
        // the note's own hidden state and not the window on the screen.
        EXPECT_FALSE(view.noteFor(ref)->isVisibleTo(&view)) << ref.toStdString();
    }
    EXPECT_EQ(view.fieldFor("r1")->text(), "海边.jpg");
    auto *skipped = view.findChild<QLabel *>("inspector.renameProposal.skipped");
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->text(), "跳过 2 个（保留原名）");
    // With no failed renames counted the failure row does not exist at all, so the lookup by name
    // has to return null.
    EXPECT_EQ(view.findChild<QWidget *>("inspector.renameProposal.failed"), nullptr);

    // Names with markup are shown as the characters they are.
    auto *old = view.findChild<QLabel *>("inspector.renameProposal.old.r2");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->textFormat(), Qt::PlainText);
    EXPECT_EQ(renameLabelText(old), "<b>scan</b>.pdf");
    EXPECT_EQ(view.fieldFor("r2")->text(), "<i>发票</i>.pdf");

    // The resolution arrives: a taken name, an unusable one and one that lands as written.
    state.resolved = {{"r1", RenameResolver::WillLand{"海边 2.jpg", true}},
                      {"r2", RenameResolver::Skipped{}},
                      {"r3", RenameResolver::WillLand{"待办.txt", false}}};
    state.applyFailedCount = 2;
    view.setState(state);
    renameSettle();
    EXPECT_EQ(renameLabelText(view.noteFor("r1")), "↳ 落盘 海边 2.jpg（自动避让重名）");
    EXPECT_TRUE(view.noteFor("r1")->isVisibleTo(&view));
    EXPECT_EQ(renameLabelText(view.noteFor("r2")), "↳ 名字无效，跳过");
    EXPECT_FALSE(view.noteFor("r3")->isVisibleTo(&view));
    auto *failed = view.findChild<QLabel *>("inspector.renameProposal.failedText");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), "2 个重命名失败（目标被占用 / 源已移动）——已成功的已改名，可重试或取消");
    // Failures from an earlier attempt do not block another one: the button stays on beside the
    // failure line.
    EXPECT_TRUE(view.applyButton()->isEnabled());
}

TEST_F(RenameViewsTest, EditsGoToTheSpaceAndTheFieldKeepsWhatIsTyped)
{
    RenameProposalView view(calls.actions());
    RenameProposalViewState state = renameReviewState();
    view.setState(state);
    view.show();
    renameSettle();
    RenameNameField *field = view.fieldFor("r3");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Selecting the old text makes the first key replace it. Each keystroke is then reported by
    // itself, "a" and after it "ab", with no wait for the end of the edit.
    field->selectAll();
    QTest::keyClicks(field, "ab");
    renameSettle();
    EXPECT_EQ(calls.log, QStringList({"update r3=a", "update r3=ab"}));

    // The space takes the edit: the same field stays, with the text and the focus.
    state.proposal->entries[2].newName = "ab";
    view.setState(state);
    renameSettle();
    EXPECT_EQ(view.fieldFor("r3"), field);
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(RenameViewsTest, ReturnAppliesOnlyWhileApplyIsOfferedAndEscapeKeepsTheProposal)
{
    RenameProposalView view(calls.actions());
    RenameProposalViewState state = renameReviewState();
    view.setState(state);
    view.show();
    renameSettle();
    key(view.fieldFor("r1"), Qt::Key_Return);
    EXPECT_EQ(calls.log, QStringList({"accept"}));
    // Escape must add nothing to the log, neither a cancel nor a second accept, so the expected
    // list is the same as before.
    key(view.fieldFor("r1"), Qt::Key_Escape);
    EXPECT_EQ(calls.log, QStringList({"accept"}));

    // The space starts placing new files: applying waits and says why; editing and "取消" still work.
    state.gate = ActionAvailability::unavailable(QStringLiteral("正在放入新文件"));
    view.setState(state);
    renameSettle();
    EXPECT_FALSE(view.applyButton()->isEnabled());
    EXPECT_EQ(view.applyButton()->toolTip(), "正在放入新文件");
    // Return while the gate is shut has to be silent. That is checked by the log further down,
    // which goes from the first "accept" straight to "cancelProposal".
    key(view.fieldFor("r1"), Qt::Key_Return);
    EXPECT_TRUE(view.fieldFor("r1")->isEnabled());
    click(view.cancelButton());
    EXPECT_EQ(calls.log, QStringList({"accept", "cancelProposal"}));

    // No entries, only skipped files: the count 0 and "全部应用" off with its own name as help.
    RenameProposalViewState empty;
    // A proposal that is present but has no entries is not the same as no proposal: the page still
    // shows its header and a disabled button here, while the empty state at the end removes the
    // button altogether.
    empty.proposal = RenameProposal{{}, {{"r4", SkippedReason::NotSuggested}}};
    view.setState(empty);
    renameSettle();
    EXPECT_FALSE(view.applyButton()->isEnabled());
    EXPECT_EQ(view.applyButton()->toolTip(), "全部应用");
    const QList<QLabel *> header = view.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(header.cbegin(), header.cend(),
                            [](const QLabel *label) { return label->text() == "重命名提案 · 0 项"; }));

    // No proposal: nothing shows.
    view.setState(RenameProposalViewState{});
    renameSettle();
    EXPECT_EQ(view.applyButton(), nullptr);
}

TEST_F(RenameViewsTest, TheNameFieldFillsOnceAndReturnSubmitsItAsTyped)
{
    RenameManualInput input(calls.actions());
    input.setState(RenameManualViewState{"c1", QStringLiteral("report.pdf"), false});
    input.show();
    renameSettle();
    EXPECT_EQ(input.field()->text(), "report.pdf");
    EXPECT_FALSE(input.field()->hasSelectedText());
    EXPECT_TRUE(input.renameButton()->isEnabled());

    input.field()->setFocus();
    // No settling is needed before the next check, since the button follows the text change
    // directly.
    input.field()->setText("  ");
    EXPECT_FALSE(input.renameButton()->isEnabled());
    // Return in the field hands a blank name on unchanged: refusing it is the space's.
    key(input.field(), Qt::Key_Return);
    input.field()->setText(" final.pdf ");
    // A later state of the space never overwrites what the user typed.
    input.setState(RenameManualViewState{"c1", QStringLiteral("renamed elsewhere.pdf"), false});
    EXPECT_EQ(input.field()->text(), " final.pdf ");
    key(input.field(), Qt::Key_Return);
    click(input.renameButton());
    EXPECT_EQ(calls.log, QStringList({"manual c1=  ", "manual c1= final.pdf ", "manual c1= final.pdf "}));

    // While the file is checked again the field and "重命名" wait; "取消" and Escape close the input.
    input.setState(RenameManualViewState{"c1", QStringLiteral("report.pdf"), true});
    EXPECT_FALSE(input.field()->isEnabled());
    EXPECT_FALSE(input.renameButton()->isEnabled());
    EXPECT_TRUE(input.cancelButton()->isEnabled());
    // The key goes to the input itself because its field is disabled at this point. It must not
    // submit anything, which the log shows below.
    key(&input, Qt::Key_Return);
    click(input.cancelButton());
    key(&input, Qt::Key_Escape);
    // The first three log lines are the submissions checked earlier, so `mid(3)` leaves what came
    // after the recheck began. Two cancels, one from the button and one from Escape, mean that
    // Return added nothing.
    EXPECT_EQ(calls.log.mid(3), QStringList({"cancelInput", "cancelInput"}));
}

TEST_F(RenameViewsTest, ACardWithoutACurrentNameOpensEmpty)
{
    RenameManualInput input(calls.actions());
    // A missing name is a null optional, which the field shows as empty text; the button is then
    // off by the blank rule until one character is typed.
    input.setState(RenameManualViewState{"c1", std::nullopt, false});
    input.show();
    renameSettle();
    EXPECT_EQ(input.field()->text(), "");
    EXPECT_FALSE(input.renameButton()->isEnabled());
    QTest::keyClicks(input.field(), "x");
    EXPECT_TRUE(input.renameButton()->isEnabled());
}

TEST_F(RenameViewsTest, TheTemplateAppendsChipsPreviewsAndRunsOnReturn)
{
    RenameTemplateInput input(calls.actions());
    RenameTemplateViewState state;
    // Two cards, which the recorder writes as "on 2".
    state.cardIds = QSet<QString>{"c1", "c2"};
    state.items = {renameTestItem("r1", "<b>a</b>.txt"), renameTestItem("r2", "b.txt")};
    input.setState(state);
    input.show();
    renameSettle();
    EXPECT_EQ(input.templateText(), "{name}_{n:03}");
    // The expected name comes from "<b>a</b>" with its slash cleaned to "_", then "_001" from the
    // counter, then the untouched extension.
    ASSERT_EQ(input.preview().size(), 2);
    // The skill's cleaning makes the slash of the markup "_".
    EXPECT_EQ(input.preview().at(0).second, "<b>a<_b>_001.txt");
    const QList<QLabel *> labels = input.findChild<QWidget *>("inspector.renameTemplate.preview")->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->textFormat(), Qt::PlainText);
    EXPECT_EQ(renameLabelText(labels.first()), "<b>a</b>.txt");

    // A chip appends its token at the end, whatever the caret.
    input.field()->setText("{topic}");
    // Puts the caret at the front on purpose: inserting at the caret would give "{n:03}{topic}"
    // instead of the expected order.
    input.field()->setCursorPosition(0);
    click(input.chip("{n:03}"));
    EXPECT_EQ(input.templateText(), "{topic}{n:03}");
    EXPECT_EQ(input.chip("{n:03}")->toolTip(), "补零序号（001、002…），位数可改，如 {n:04}");
    // Neither file has a topic, so one unfilled placeholder is enough to skip a row even though
    // the counter could be rendered.
    for (const RenameViewRules::PreviewRow &row : input.preview())
        EXPECT_EQ(row.second, "（跳过：缺占位符值）");

    // Clearing the template keeps "预览结果" offered; Return runs it, Escape closes the input.
    input.field()->clear();
    EXPECT_TRUE(input.previewButton()->isEnabled());
    key(input.field(), Qt::Key_Return);
    click(input.previewButton());
    key(input.field(), Qt::Key_Escape);
    // The template text was empty, hence the two spaces in "template  on 2". Return and the button
    // give the same call, so running an empty template is not held back by the page.
    EXPECT_EQ(calls.log, QStringList({"template  on 2", "template  on 2", "cancelInput"}));

    // No files: no rows, the label "预览" still shows.
    input.setState(RenameTemplateViewState{});
    renameSettle();
    EXPECT_TRUE(input.preview().isEmpty());
    const QList<QLabel *> all = input.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(all.cbegin(), all.cend(), [&input](const QLabel *label) {
        return label->text() == "预览" && label->isVisibleTo(&input);
    }));
}

} // namespace
} // namespace zelvo::test
