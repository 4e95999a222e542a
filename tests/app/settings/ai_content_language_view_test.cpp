// The AI content-language section offscreen in each state of the model, its confirmation sheet, and pictures of
// them light and dark.

#include "app/settings/ai_content_language_sheet.h"
#include "app/settings/ai_content_language_view.h"
#include "app/shell/ai_content_language_model.h"
#include "kit/ai_providers/client/model_provider.h"
#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/vocabulary/ai_content_language_copy.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/fakes/mock_provider.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

namespace zelvo::test {
namespace {

using Model = AIContentLanguageModel;

// State shared by the test and the analysis coroutine. While `hold` is set, each analysis waits
// for it; without it the analysis runs through. `failing` holds the ids of files whose analysis
// should end with a reason instead of a result.
struct ContentLanguageViewFake
{
    std::shared_ptr<DatabaseQueue> db;
    std::shared_ptr<QPromise<void>> hold;
    QSet<QString> failing;
};

// Both parameters are taken by value, so they live in the coroutine's frame and stay valid while
// it is suspended. A reference could dangle by the time the hold is released.
QCoro::Task<bool> contentLanguageViewUnderstand(std::shared_ptr<ContentLanguageViewFake> fake, Model::FileStep step)
{
    const QString id = step.file.id;
    if (fake->hold) {
        // The future is kept as a local, so the test may drop the promise from the fake right
        // after finishing it. Later files waiting on a promise that is already finished go
        // straight on.
        QFuture<void> released = fake->hold->future();
        co_await released;
    }
    // Checked after the wait, because a stop can be requested while the file is held. Leaving here
    // changes nothing in the database, so the file keeps its place in the queue.
    if (step.cancelled.stop_requested())
        co_return false;
    // The row in `ai_language_updates` is the file's place in the queue. Success writes the new
    // purpose and removes the row in one write; failure keeps the row and stores the reason that
    // the section later lists.
    fake->db->write([&](Database &db) {
        if (fake->failing.contains(id)) {
            db.execute("UPDATE ai_language_updates SET reason = 'analysis' WHERE file_ref_id = ?", {id});
        } else {
            db.execute("UPDATE understanding SET purpose = 'new' WHERE file_ref_id = ?", {id});
            db.execute("DELETE FROM ai_language_updates WHERE file_ref_id = ?", {id});
        }
    });
    co_return !fake->failing.contains(id);
}

class AIContentLanguageViewTest : public ::testing::Test
{
protected:
    // The schema has to be in place before the model is made on the database, and the model before
    // the view, which takes it by reference.
    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*db);
        Model::Services services;
        // Evaluated on each call, so it follows `textConfigured` as it stands at that moment; a
        // null provider stands for no text model.
        services.textProvider = [this]() -> std::shared_ptr<ModelProvider> {
            return textConfigured ? std::make_shared<MockProvider>(
                                        true, ModelProviderError::of(ModelProviderError::Case::Unavailable))
                                  : nullptr;
        };
        // Copies the shared pointer into the lambda, which keeps the fake alive for the service
        // independently of the fixture.
        services.understandFile = [fake = fake](Model::FileStep step) {
            return contentLanguageViewUnderstand(fake, std::move(step));
        };
        services.coordinatorBlocker = [](const DatabaseQueue *) { return false; };
        services.refreshSpaces = [](const DatabaseQueue *) {};
        services.clock = std::make_shared<ManualClock>();
        services.interfaceLanguage = [] { return CanonicalLanguage::ZhHans; };
        model = std::make_unique<Model>(db, std::move(services));
        view = std::make_unique<AIContentLanguageView>(*model);
        view->resize(520, 400);
    }

    // Releases a held analysis first, so that no coroutine stays suspended on the promise. The
    // view goes before the model it refers to. Work already handed to the pools can post results
    // that start more work, hence several rounds of draining and settling.
    void TearDown() override
    {
        // A test that has already finished its promise also resets it, so the promise is not
        // finished a second time here.
        if (fake->hold)
            fake->hold->finish();
        view.reset();
        model.reset();
        for (int turn = 0; turn < 3; ++turn) {
            NamedPools::drain();
            settle();
        }
    }

    // Drives a coroutine to its end from a plain test function by turning the event loop until the
    // flag is set. The lambda has a name for a reason: its captures live in that object, which
    // must last as long as the coroutine made from it.
    void run(QCoro::Task<void> task)
    {
        bool done = false;
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        QCoro::Task<void> waiting = waiter();
        ASSERT_TRUE(settleUntil([&] { return done; }));
    }

    // Makes a real file on disk and marks its analysis as done, so that a change of language has
    // something to regenerate. The returned id is what `failing` and the queue use.
    QString analysedFile(const QString &name)
    {
        const QString path = dir.writeFile(name, "content");
        const QString id = newIdentifier();
        db->write([&](Database &database) {
            insertRef(database, {.id = id, .path = path});
            database.execute("INSERT INTO understanding (file_ref_id, purpose, pipeline_stage) VALUES (?, 'P', 'done')",
                             {id});
        });
        return id;
    }

    void showView()
    {
        view->show();
        // Waits for either outcome of the first load: a status when it could be read, a message
        // when it could not. Waiting for the status alone would hang the unreadable case until the
        // timeout.
        ASSERT_TRUE(settleUntil([&] { return model->status().has_value() || model->message().has_value(); }));
        settle();
    }

    template<typename T = QWidget>
    T *part(const char *name) const
    {
        T *found = view->findChild<T *>(QString::fromLatin1(name));
        // Reports the missing name without ending the test, so callers that dereference the result
        // rely on the part being there.
        EXPECT_TRUE(found) << name;
        return found;
    }

    bool shown(const char *name) const
    {
        QWidget *widget = part(name);
        // Relative to the view, so the answer is about the section's own choice to show the part
        // and not about the window.
        return widget && widget->isVisibleTo(view.get());
    }

    QString text(const char *name) const
    {
        if (auto *label = qobject_cast<QLabel *>(part(name)))
            return label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(part(name)))
            return button->text();
        return {};
    }

    /// Three files changed to English with the service held at the first file: a run going on.
    void startHeldRun()
    {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            analysedFile(QString::fromLatin1(name));
        // Must be set before the confirmation. Otherwise the three analyses could run through
        // before the test had looked at the running state.
        fake->hold = std::make_shared<QPromise<void>>();
        fake->hold->start();
        run(model->select(CanonicalLanguage::English));
        ASSERT_TRUE(model->preview());
        run(model->confirm());
        ASSERT_TRUE(model->isRunning());
        settle();
    }

    /// A run over three files: one gone from disk, one whose analysis fails; it ends waiting with failures.
    void endWaitingWithFailures()
    {
        // Of the three files "good.txt" succeeds, the long report fails in the analysis, and
        // "gone.txt" is deleted after it was registered, so reading it fails. Two entries are
        // therefore left in the queue when the run stops.
        analysedFile("a/good.txt");
        fake->failing.insert(analysedFile("b/report with a rather long name that goes on.pdf"));
        analysedFile("c/deep/folder/structure/that/is/quite/long/indeed/gone.txt");
        QFile::remove(dir.filePath("c/deep/folder/structure/that/is/quite/long/indeed/gone.txt"));
        run(model->select(CanonicalLanguage::English));
        run(model->confirm());
        ASSERT_TRUE(settleUntil([&] { return !model->isRunning(); }));
        settle();
    }

    void screenshot(QWidget *widget, const QString &name)
    {
        // Pictures are written only when the environment names a directory; an ordinary run
        // returns here without drawing.
        const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
        if (out.isEmpty())
            return;
        QDir().mkpath(out);
        widget->grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
    }

    TempDir dir;
    // Declared before `fake`, whose initialiser copies this pointer; in the other order the fake
    // would copy an uninitialised member.
    std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    std::shared_ptr<ContentLanguageViewFake> fake = std::make_shared<ContentLanguageViewFake>(ContentLanguageViewFake{db});
    std::unique_ptr<Model> model;
    std::unique_ptr<AIContentLanguageView> view;
    bool textConfigured = true;
};

TEST_F(AIContentLanguageViewTest, UnreadableStatusDisablesTheMenuAndShowsTheNotice)
{
    // Dropping the table after the migration makes the first status query fail, which is the way
    // into the unreadable state.
    db->write([](Database &database) { database.execute("DROP TABLE ai_language_updates"); });
    showView();
    auto *menu = part<QComboBox>("settings.models.contentLanguage.menu");
    EXPECT_FALSE(menu->isEnabled());
    // With no stored language to read, the menu still shows the interface language given by the
    // service in `SetUp`.
    EXPECT_EQ(menu->currentText(), AIContentLanguageCopy::name(CanonicalLanguage::ZhHans));
    EXPECT_FALSE(shown("settings.models.contentLanguage.pauseResume"));
    EXPECT_TRUE(shown("settings.models.contentLanguage.notice"));
    EXPECT_EQ(text("settings.models.contentLanguage.notice"), AIContentLanguageCopy::readFailed());
}

TEST_F(AIContentLanguageViewTest, NeverChangedShowsOnlyTheMenu)
{
    showView();
    auto *menu = part<QComboBox>("settings.models.contentLanguage.menu");
    EXPECT_TRUE(menu->isEnabled());
    ASSERT_EQ(menu->count(), 2);
    EXPECT_EQ(menu->itemText(0), "简体中文");
    EXPECT_EQ(menu->itemText(1), "英语");
    EXPECT_TRUE(shown("settings.models.contentLanguage.description"));
    EXPECT_FALSE(shown("settings.models.contentLanguage.updated"));
    EXPECT_FALSE(shown("settings.models.contentLanguage.progress"));
    EXPECT_FALSE(shown("settings.models.contentLanguage.notice"));
    EXPECT_FALSE(shown("settings.models.contentLanguage.failures"));
    EXPECT_FALSE(view->isPolling());
}

TEST_F(AIContentLanguageViewTest, ChoosingFromTheMenuShowsTheSheetAndCountsZeroAndThree)
{
    showView();
    auto *menu = part<QComboBox>("settings.models.contentLanguage.menu");
    // The language already shown: no sheet.
    QTest::keyClick(menu, Qt::Key_Up);
    settle();
    EXPECT_FALSE(view->sheet());

    // Nothing has been analysed yet, so the preview counts zero files: the button offers the
    // change alone and the sheet has no count label.
    run(model->select(CanonicalLanguage::English));
    settle();
    ASSERT_TRUE(view->sheet());
    EXPECT_EQ(view->sheet()->confirmButton()->text(), "只更改");
    EXPECT_TRUE(view->sheet()->findChild<QLabel *>("settings.models.contentLanguage.sheet.count") == nullptr);
    screenshot(view->sheet(), "content-language-sheet-empty");
    // Escape drops the preview.
    QTest::keyClick(view->sheet(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model->preview());
    EXPECT_FALSE(view->sheet());

    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        analysedFile(QString::fromLatin1(name));
    run(model->select(CanonicalLanguage::English));
    settle();
    ASSERT_TRUE(view->sheet());
    // Kept to tell this preview from the next one. The language and the number of files are the
    // same both times, so the id is what shows that the sheet was made anew.
    const QUuid first = view->sheet()->previewId();
    EXPECT_EQ(view->sheet()->confirmButton()->text(), "更改并重新生成");
    auto *count = view->sheet()->findChild<QLabel *>("settings.models.contentLanguage.sheet.count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), AIContentLanguageCopy::affected(3));
    EXPECT_EQ(view->sheet()->findChild<QLabel *>("settings.models.contentLanguage.sheet.language")->text(), "英语");

    // Another choice of the same language: a fresh sheet.
    model->dismissPreview();
    run(model->select(CanonicalLanguage::English));
    settle();
    ASSERT_TRUE(view->sheet());
    EXPECT_NE(view->sheet()->previewId(), first);
    for (const bool dark : {false, true}) {
        ScopedAppearance appearance(dark);
        view->sheet()->adjustSize();
        screenshot(view->sheet(), dark ? "content-language-sheet-dark" : "content-language-sheet-light");
    }

    // Return confirms.
    fake->hold = std::make_shared<QPromise<void>>();
    fake->hold->start();
    QTest::keyClick(view->sheet(), Qt::Key_Return);
    ASSERT_TRUE(settleUntil([&] { return model->isRunning(); }));
    EXPECT_EQ(model->status()->language, CanonicalLanguage::English);
    EXPECT_FALSE(view->sheet());
}

TEST_F(AIContentLanguageViewTest, RunningAndPausing)
{
    showView();
    startHeldRun();
    EXPECT_FALSE(part<QComboBox>("settings.models.contentLanguage.menu")->isEnabled());
    EXPECT_TRUE(shown("settings.models.contentLanguage.running"));
    EXPECT_TRUE(shown("settings.models.contentLanguage.bar"));
    EXPECT_TRUE(shown("settings.models.contentLanguage.search"));
    // The first of the three files is held and has not finished, so the count is 0 of 3.
    EXPECT_EQ(text("settings.models.contentLanguage.progress"), AIContentLanguageCopy::progress(0, 3));
    EXPECT_EQ(part<QProgressBar>("settings.models.contentLanguage.bar")->maximum(), 3);
    auto *button = part<QPushButton>("settings.models.contentLanguage.pauseResume");
    EXPECT_EQ(button->text(), "暂停");
    EXPECT_TRUE(button->isEnabled());
    // No reload of its own while a run goes on.
    EXPECT_TRUE(view->isPolling());
    for (const bool dark : {false, true}) {
        ScopedAppearance appearance(dark);
        screenshot(view.get(), dark ? "content-language-running-dark" : "content-language-running-light");
    }

    // A pause cannot complete while a file is being analysed. With the hold in place the section
    // stays in the state between, with the button off so that it cannot be pressed again.
    button->click();
    settle();
    EXPECT_TRUE(model->isPausing());
    EXPECT_EQ(button->text(), "正在暂停…");
    EXPECT_FALSE(button->isEnabled());

    fake->hold->finish();
    // Dropped after finishing, so that neither the files analysed after "继续" nor `TearDown` meet
    // the spent promise.
    fake->hold.reset();
    ASSERT_TRUE(settleUntil([&] { return !model->isRunning(); }));
    settle();
    EXPECT_EQ(button->text(), "继续");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(shown("settings.models.contentLanguage.bar"));
    EXPECT_FALSE(shown("settings.models.contentLanguage.running"));
    EXPECT_TRUE(shown("settings.models.contentLanguage.progress"));
    EXPECT_TRUE(shown("settings.models.contentLanguage.search"));
    EXPECT_EQ(text("settings.models.contentLanguage.notice"), AIContentLanguageCopy::paused());
    EXPECT_TRUE(part<QComboBox>("settings.models.contentLanguage.menu")->isEnabled());

    // Continue finishes the queue: the section says the content is up to date.
    button->click();
    // Both conditions are needed: an empty queue with a run still closing, or a stopped run with
    // files left, would each be too early.
    ASSERT_TRUE(settleUntil([&] { return model->status() && model->status()->remaining == 0 && !model->isRunning(); }));
    settle();
    EXPECT_TRUE(shown("settings.models.contentLanguage.updated"));
    EXPECT_FALSE(shown("settings.models.contentLanguage.pauseResume"));
    EXPECT_FALSE(shown("settings.models.contentLanguage.notice"));
    // Nothing is left to regenerate, so the view has no reason to keep asking for changes.
    EXPECT_FALSE(view->isPolling());
}

TEST_F(AIContentLanguageViewTest, WaitingWithFailuresListsThemWithTheirReasons)
{
    showView();
    endWaitingWithFailures();
    EXPECT_EQ(text("settings.models.contentLanguage.notice"), AIContentLanguageCopy::incomplete());
    EXPECT_EQ(text("settings.models.contentLanguage.pauseResume"), "继续");
    EXPECT_TRUE(shown("settings.models.contentLanguage.failures"));
    auto *toggle = part<QToolButton>("settings.models.contentLanguage.failures");
    EXPECT_EQ(toggle->text(), "待重新生成");
    // The failures start folded: the toggle is visible, but its list is not until it is clicked.
    EXPECT_FALSE(shown("settings.models.contentLanguage.failureList"));
    toggle->click();
    settle();
    const QList<QWidget *> entries = view->findChildren<QWidget *>("settings.models.contentLanguage.failure");
    // "good.txt" has left the queue, so two of the three files remain.
    ASSERT_EQ(entries.size(), 2);
    // By path: the failed analysis ("b/…") before the unreadable file ("c/…").
    EXPECT_EQ(entries[0]->findChild<QLabel *>("settings.models.contentLanguage.failure.name")->text(),
              "report with a rather long name that goes on.pdf");
    EXPECT_EQ(entries[0]->findChild<QLabel *>("settings.models.contentLanguage.failure.reason")->text(),
              "AI 未能理解此文件，继续更新可重试。");
    EXPECT_EQ(entries[1]->findChild<QLabel *>("settings.models.contentLanguage.failure.reason")->text(),
              "无法读取文件，请连接所在磁盘或恢复文件访问权限。");
    auto *path = entries[1]->findChild<QPlainTextEdit *>("settings.models.contentLanguage.failure.path");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->toPlainText(), dir.filePath("c/deep/folder/structure/that/is/quite/long/indeed/gone.txt"));
    EXPECT_TRUE(path->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Qt shows a tooltip as rich text when it looks like markup. Escaping the path makes a name
    // such as "<b>x</b>" appear as it is written.
    EXPECT_EQ(path->toolTip(), path->toPlainText().toHtmlEscaped());
    // Files are still waiting, and a disk may come back without the model hearing of it, so the
    // view keeps polling although no run is going on.
    EXPECT_TRUE(view->isPolling());
    // Grows the view to fit the opened list, so the pictures do not cut it off.
    view->resize(520, view->sizeHint().height());
    for (const bool dark : {false, true}) {
        ScopedAppearance appearance(dark);
        screenshot(view.get(), dark ? "content-language-waiting-dark" : "content-language-waiting-light");
    }

    // Leaving the section stops the polling; coming back starts it again.
    view->hide();
    EXPECT_FALSE(view->isPolling());
    view->show();
    settle();
    EXPECT_TRUE(view->isPolling());
}

TEST_F(AIContentLanguageViewTest, ARefusedConfirmationShowsTheReasonUnderTheSection)
{
    showView();
    analysedFile("a.txt");
    run(model->select(CanonicalLanguage::English));
    settle();
    ASSERT_TRUE(view->sheet());
    // Added after the preview was made for one file. The confirmation would now affect two, which
    // is not what the sheet said, so it is refused as stale.
    analysedFile("b.txt");
    view->sheet()->confirmButton()->click();
    ASSERT_TRUE(settleUntil([&] { return model->message().has_value(); }));
    settle();
    // The sheet closes on refusal as well, and the reason moves to the section's notice, where a
    // new choice can be made.
    EXPECT_FALSE(view->sheet());
    EXPECT_EQ(text("settings.models.contentLanguage.notice"), AIContentLanguageCopy::stalePreview());
}

} // namespace
} // namespace zelvo::test
