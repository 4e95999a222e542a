// The prompts of an open space against a real coordinator: each appears while its request is pending, reads its
// texts from the space, and answers through confirm, cancel or Escape exactly once.

#include "app/window/confirmation_dialog.h"
#include "app/window/group_rename_dialog.h"
#include "app/window/session_prompt_operations.h"
#include "app/window/session_prompts.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/kit/coordinator/group_editing_testing.h"
#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"
#include "kit/coordinator/docks/app_dock_controller.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Records every call; clears the pending value the way the coordinator's own operations do.
class RecordingOperations final : public SessionPromptOperations
{
public:
    // Holds the coordinator weakly, so the recorder never keeps it alive. Once it is gone, calls
    // are still listed and only their effect on the pending value is skipped.
    explicit RecordingOperations(std::weak_ptr<SessionCoordinator> coordinator) : m_coordinator(std::move(coordinator)) {}

    void cancelGroupEdit() override
    {
        record("cancelGroupEdit", [](auto &c) { GroupEditingTesting::setPendingGroupEdit(c.groupEditing(), {}); });
    }
    void commitGroupRename(const QString &groupId, const QString &name) override
    {
        // Copied before record() clears the pending edit, so the stored pair stays valid even if
        // the arguments refer into that edit.
        renamed = {groupId, name};
        record("commitGroupRename", [](auto &c) { GroupEditingTesting::setPendingGroupEdit(c.groupEditing(), {}); });
    }
    std::optional<QString> consumeGroupRenameSuggestion() override
    {
        // Appended directly instead of through record(), because reading the suggestion clears no
        // pending value. This entry lands in the same list as the answers, so the rename tests
        // look at the last entry or search by name instead of comparing the whole list.
        calls.append(QStringLiteral("consumeGroupRenameSuggestion"));
        // The exchange hands the suggestion out and empties it in one step, so a second call
        // returns nullopt until a test sets a new one.
        return std::exchange(suggestion, std::nullopt);
    }
    // Confirm and cancel have the same effect here: the request is dropped and nothing is trashed.
    // Only the recorded name tells the two answers apart.
    void confirmPendingTrash() override { record("confirmPendingTrash", clearTrash); }
    void cancelPendingTrash() override { record("cancelPendingTrash", clearTrash); }
    void confirmPendingGroupDissolve() override
    {
        record("confirmPendingGroupDissolve", [](auto &c) { GroupEditingTesting::setPendingGroupDissolve(c.groupEditing(), {}); });
    }
    void cancelPendingGroupDissolve() override
    {
        record("cancelPendingGroupDissolve", [](auto &c) { GroupEditingTesting::setPendingGroupDissolve(c.groupEditing(), {}); });
    }
    void confirmPendingGroupRemove() override
    {
        record("confirmPendingGroupRemove", [](auto &c) { GroupEditingTesting::setPendingGroupRemove(c.groupEditing(), {}); });
    }
    void cancelPendingGroupRemove() override
    {
        record("cancelPendingGroupRemove", [](auto &c) { GroupEditingTesting::setPendingGroupRemove(c.groupEditing(), {}); });
    }
    void confirmPendingAppDockOpen() override
    {
        // Confirming also goes through the coordinator's cancel, which ends the request without
        // the recorder opening any app.
        record("confirmPendingAppDockOpen", [](auto &c) { c.appDock().cancelPendingAppDockOpen(); });
    }
    void cancelPendingAppDockOpen() override
    {
        record("cancelPendingAppDockOpen", [](auto &c) { c.appDock().cancelPendingAppDockOpen(); });
    }

    // Names in the order they were called. Nothing clears the list by itself, so a test that
    // compares the whole list must empty it before each round.
    QStringList calls;
    std::optional<QString> suggestion;
    // Holds the last commit only; both strings are null until commitGroupRename runs.
    std::pair<QString, QString> renamed;

private:
    static void clearTrash(SessionCoordinator &c) { c.transfers().cancelPendingTrash(); }
    // Lists the name first, then applies the effect if the coordinator still exists. The effect is
    // a template parameter so that both the generic lambdas and the static clearTrash can be
    // passed.
    template<typename Effect>
    void record(const char *name, Effect effect)
    {
        calls.append(QString::fromLatin1(name));
        if (auto coordinator = m_coordinator.lock())
            effect(*coordinator);
    }
    std::weak_ptr<SessionCoordinator> m_coordinator;
};

// Setup is split in two: SetUp() shows the host window, while the space is opened only by start().
// A test can therefore write groups, names and cards to the database first and have the opened
// space read them.
class SessionPromptsTest : public test::CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        window.resize(900, 600);
        window.show();
    }

    void start()
    {
        // The order matters: the recorder needs the coordinator, and the prompts need both. A test
        // must call start() before it touches any of the three, since they are null until then.
        coordinator = open();
        operations = std::make_shared<RecordingOperations>(coordinator);
        prompts = new SessionPrompts(&window, coordinator, operations);
        test::settle();
    }

    // Declared ahead of the window, so it is in place before any widget is built and is destroyed
    // after them. The expected strings in the tests are the Chinese ones.
    test::ScopedKitTexts texts = test::ScopedKitTexts::chinese();
    QWidget window;
    std::shared_ptr<SessionCoordinator> coordinator;
    std::shared_ptr<RecordingOperations> operations;
    SessionPrompts *prompts = nullptr;
};

// One row per yes-or-no prompt. The identifier names the dialog and is also the prefix of its
// buttons, as in identifier + ".confirm"; the two call names must match what RecordingOperations
// appends.
struct ConfirmationCase
{
    const char *identifier;
    std::function<void(SessionCoordinator &)> request;
    const char *confirmCall;
    const char *cancelCall;
};

TEST_F(SessionPromptsTest, EachConfirmationAnswersOnceByConfirmCancelOrEscape)
{
    start();
    const ConfirmationCase cases[] = {
        {SessionPrompts::trashIdentifier,
         [](SessionCoordinator &c) { FileTransfersTesting::setPendingTrashRequest(c.transfers(), QSet<QString>{QStringLiteral("R1")}); },
         "confirmPendingTrash", "cancelPendingTrash"},
        {SessionPrompts::dissolveIdentifier, [](SessionCoordinator &c) { GroupEditingTesting::setPendingGroupDissolve(c.groupEditing(), QStringLiteral("G")); },
         "confirmPendingGroupDissolve", "cancelPendingGroupDissolve"},
        {SessionPrompts::removeIdentifier, [](SessionCoordinator &c) { GroupEditingTesting::setPendingGroupRemove(c.groupEditing(), QStringLiteral("G")); },
         "confirmPendingGroupRemove", "cancelPendingGroupRemove"},
        {SessionPrompts::appDockOpenIdentifier,
         [](SessionCoordinator &c) {
             DocksTesting::setPendingAppDockOpenRequest(c.docks(), PendingAppDockOpenRequest{QStringLiteral("org.kde.krita"),
                                                                      QStringLiteral("Krita"), std::nullopt,
                                                                      QStringList(6, QStringLiteral("R"))});
         },
         "confirmPendingAppDockOpen", "cancelPendingAppDockOpen"},
    };
    enum class Answer { Confirm, Cancel, Escape };
    // Four prompts times three answers make twelve rounds on one coordinator and one set of
    // prompts, so each answer must leave things ready for the same question to be asked again.
    for (const ConfirmationCase &c : cases) {
        for (const Answer answer : {Answer::Confirm, Answer::Cancel, Answer::Escape}) {
            // Emptied each round so that the comparison below sees this round's answer alone.
            operations->calls.clear();
            c.request(*coordinator);
            test::settle();
            auto *dialog = test::findByIdentifier<ConfirmationDialog>(&window, QString::fromLatin1(c.identifier));
            ASSERT_TRUE(dialog) << c.identifier;
            ASSERT_TRUE(dialog->isVisible()) << c.identifier;
            EXPECT_TRUE(dialog->isModal());
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            auto *confirm = test::findByIdentifier<QPushButton>(dialog, QString::fromLatin1(c.identifier) + ".confirm");
            auto *cancel = test::findByIdentifier<QPushButton>(dialog, QString::fromLatin1(c.identifier) + ".cancel");
            ASSERT_TRUE(confirm && cancel);
            // x() is relative to a button's parent, so this comparison relies on both buttons
            // sharing one.
            EXPECT_LT(confirm->x(), cancel->x()) << "the verb first, 取消 last";
            EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
            switch (answer) {
            case Answer::Confirm:
                QTest::mouseClick(confirm, Qt::LeftButton);
                break;
            case Answer::Cancel:
                QTest::mouseClick(cancel, Qt::LeftButton);
                break;
            case Answer::Escape:
                // The key goes to the dialog itself, not to a button, and must count as a cancel.
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            }
            test::settle();
            // Comparing with a one-entry list catches a missing answer, a wrong one and a double
            // one. A dialog that confirmed and then also reported its closing as a cancel would
            // give two entries.
            EXPECT_EQ(operations->calls,
                      QStringList{QString::fromLatin1(answer == Answer::Confirm ? c.confirmCall : c.cancelCall)})
                << c.identifier;
            EXPECT_FALSE(dialog->isVisible()) << c.identifier;
        }
    }
}

TEST_F(SessionPromptsTest, TitlesAndCountsComeFromTheSpace)
{
    const QString groupId = addGroup();
    // Written before start(), so the space already carries this name when it opens.
    execute("UPDATE groups SET name = '报告' WHERE id = ?", {groupId});
    const QString child = addGroup("plain", groupId);
    // One card sits in the group, one in its child group and one outside both. The removal prompt
    // must therefore say 2: the nested card counts and the loose one does not.
    addCard(addRef("/s/a.pdf"), groupId);
    addCard(addRef("/s/b.pdf"), child);
    addCard(addRef("/s/c.pdf"));
    start();

    FileTransfersTesting::setPendingTrashRequest(coordinator->transfers(), QSet<QString>{QStringLiteral("R1"), QStringLiteral("R2")});
    test::settle();
    EXPECT_EQ(prompts->trashDialog()->title(), QStringLiteral("删除 2 项（移入回收站）?"));
    EXPECT_FALSE(prompts->trashDialog()->message().contains(QStringLiteral("其他工作空间")));
    EXPECT_EQ(prompts->trashDialog()->confirmButton()->text(), QStringLiteral("移到回收站"));
    // The count changes while the prompt is already open, so the message has to be refreshed in
    // place; before this it did not mention other spaces at all.
    FileTransfersTesting::setPendingTrashOtherSpaceCardCount(coordinator->transfers(), 3);
    test::settle();
    EXPECT_TRUE(prompts->trashDialog()->message().contains(QStringLiteral("那里的 3 张卡片")));

    GroupEditingTesting::setPendingGroupRemove(coordinator->groupEditing(), groupId);
    test::settle();
    EXPECT_EQ(prompts->removeDialog()->title(), QStringLiteral("从此空间移除「报告」(2 项)?"));
    EXPECT_EQ(prompts->removeDialog()->message(),
              QStringLiteral("组内 2 张卡一并移出本空间，不会删除真实文件（其他空间的卡不受影响）。"));

    // No group has this id. Both prompts must still open, with the generic 组 in place of a name
    // and a count of 0. The remove request also replaces the one for the real group above.
    GroupEditingTesting::setPendingGroupDissolve(coordinator->groupEditing(), QStringLiteral("GONE"));
    GroupEditingTesting::setPendingGroupRemove(coordinator->groupEditing(), QStringLiteral("GONE"));
    test::settle();
    EXPECT_EQ(prompts->dissolveDialog()->title(), QStringLiteral("解散「组」?"));
    EXPECT_EQ(prompts->dissolveDialog()->message(), QStringLiteral("成员将变为未归类，不会删除文件。"));
    EXPECT_EQ(prompts->removeDialog()->title(), QStringLiteral("从此空间移除「组」(0 项)?"));

    // The list repeats one entry six times, and the title and button still say 6: entries are
    // counted, not distinct files.
    DocksTesting::setPendingAppDockOpenRequest(coordinator->docks(), PendingAppDockOpenRequest{
        QStringLiteral("org.kde.krita"), QStringLiteral("Krita"), std::nullopt, QStringList(6, QStringLiteral("R"))});
    test::settle();
    EXPECT_EQ(prompts->appDockOpenDialog()->title(), QStringLiteral("用 Krita 打开 6 个文件？"));
    EXPECT_EQ(prompts->appDockOpenDialog()->confirmButton()->text(), QStringLiteral("打开 6 个文件"));

    // These pictures are saved under each dialog's object name and are not compared with anything
    // here.
    for (auto *dialog : {static_cast<QWidget *>(prompts->trashDialog()), static_cast<QWidget *>(prompts->removeDialog())})
        test::saveScreenshot(dialog, dialog->objectName() + QStringLiteral("-light"));
}

TEST_F(SessionPromptsTest, AQuestionThatGoesAwayClosesWithoutAnAnswer)
{
    start();
    GroupEditingTesting::setPendingGroupDissolve(coordinator->groupEditing(), QStringLiteral("G"));
    test::settle();
    ASSERT_TRUE(prompts->dissolveDialog()->isVisible());
    // The request is withdrawn on the coordinator, not through an operation. The dialog must close
    // on its own, and that closing must not be reported as a cancel.
    GroupEditingTesting::setPendingGroupDissolve(coordinator->groupEditing(), {});
    test::settle();
    EXPECT_FALSE(prompts->dissolveDialog()->isVisible());
    EXPECT_TRUE(operations->calls.isEmpty());
}

TEST_F(SessionPromptsTest, RenameStartsFromTheSuggestionThenTheGroupName)
{
    const QString groupId = addGroup();
    execute("UPDATE groups SET name = '旧名' WHERE id = ?", {groupId});
    start();

    // Set before the edit becomes pending, because the suggestion is taken when the prompt opens.
    // The outer spaces must go and the inner one must stay.
    operations->suggestion = QStringLiteral("  AI 名字 ");
    GroupEditingTesting::setPendingGroupEdit(coordinator->groupEditing(), GroupEdit::rename(groupId));
    test::settle();
    GroupRenameDialog *dialog = prompts->renameDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->text(), QStringLiteral("AI 名字")) << "a model's name is trimmed like a typed one";
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(operations->calls.constLast(), QStringLiteral("cancelGroupEdit"));

    // The suggestion was consumed: the second rename starts with the group's name.
    GroupEditingTesting::setPendingGroupEdit(coordinator->groupEditing(), GroupEdit::rename(groupId));
    test::settle();
    // The pointer from the first rename is still used, so this relies on one dialog object being
    // refilled for each rename.
    EXPECT_EQ(dialog->text(), QStringLiteral("旧名"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(operations->calls.constLast(), QStringLiteral("cancelGroupEdit"));

    // Unknown group and a blank suggestion: an empty field.
    operations->suggestion = QStringLiteral("   ");
    GroupEditingTesting::setPendingGroupEdit(coordinator->groupEditing(), GroupEdit::rename(QStringLiteral("GONE")));
    test::settle();
    EXPECT_EQ(dialog->text(), QString());
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
}

TEST_F(SessionPromptsTest, TheRenameFilledWithTheModelsNameInLightAndDark)
{
    const QString groupId = addGroup();
    start();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const test::ScopedAppearance appearance(dark);
        // Set again in each round, since the previous round consumed it.
        operations->suggestion = QStringLiteral("京都旅行 · 照片");
        GroupEditingTesting::setPendingGroupEdit(coordinator->groupEditing(), GroupEdit::rename(groupId));
        test::settle();
        GroupRenameDialog *dialog = prompts->renameDialog();
        ASSERT_TRUE(dialog && dialog->isVisible());
        EXPECT_EQ(dialog->text(), QStringLiteral("京都旅行 · 照片"));
        const QString name = QStringLiteral("group_rename_suggested_") + (dark ? "dark" : "light");
        EXPECT_TRUE(test::matchesGoldenImage(dialog->grab().toImage(),
                                             test::sourceFilePath(QStringLiteral("tests/app/window/golden/") + name
                                                                  + QStringLiteral(".png"))));
        // Escape ends in cancelGroupEdit, which clears the pending edit, so the next round's
        // request for the same group is a new one.
        QTest::keyClick(dialog, Qt::Key_Escape);
        test::settle();
    }
}

TEST_F(SessionPromptsTest, ABlankNameKeepsTheRenameOpenAndANameIsStoredTrimmed)
{
    const QString groupId = addGroup();
    start();
    GroupEditingTesting::setPendingGroupEdit(coordinator->groupEditing(), GroupEdit::rename(groupId));
    test::settle();
    GroupRenameDialog *dialog = test::findByIdentifier<GroupRenameDialog>(&window, GroupRenameDialog::identifier);
    ASSERT_TRUE(dialog);
    QLineEdit *field = test::findByIdentifier<QLineEdit>(dialog, QStringLiteral("sessionWindow.renameGroup.name"));
    ASSERT_TRUE(field);

    // The last value mixes a tab, the ideographic space U+3000 and a plain space, so trimming must
    // cover Unicode whitespace too.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\u3000 ")}) {
        field->setText(blank);
        EXPECT_FALSE(dialog->confirmButton()->isEnabled()) << blank.toStdString();
        // Return in the field is a second way to confirm, so the disabled button alone would not
        // prove that a blank name is refused.
        QTest::keyClick(field, Qt::Key_Return);
        test::settle();
        EXPECT_TRUE(dialog->isVisible()) << blank.toStdString();
        EXPECT_FALSE(operations->calls.contains(QStringLiteral("commitGroupRename")));
    }

    field->setText(QStringLiteral("  季度 报告\t"));
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(operations->renamed, (std::pair{groupId, QStringLiteral("季度 报告")}));
    // filter() matches substrings, and only one operation's name contains this text, so a size of
    // 1 means exactly one commit.
    EXPECT_EQ(operations->calls.filter(QStringLiteral("commitGroupRename")).size(), 1);
    // The dialog closes after the commit, and that closing must not count as a cancel.
    EXPECT_FALSE(operations->calls.contains(QStringLiteral("cancelGroupEdit")));
}

} // namespace
} // namespace zelvo
