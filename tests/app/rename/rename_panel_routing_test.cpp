// The inspector's rename routing on a real coordinator over a temporary database and folder: the titles of the
// inputs, the name field of one card carried through the space's re-check to the review of its proposal, the
// template over the chosen cards, the model's progress and the error with "关闭", and the rename held in front of
// the review scene.

#include "app/details/details_panel.h"
#include "app/rename/rename_manual_input.h"
#include "app/rename/rename_page_widgets.h"
#include "app/rename/rename_panel_views.h"
#include "app/rename/rename_proposal_view.h"
#include "app/rename/rename_template_input.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/session_coordinator_types.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/renaming_testing.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

namespace zelvo::test {
namespace {

class RenameInspectorTest : public CoordinatorFixture
{
protected:
    void TearDown() override
    {
        panel.reset();
        coordinator.reset();
        processEvents();
        CoordinatorFixture::TearDown();
    }

    void showPanel()
    {
        coordinator = open();
        processEvents();
        InspectorServices services;
        services.clock = clock;
        installRenameInspectorViews(services);
        panel = std::make_unique<InspectorPanel>(coordinator, services);
        panel->resize(292, 900);
        panel->show();
        processEvents();
    }

    Renaming &renaming() { return coordinator->renaming(); }

    template<typename T>
    T *content() const
    {
        for (T *view : panel->findChildren<T *>()) {
            if (view->isVisibleTo(panel.get()))
                return view;
        }
        return nullptr;
    }

    /// Runs the event loop until `done` holds (30 s at most: the re-check runs on a worker).
    static bool waitUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(30000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        processEvents();
        return true;
    }

    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<InspectorPanel> panel;
};

TEST(RenameInspectorTitlesTest, TheInputsNameTheHeader)
{
    const auto chinese = InspectorLocalization::Context::current();
    struct Case
    {
        RenameInput input;
        QString title;
    };
    const QList<Case> cases = {
        {RenameInput::manual("c1"), "重命名"},
        {RenameInput::byTemplate(QSet<QString>{"c1", "c2", "c3"}), "批量重命名 · 选中 3 项"},
        {RenameInput::byTemplate(std::nullopt), "批量重命名"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InspectorPanelRules::renameHeaderTitle(c.input, chinese), c.title) << c.title.toStdString();
}

TEST_F(RenameInspectorTest, TheNameFieldGoesThroughTheRecheckToTheReview)
{
    TempDir work;
    QString ref;
    QString card;
    fileCard(work, "report.pdf", std::nullopt, &ref, &card);
    showPanel();
    renaming().requestManualRename(card);
    processEvents();
    EXPECT_EQ(panel->headerTitle(), "重命名");
    RenameManualInput *input = content<RenameManualInput>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->name(), "report.pdf");

    input->field()->setFocus();
    input->field()->selectAll();
    QTest::keyClicks(input->field(), "<b>");
    input->field()->insert(QStringLiteral("年报"));
    QTest::keyClicks(input->field(), "</b>.pdf");
    QTest::keyClick(input->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return renaming().renameProposal().has_value(); }));
    // The proposal's entry takes the cleaned name; the review shows it as typed characters.
    RenameProposalView *review = content<RenameProposalView>();
    ASSERT_NE(review, nullptr);
    ASSERT_NE(review->fieldFor(ref), nullptr);
    EXPECT_EQ(review->fieldFor(ref)->text(), "<b>年报<_b>.pdf");
    EXPECT_NE(panel->headerTitle(), "重命名");

    // The resolution after the debounce: the name lands as written, so no note.
    clock->advance(Renaming::resolveDebounce);
    ASSERT_TRUE(waitUntil([this] { return !renaming().renameResolved().isEmpty(); }));
    EXPECT_FALSE(review->noteFor(ref)->isVisibleTo(review));

    // An edit goes to the space's proposal at once; a taken name is avoided, and the note says so once the space
    // has resolved it again.
    work.writeFile("x.pdf", "taken");
    RenameNameField *field = review->fieldFor(ref);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "x.pdf");
    processEvents();
    ASSERT_TRUE(renaming().renameProposal());
    EXPECT_EQ(renaming().renameProposal()->entries.at(0).newName, "x.pdf");
    EXPECT_EQ(content<RenameProposalView>(), review);
    clock->advance(Renaming::resolveDebounce);
    // Until the space has resolved the edit again, the note shows the previous resolution.
    ASSERT_TRUE(waitUntil([&] { return review->noteFor(ref)->text() == "↳ 落盘 x 2.pdf（自动避让重名）"; }))
        << review->noteFor(ref)->text().toStdString();
    EXPECT_TRUE(review->noteFor(ref)->isVisibleTo(review));

    // A name that cleans to nothing is skipped.
    field->selectAll();
    QTest::keyClicks(field, "..");
    processEvents();
    clock->advance(Renaming::resolveDebounce);
    ASSERT_TRUE(waitUntil([&] { return review->noteFor(ref)->text() == "↳ 名字无效，跳过"; }))
        << review->noteFor(ref)->text().toStdString();

    // "取消" drops the proposal: the inspector shows what is selected again.
    QTest::mouseClick(review->cancelButton(), Qt::LeftButton, {}, QPoint(4, 4));
    processEvents();
    EXPECT_FALSE(renaming().renameProposal().has_value());
    EXPECT_EQ(content<RenameProposalView>(), nullptr);
}

TEST_F(RenameInspectorTest, ApplyInTheReviewRenamesTheFileOnDiskAndClosesIt)
{
    TempDir work;
    QString ref;
    QString card;
    const QString path = fileCard(work, "report.pdf", std::nullopt, &ref, &card);
    showPanel();
    renaming().requestManualRename(card);
    processEvents();
    RenameManualInput *input = content<RenameManualInput>();
    ASSERT_NE(input, nullptr);
    input->field()->setFocus();
    input->field()->selectAll();
    QTest::keyClicks(input->field(), "annual.pdf");
    QTest::keyClick(input->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return renaming().renameProposal().has_value(); }));
    clock->advance(Renaming::resolveDebounce);
    ASSERT_TRUE(waitUntil([this] { return !renaming().renameResolved().isEmpty(); }));
    RenameProposalView *review = content<RenameProposalView>();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(review->applyButton()->isEnabled());

    // Nothing on disk changes before "全部应用"; then the plan renames the file and the review closes.
    EXPECT_TRUE(QFileInfo::exists(path));
    QTest::mouseClick(review->applyButton(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitUntil([this] { return !renaming().renameProposal().has_value(); }));
    EXPECT_TRUE(QFileInfo::exists(work.filePath("annual.pdf")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(renaming().renameApplyFailedCount(), 0);
    EXPECT_EQ(content<RenameProposalView>(), nullptr);
}

TEST_F(RenameInspectorTest, TheTemplatePreviewsTheChosenCardsAndEscapeClosesIt)
{
    const QString a = addCard(addRef("/w/beach.jpg", "ok", "image"));
    const QString b = addCard(addRef("/w/notes.txt"));
    addCard(addRef("/w/other.txt"));
    showPanel();
    renaming().requestTemplateRename({a, b});
    processEvents();
    EXPECT_EQ(panel->headerTitle(), "批量重命名 · 选中 2 项");
    RenameTemplateInput *input = content<RenameTemplateInput>();
    ASSERT_NE(input, nullptr);
    // The space reads the input's files on a worker; the page previews them once they arrive.
    ASSERT_TRUE(waitUntil([&] { return input->preview().size() == 2; })) << input->preview().size();
    // In the space's order, counting from 1.
    EXPECT_EQ(input->preview().at(0), RenameViewRules::PreviewRow("beach.jpg", "beach_001.jpg"));
    EXPECT_EQ(input->preview().at(1), RenameViewRules::PreviewRow("notes.txt", "notes_002.txt"));
    QTest::keyClick(input->field(), Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(renaming().renameInput().has_value());
    EXPECT_EQ(content<RenameTemplateInput>(), nullptr);
    EXPECT_EQ(panel->headerTitle(), "空间概况");
}

TEST_F(RenameInspectorTest, TheModelsProgressAndTheErrorTakeTheContent)
{
    addCard(addRef("/w/a.txt"));
    showPanel();
    RenamingTesting::setRenameProgress(renaming(), true);
    processEvents();
    auto *progress = panel->findChild<QWidget *>("inspector.renameProgress");
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(progress->isVisibleTo(panel.get()));
    const QList<QLabel *> labels = progress->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
        return label->text() == "AI 正在分析文件，生成重命名建议…";
    }));
    auto *cancel = progress->findChild<QAbstractButton *>("inspector.renameProgress.cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");

    // The error comes after the progress; its message is shown as the characters it has.
    RenamingTesting::setRenameProgress(renaming(), false);
    RenamingTesting::setRenameError(renaming(), QStringLiteral("<b>a.txt</b> 已不在原处"));
    processEvents();
    auto *message = panel->findChild<QLabel *>("inspector.renameError.message");
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->isVisibleTo(panel.get()));
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "<b>a.txt</b> 已不在原处");
    auto *close = panel->findChild<QAbstractButton *>("inspector.renameError.close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "关闭");
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(4, 4));
    processEvents();
    EXPECT_FALSE(renaming().renameError().has_value());
    EXPECT_EQ(panel->findChild<QWidget *>("inspector.renameError"), nullptr);
    EXPECT_EQ(panel->headerTitle(), "空间概况");
}

TEST_F(RenameInspectorTest, ARenameInputShowsInFrontOfTheReviewScene)
{
    const QString card = addCard(addRef("/w/a.txt"));
    showPanel();
    panel->setScene(InspectorScene::Review);
    renaming().requestManualRename(card);
    processEvents();
    EXPECT_EQ(panel->headerTitle(), "重命名");
    EXPECT_NE(content<RenameManualInput>(), nullptr);
    EXPECT_EQ(panel->scene(), InspectorScene::Review);
}

} // namespace
} // namespace zelvo::test
