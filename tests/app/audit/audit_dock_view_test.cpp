// The audit dock driven by its controls on a real coordinator over temporary folders: the plan, the check, the
// preflight, applying, and the result page's undo, retry and rollback.

#include "tests/app/audit/audit_views_fixture.h"

#include "app/audit/audit_dock_view.h"
#include "app/audit/plan_row_list.h"
#include "app/audit/preflight_row_list.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/selection/selection.h"
#include "tests/kit/coordinator/attachment_fake_view.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/store/store_error.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/kit/coordinator/audit_testing.h"

#include <QPromise>
#include <QPointer>
#include <functional>
#include <stdexcept>

#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelvo::test {
namespace {

// SQLite's result code for a table another connection holds.
constexpr int sqliteLockedCode = 6;

class AuditDockViewTest : public AuditViewsFixture
{
protected:
    std::unique_ptr<AuditDockView> openDock()
    {
        audit().openAuditSession();
        auto dock = std::make_unique<AuditDockView>(coordinator, viewServices);
        dock->resize(300, 900);
        dock->show();
        settle();
        return dock;
    }
    /// A space of two groups, "Docs" holding a.txt (`cardId` its card) and "Photos" holding b.jpg, with the dock open.
    struct TwoGroupDock
    {
        QString docs;
        QString photos;
        QString cardId;
        std::unique_ptr<AuditDockView> dock;
    };
    TwoGroupDock openTwoGroupDock()
    {
        TwoGroupDock opened;
        opened.docs = group("Docs");
        opened.photos = group("Photos");
        file("a.txt", opened.docs, nullptr, &opened.cardId);
        file("b.jpg", opened.photos);
        openSpace();
        opened.dock = openDock();
        return opened;
    }
    void waitForDraft()
    {
        settleUntil([&] { return !audit().preflightLoading() && audit().preflightDraft().has_value(); });
    }
    void waitForResult()
    {
        settleUntil([&] { return !audit().auditRunInFlight() && audit().applyResultSummary().has_value(); });
    }
};

TEST_F(AuditDockViewTest, CheckApplyThenUndoByTheControls)
{
    const QString docs = group("Docs");
    QString refId;
    const QString a = file("a.txt", docs, &refId);
    openSpace();
    auto dock = openDock();

    EXPECT_EQ(dock->title(), "整理方案 1/2");
    // The group has no folder of its own: its generated default, and the note that says so.
    EXPECT_EQ(labelText(dock.get(), "auditDock.note"),
              "没选文件夹的组，会在默认文件夹里新建一个同名文件夹；移动前可以逐组更改。");
    QAbstractButton *check = control(dock.get(), "auditDock.check");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->text(), "检查改动（1 组）");

    click(dock.get(), "auditDock.check");
    waitForDraft();
    EXPECT_EQ(dock->title(), "移动前确认 2/2");
    EXPECT_NE(dock->findChild<QWidget *>("auditDock.preflightRow." + refId), nullptr);
    EXPECT_EQ(labelText(dock.get(), "auditDock.overwriteNote"), "将为 1 项新建目标文件夹；移动后可以一步撤销");

    click(dock.get(), "auditDock.apply");
    waitForResult();
    EXPECT_EQ(dock->title(), "整理结果");
    EXPECT_EQ(labelText(dock.get(), "auditDock.headline"), "文件已按方案落位。");
    EXPECT_TRUE(QFile::exists(out("Docs/a.txt")));
    // The first result page carries the first-run hint; it counts as seen once it has left.
    EXPECT_NE(dock->findChild<QWidget *>("auditDock.applyHint"), nullptr);
    EXPECT_EQ(control(dock.get(), "auditDock.undo")->text(), "撤销本次移动");

    click(dock.get(), "auditDock.undo");
    settleUntil([&] { return !audit().auditSessionActive(); });
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(viewServices.onboarding->applyHintSeen());
}

TEST_F(AuditDockViewTest, TheApplyHintFollowsTheFirstRunStateWhileItShows)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    auto dock = openDock();
    click(dock.get(), "auditDock.check");
    waitForDraft();
    click(dock.get(), "auditDock.apply");
    waitForResult();
    ASSERT_NE(dock->findChild<QWidget *>("auditDock.applyHint"), nullptr);

    // Skipping the guidance elsewhere takes the hint away at once; replaying it brings the hint back.
    viewServices.onboarding->setApplyHintSeen(true);
    settle();
    EXPECT_EQ(dock->findChild<QWidget *>("auditDock.applyHint"), nullptr);
    viewServices.onboarding->replay();
    settle();
    EXPECT_NE(dock->findChild<QWidget *>("auditDock.applyHint"), nullptr);
    EXPECT_FALSE(viewServices.onboarding->applyHintSeen());
}

TEST_F(AuditDockViewTest, GoingBackFromThePreflightKeepsThePlanPage)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    auto dock = openDock();
    click(dock.get(), "auditDock.check");
    waitForDraft();
    EXPECT_EQ(control(dock.get(), "auditDock.back")->text(), "返回");
    EXPECT_EQ(dock->findChild<QAbstractButton *>("auditDock.selectedGroupOnly"), nullptr);
    click(dock.get(), "auditDock.back");
    settle();
    EXPECT_EQ(audit().auditPage(), AuditPage::Plan);
    EXPECT_EQ(dock->title(), "整理方案 1/2");
    EXPECT_TRUE(audit().auditSessionActive());
}

TEST_F(AuditDockViewTest, ChoosingAFolderSetsTheGroupsOwnAndCancellingChangesNothing)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    auto dock = openDock();
    const QString rowButton = "auditDock.row." + docs + ".dest";
    EXPECT_EQ(control(dock.get(), rowButton)->toolTip().startsWith("默认移到"), true);

    click(dock.get(), rowButton);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].acceptLabel, "设为目标文件夹");
    EXPECT_EQ(audit().effectiveGroupDests().value(docs), out("Docs"));

    const QString chosen = work.makeDir("Chosen");
    answers.append(FolderChoice{chosen, false});
    click(dock.get(), rowButton);
    settle();
    const QList<GroupRecord> &groups = coordinator->publisher().snapshot().groups;
    const auto stored = std::find_if(groups.cbegin(), groups.cend(), [&](const GroupRecord &g) { return g.id == docs; });
    ASSERT_NE(stored, groups.cend());
    EXPECT_EQ(stored->suggestedDest, chosen);
    EXPECT_EQ(control(dock.get(), rowButton)->toolTip(), "更改文件夹");
}

TEST_F(AuditDockViewTest, ClickingAGroupsNameSelectsTheGroup)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    const QString photos = group("Photos");
    file("b.jpg", photos);
    QString card;
    file("c.txt", std::nullopt, nullptr, &card);
    openSpace();
    FakeCanvasView view;
    coordinator->attach(&view);
    auto dock = openDock();
    for (const QString &id : {docs, photos, docs}) {
        SCOPED_TRACE(id.toStdString());
        // A card selected on the canvas beforehand.
        coordinator->selection().selectCardsOnCanvas({card});
        ASSERT_EQ(view.selection, QSet<QString>{card});
        click(dock.get(), "auditDock.row." + id + ".name");
        EXPECT_EQ(coordinator->selection().selectedGroupId(), std::optional<QString>(id));
        EXPECT_TRUE(coordinator->selection().selectedCardIds().isEmpty());
        // The view was told: it holds no card of its own that a later report could bring back.
        EXPECT_TRUE(view.selection.isEmpty());
        EXPECT_FALSE(view.selectionNotified);
    }
}

TEST_F(AuditDockViewTest, AFailedItemIsRetriedAndTheRestRolledBack)
{
    const QString docs = group("Docs");
    const QString one = file("1.txt", docs);
    file("2.txt", docs);
    file("3.txt", docs);
    files->failCall(FileSystem::Call::RenameNoReplace, EIO, 2);
    openSpace();
    auto dock = openDock();
    click(dock.get(), "auditDock.check");
    waitForDraft();
    click(dock.get(), "auditDock.apply");
    waitForResult();
    EXPECT_EQ(labelText(dock.get(), "auditDock.headline"), "1 个文件没有移动成功：");
    EXPECT_EQ(dock->findChildren<QWidget *>("auditDock.failure").size(), 1);
    EXPECT_EQ(labelText(dock.get(), "auditDock.notExecuted"), "未执行 1 · 文件保持原位");
    EXPECT_NE(dock->findChild<QAbstractButton *>("auditDock.done"), nullptr);
    EXPECT_EQ(dock->findChild<QAbstractButton *>("auditDock.undo"), nullptr);

    files->clearFaults();
    click(dock.get(), "auditDock.retryFailed");
    settleUntil([&] { return !audit().auditRunInFlight() && audit().applyResultSummary()->failed == 0; });
    EXPECT_EQ(labelText(dock.get(), "auditDock.headline"), "文件已按方案落位。");
    EXPECT_EQ(dock->findChildren<QWidget *>("auditDock.completion").size(), 3);

    click(dock.get(), "auditDock.done");
    settleUntil([&] { return !audit().auditSessionActive(); });
    EXPECT_FALSE(QFile::exists(one));
}

TEST_F(AuditDockViewTest, ARollbackLeavingAFileOffersAnotherTryAndKeepingTheState)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    file("b.txt", docs);
    file("c.txt", docs);
    files->failCall(FileSystem::Call::RenameNoReplace, EIO, 3);
    openSpace();
    auto dock = openDock();
    click(dock.get(), "auditDock.check");
    waitForDraft();
    click(dock.get(), "auditDock.apply");
    waitForResult();
    work.writeFile("b.txt", "squatter");

    click(dock.get(), "auditDock.rollbackAll");
    settleUntil([&] { return !audit().auditRunInFlight() && audit().rollbackFailedCount() == 1; });
    EXPECT_EQ(labelText(dock.get(), "auditDock.headline"), "1 个文件没能搬回原位（仍在目标文件夹）：");
    EXPECT_EQ(control(dock.get(), "auditDock.retryRollback")->text(), "再试一次");
    EXPECT_EQ(control(dock.get(), "auditDock.keepCurrentState")->text(), "保持现状");
    EXPECT_EQ(dock->findChild<QWidget *>("auditDock.notExecuted"), nullptr);

    click(dock.get(), "auditDock.keepCurrentState");
    settleUntil([&] { return !audit().auditSessionActive(); });
    EXPECT_TRUE(QFile::exists(out("Docs/b.txt")));
}

// The page still offers "全部搬回" for a plan that the history's retry has meanwhile completed: the engine does not
// roll back an applied plan, and the dock shows no error for it; every file stays where the plan put it.
TEST_F(AuditDockViewTest, RollingBackAPlanCompletedMeanwhileShowsNoErrorAndMovesNothing)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    file("b.txt", docs);
    files->failCall(FileSystem::Call::RenameNoReplace, EIO, 2);
    openSpace();
    auto dock = openDock();
    click(dock.get(), "auditDock.check");
    waitForDraft();
    click(dock.get(), "auditDock.apply");
    waitForResult();
    files->clearFaults();
    ASSERT_TRUE(QCoro::waitFor(coordinator->audit().retryFailed()));
    settle();
    dock->refresh();

    click(dock.get(), "auditDock.rollbackAll");
    settleUntil([&] { return !audit().auditRunInFlight(); });
    settle();
    dock->refresh();
    EXPECT_FALSE(dock->findChild<QLabel *>("auditDock.error")->isVisibleTo(dock.get()));
    EXPECT_TRUE(audit().auditSessionActive());
    EXPECT_TRUE(audit().canUndoAudit());
    EXPECT_TRUE(QFile::exists(out("Docs/a.txt")));
    EXPECT_TRUE(QFile::exists(out("Docs/b.txt")));
}

// After an undo that stopped part-way, "再试一次" carries the same undo on: one undo plan in all, the dock closes.
TEST_F(AuditDockViewTest, ThePartialUndoIsContinuedByTryingAgain)
{
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    const QString b = file("b.txt", docs);
    openSpace();
    auto dock = openDock();
    click(dock.get(), "auditDock.check");
    waitForDraft();
    click(dock.get(), "auditDock.apply");
    waitForResult();
    const QString squatter = work.writeFile("b.txt", "squatter");

    click(dock.get(), "auditDock.undo");
    settleUntil([&] { return !audit().auditRunInFlight() && audit().undoFailedCount() == 1; });
    EXPECT_EQ(labelText(dock.get(), "auditDock.headline"), "1 个文件没能搬回原位（仍在目标文件夹）：");
    EXPECT_EQ(dock->findChild<QAbstractButton *>("auditDock.undo"), nullptr);

    ASSERT_TRUE(QFile::remove(squatter));
    click(dock.get(), "auditDock.retryUndo");
    settleUntil([&] { return !audit().auditRunInFlight() && !audit().auditSessionActive(); });
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(queue->read([](Database &db) {
        return db.fetchScalar("SELECT COUNT(*) FROM plans WHERE kind = 'undo'")->toInt64();
    }),
              1);
}

// A refused edit gate disables the gated buttons and gives its reason as their help text.
TEST_F(AuditDockViewTest, TheEditGatesReasonDisablesTheCheck)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    auto dock = openDock();
    coordinator->editGate().beginIngestPlacement();
    settle();
    dock->refresh();
    QAbstractButton *check = control(dock.get(), "auditDock.check");
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->isEnabled());
    const std::optional<QString> reason = coordinator->editGate().orderChangeAvailability().reason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(check->toolTip(), *reason);
    EXPECT_EQ(labelText(dock.get(), "auditDock.footerNote"), "移动前会逐个文件列出变化，供你确认");
    coordinator->editGate().endIngestPlacement();
    settle();
}

// The error a flow published shows in danger colour above the footer until the next action, as the sentence the
// user can act on: the engine's words and ids stay in the log.
TEST_F(AuditDockViewTest, APublishedErrorShowsItsMessageUntilTheNextAction)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    auto dock = openDock();
    QLabel *error = dock->findChild<QLabel *>("auditDock.error");
    ASSERT_TRUE(error);
    const struct
    {
        const char *name;
        std::exception_ptr error;
        const char *shown;
        const char *raw;
    } cases[] = {
        {"a locked database", std::make_exception_ptr(DatabaseError(sqliteLockedCode, "database table is locked")),
         "数据库正被其他程序占用，请稍后再试", "locked"},
        {"a space already applying", std::make_exception_ptr(SessionStore::StoreError::sessionApplying("s-1")),
         "这个空间正在移动文件，请等它结束后再试", "s-1"},
        {"an engine's own failure", std::make_exception_ptr(std::runtime_error("disk full")),
         "操作没有完成，详情已写入日志", "disk full"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AuditTesting::setAuditError(audit(), ReportedError::from(c.error));
        settle();
        dock->refresh();
        EXPECT_TRUE(error->isVisibleTo(dock.get()));
        EXPECT_EQ(error->text(), KitLocalization::text(c.shown));
        EXPECT_FALSE(error->text().contains(QString::fromUtf8(c.raw))) << error->text().toStdString();
        EXPECT_EQ(error->palette().color(QPalette::WindowText), DesignTokens::Colors::danger().resolved());
    }

    click(dock.get(), "auditDock.check");
    EXPECT_FALSE(error->isVisibleTo(dock.get()));
    waitForDraft();
    EXPECT_FALSE(dock->findChild<QLabel *>("auditDock.error")->isVisibleTo(dock.get()));
}

TEST_F(AuditDockViewTest, TheSelectedCardShowsItsDetailWithItsDestination)
{
    const QString docs = group("Docs");
    QString cardId;
    file("a.txt", docs, nullptr, &cardId);
    openSpace();
    coordinator->selection().selectCards({cardId});
    auto dock = openDock();
    QWidget *detail = dock->findChild<QWidget *>("auditDock.detail");
    ASSERT_TRUE(detail);
    EXPECT_TRUE(dock->findChild<QLabel *>("auditDock.detail.name")->text() == "a.txt");
    QWidget *destination = detail->findChild<QWidget *>("auditDock.detail.destination");
    ASSERT_TRUE(destination);
    const QList<QLabel *> labels = destination->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "目标");
    EXPECT_EQ(static_cast<ElidedLabel *>(labels[1])->fullText(), "Docs → Docs · 默认");

    // At the dock's width the size shows whole, beside the date.
    QWidget *size = detail->findChild<QWidget *>("auditDock.detail.size");
    ASSERT_TRUE(size);
    ASSERT_TRUE(detail->findChild<QWidget *>("auditDock.detail.modified"));
    const QList<ElidedLabel *> sizeValue = size->findChildren<ElidedLabel *>();
    ASSERT_EQ(sizeValue.size(), 1);
    EXPECT_FALSE(sizeValue[0]->fullText().isEmpty());
    EXPECT_EQ(sizeValue[0]->text(), sizeValue[0]->fullText());
}

// What a dock shows, as text: every visible label and button below its page and footer, in order, with the name of
// the nearest named ancestor, so a kept list of groups can be compared with a dock built anew.
QStringList dockShownTexts(const QWidget *dock)
{
    QStringList shown;
    const std::function<void(const QWidget *, const QString &)> walk = [&](const QWidget *widget, QString named) {
        if (!widget->isVisible())
            return;
        if (!widget->objectName().isEmpty())
            named = widget->objectName();
        if (const auto *elided = qobject_cast<const ElidedLabel *>(widget))
            shown << named + QStringLiteral(": ") + elided->fullText();
        else if (const auto *label = qobject_cast<const QLabel *>(widget))
            shown << named + QStringLiteral(": ") + label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            shown << named + QStringLiteral(" [") + button->text() + (button->isEnabled() ? "]" : " disabled]");
        for (const QObject *child : widget->children()) {
            if (const auto *childWidget = qobject_cast<const QWidget *>(child))
                walk(childWidget, named);
        }
    };
    walk(dock, QString());
    return shown;
}

// A change the group rows do not show (a selection) keeps the built rows; a change they show (a destination) and a
// change of look build them again; after each step the dock shows what a dock built anew shows.
TEST_F(AuditDockViewTest, ARefreshKeepsTheGroupRowsOnlyWhileTheyShowTheSame)
{
    const TwoGroupDock opened = openTwoGroupDock();
    const QString &photos = opened.photos;
    const QString &cardId = opened.cardId;
    const std::unique_ptr<AuditDockView> &dock = opened.dock;
    const auto showsAsANewDock = [&](const char *step) {
        AuditDockView fresh(coordinator, viewServices);
        fresh.resize(dock->size());
        fresh.show();
        settle();
        EXPECT_EQ(dockShownTexts(dock.get()), dockShownTexts(&fresh)) << step;
    };
    const auto shownList = [&] {
        for (PlanRowList *list : dock->findChildren<PlanRowList *>("auditDock.planList")) {
            if (list->isVisible())
                return QPointer<PlanRowList>(list);
        }
        return QPointer<PlanRowList>();
    };
    // The rows follow the plan the space's first snapshot gives, which a loaded machine may deliver turns later.
    settleUntil([&] { return bool(shownList()); });
    const QPointer<PlanRowList> first = shownList();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->rowModel().rowCount(), 2);
    showsAsANewDock("opened");

    coordinator->selection().selectCards({cardId});
    settle();
    ASSERT_TRUE(dock->findChild<QWidget *>("auditDock.detail"));
    EXPECT_EQ(shownList(), first) << "a selection keeps the rows";
    showsAsANewDock("a card selected");

    coordinator->selection().selectCards({});
    settle();
    EXPECT_EQ(shownList(), first);
    showsAsANewDock("the selection cleared");

    audit().setGroupDestination(photos, out("Pictures"));
    settle();
    const QPointer<PlanRowList> second = shownList();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first) << "a new destination builds the rows again";
    showsAsANewDock("a destination set");

    QPalette palette = dock->palette();
    palette.setColor(QPalette::Window, Qt::darkGray);
    dock->setPalette(palette);
    settle();
    EXPECT_NE(shownList(), second) << "a change of look builds the rows again";
    ASSERT_TRUE(shownList());
    EXPECT_EQ(shownList()->rowModel().rowCount(), 2);
}

TEST_F(AuditDockViewTest, AFileLandingInAGroupCountsAgainAfterASelectionChangeKeptTheCounts)
{
    // A selection alone keeps the plan's counts; a new snapshot, whose lists are new, counts them again.
    const TwoGroupDock opened = openTwoGroupDock();
    const QString &photos = opened.photos;
    const std::unique_ptr<AuditDockView> &dock = opened.dock;
    const auto photoCount = [&] {
        for (PlanRowList *list : dock->findChildren<PlanRowList *>("auditDock.planList")) {
            if (!list->isVisible())
                continue;
            for (const AuditDockPresentation::PlanRow &row : list->rowModel().rows()) {
                if (row.id == photos)
                    return row.count;
            }
        }
        return -1;
    };
    coordinator->selection().selectCards({opened.cardId});
    settle();
    ASSERT_EQ(photoCount(), 1);

    file("c.jpg", photos);
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    // The rebuild reads the space on a worker: the new snapshot comes a few turns later.
    settleUntil([&] { return photoCount() == 2; });
    AuditDockView fresh(coordinator, viewServices);
    fresh.resize(dock->size());
    fresh.show();
    settle();
    EXPECT_EQ(dockShownTexts(dock.get()), dockShownTexts(&fresh));
}

// The first show builds the rows on screen in its own turn and the rows a screen below it on the next: once the
// page has settled, every row in view and ahead of it is built, on its row, as an eager build left it.
TEST_F(AuditDockViewTest, TheRowsInViewAndAScreenAheadAreBuiltOnceTheFirstShowSettles)
{
    for (int i = 0; i < 150; ++i)
        file(QStringLiteral("f%1.txt").arg(i), group(QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'))));
    openSpace();
    audit().openAuditSession();
    AuditDockView dock(coordinator, viewServices);
    dock.resize(300, 900);
    dock.show();
    settle();
    // Found after the page settles: the page is built again once the plan is read.
    auto *list = dock.findChild<PlanRowList *>("auditDock.planList");
    ASSERT_TRUE(list);
    auto *scroll = dock.findChild<QScrollArea *>("auditDock.scroll");
    const auto inView = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QRect visible = list->viewport()->visibleRegion().boundingRect();
        return rect.intersects(visible);
    };
    const auto aheadOfView = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QRect visible = list->viewport()->visibleRegion().boundingRect();
        return rect.intersects(visible.adjusted(0, 0, 0, std::max(visible.height(), 200)));
    };
    ASSERT_TRUE(scroll->viewport()->height() > 0);
    int shown = 0;
    int ahead = 0;
    for (int row = 0; row < list->rowModel().rowCount(); ++row) {
        if (!aheadOfView(row))
            continue;
        QWidget *widget = list->rowWidget(row);
        ASSERT_NE(widget, nullptr) << "row " << row;
        EXPECT_TRUE(widget->isVisible()) << "row " << row;
        EXPECT_EQ(widget->geometry(), list->visualRect(list->model()->index(row, 0))) << "row " << row;
        ++(inView(row) ? shown : ahead);
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(ahead, 0) << "a screen below the view is built ahead";
}

// A plan of many groups builds only the rows in view; a row built late still chooses its folder.
TEST_F(AuditDockViewTest, AManyGroupPlanBuildsOnlyTheRowsInViewAndTheirControlsWork)
{
    for (int i = 0; i < 150; ++i)
        file(QStringLiteral("f%1.txt").arg(i), group(QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'))));
    openSpace();
    auto dock = openDock();

    auto *list = dock->findChild<PlanRowList *>("auditDock.planList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rowModel().rowCount(), 150);
    EXPECT_GT(list->realizedRowCount(), 0);
    EXPECT_LT(list->realizedRowCount(), 100);
    int total = 0;
    for (int row = 0; row < 150; ++row)
        total += list->rowHeight(row);
    EXPECT_EQ(list->height(), total);
    ASSERT_NE(list->rowWidget(0), nullptr);
    EXPECT_EQ(list->rowWidget(0)->geometry(), list->visualRect(list->model()->index(0, 0)));
    // A row is as high as the one the page built for it before it was lazy.
    EXPECT_EQ(list->rowHeight(1), list->rowWidget(1)->sizeHint().height());

    QScrollBar *bar = dock->findChild<QScrollArea *>("auditDock.scroll")->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(list->rowWidget(0), nullptr);
    QWidget *last = list->rowWidget(149);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(last->geometry(), list->visualRect(list->model()->index(149, 0)));

    const QString lastGroup = list->rowModel().row(149).id;
    click(dock.get(), "auditDock.row." + lastGroup + ".dest");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].acceptLabel, "设为目标文件夹");
}

TEST_F(AuditDockViewTest, ALongPreflightBuildsOnlyTheRowsInViewAndTheirControlsWork)
{
    openSpace();
    auto dock = openDock();
    PlanBuilder::Draft draft;
    for (int i = 0; i < 400; ++i) {
        PlanBuilder::DraftItem item;
        item.fileRefId = QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
        item.fromPath = QStringLiteral("/data/in/f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        item.toPath = QStringLiteral("/data/out/f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        if (i % 10 == 7) {
            item.issues = {PlanBuilder::Issue::renamedToAvoidCollision(item.toPath)};
            item.toPath.replace(QStringLiteral(".txt"), QStringLiteral(" 2.txt"));
            item.op = PlanItemRecord::Op::MoveRename;
        }
        draft.items.push_back(item);
    }
    AuditTesting::setPreflightDraft(audit(), draft);
    dock->refresh();
    settle();

    auto *list = dock->findChild<PreflightRowList *>("auditDock.preflightList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rowModel().rowCount(), 400);
    EXPECT_GT(list->realizedRowCount(), 0);
    EXPECT_LT(list->realizedRowCount(), 100);
    // The list is as high as its rows, and each built row sits where the list lays it out.
    int total = 0;
    for (int row = 0; row < 400; ++row)
        total += list->rowHeight(row);
    EXPECT_EQ(list->height(), total);
    ASSERT_NE(list->rowWidget(0), nullptr);
    EXPECT_EQ(list->rowWidget(0)->geometry(), list->visualRect(list->model()->index(0, 0)));
    EXPECT_GT(list->rowHeight(7), list->rowHeight(6)); // the collision choice takes room

    QScrollBar *bar = dock->findChild<QScrollArea *>("auditDock.scroll")->verticalScrollBar();

    // Scrolled to the end, the last rows are built and the first ones are gone.
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(list->rowWidget(0), nullptr);
    QWidget *last = list->rowWidget(399);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(last->geometry(), list->visualRect(list->model()->index(399, 0)));

    // A collision choice on a row built late reaches the audit.
    QWidget *segments = dock->findChild<QWidget *>("auditDock.collision.r397");
    ASSERT_NE(segments, nullptr);
    auto *skip = segments->findChild<QAbstractButton *>("skip");
    ASSERT_NE(skip, nullptr);
    QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
    EXPECT_EQ(audit().conflictPolicies().value(QStringLiteral("r397")), PlanBuilder::ConflictPolicy::Skip);
}

TEST_F(AuditDockViewTest, ANewSnapshotRebuildsOnlyWhatItChangedOfThePlanPage)
{
    const QString docs = group("Docs");
    QString refId;
    QString cardId;
    file("a.txt", docs, &refId, &cardId);
    openSpace();
    coordinator->selection().selectCards({cardId});
    auto dock = openDock();
    const auto reload = [&] {
        ASSERT_TRUE(reloadOnWorker(*coordinator));
        // The snapshot was read on a worker with its changes: the path that follows them is the one under test.
        ASSERT_TRUE(coordinator->publisher().snapshot().recordChanges);
    };
    const auto docsCount = [&] {
        const QWidget *row = dock->findChild<QWidget *>("auditDock.row." + docs + ".name");
        const QLabel *count = row ? row->findChild<QLabel *>("count") : nullptr;
        return count ? count->text() : QString();
    };
    ASSERT_EQ(docsCount(), "1");

    struct Step
    {
        const char *name;
        std::function<void()> change;
        bool detailKept;
        QString count;
        QString shownName;
    };
    const Step steps[] = {
        {"a loose file arrives", [&] { file("loose.txt", std::nullopt); }, true, "1", "a.txt"},
        {"a file arrives in the group", [&] { file("more.txt", docs); }, true, "2", "a.txt"},
        {"a loose card goes", [&] { execute("DELETE FROM cards WHERE file_ref_id IN (SELECT id FROM file_refs "
                                            "WHERE current_path LIKE '%loose.txt')"); },
         true, "2", "a.txt"},
        {"a card of the group goes", [&] { execute("DELETE FROM cards WHERE file_ref_id IN (SELECT id FROM "
                                                   "file_refs WHERE current_path LIKE '%more.txt')"); },
         true, "1", "a.txt"},
        {"the selected file is renamed", [&] {
             execute("UPDATE file_refs SET current_path = replace(current_path, 'a.txt', 'renamed.txt') WHERE id = ?",
                     {refId});
         },
         false, "1", "renamed.txt"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const QPointer<QWidget> detail = dock->findChild<QWidget *>("auditDock.detail");
        ASSERT_TRUE(detail);
        step.change();
        reload();
        settle();
        QWidget *now = dock->findChild<QWidget *>("auditDock.detail");
        ASSERT_TRUE(now);
        EXPECT_EQ(now == detail.data(), step.detailKept);
        EXPECT_TRUE(now->isVisibleTo(dock.get()));
        EXPECT_EQ(dock->findChild<QLabel *>("auditDock.detail.name")->text(), step.shownName);
        EXPECT_EQ(docsCount(), step.count);
    }
}

// A dock kept hidden, as the session window keeps one for a space whose audit is not docked, builds no page until it
// comes into view; then it shows what a dock built anew shows: after the space opened, and after a snapshot published
// while it was hidden again. Its title follows the space while hidden.
TEST_F(AuditDockViewTest, AHiddenDockShowsTheCurrentPageAsItComesIntoView)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    file("b.jpg", group("Photos"));
    openSpace();
    QWidget slot;
    auto *slotLayout = new QVBoxLayout(&slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    auto *dock = new AuditDockView(coordinator, viewServices);
    dock->setParent(&slot);
    slotLayout->addWidget(dock);
    slot.resize(300, 900);
    settle();
    EXPECT_TRUE(dock->findChildren<PlanRowList *>().isEmpty()) << "a hidden dock builds no plan";

    const auto showsAsANewDock = [&](const char *step) {
        AuditDockView fresh(coordinator, viewServices);
        fresh.resize(dock->size());
        fresh.show();
        settle();
        EXPECT_EQ(dock->title(), fresh.title()) << step;
        EXPECT_EQ(dockShownTexts(dock), dockShownTexts(&fresh)) << step;
    };
    const auto docsCount = [&] {
        const QWidget *row = dock->findChild<QWidget *>("auditDock.row." + docs + ".name");
        const QLabel *count = row ? row->findChild<QLabel *>("count") : nullptr;
        return count ? count->text() : QString();
    };

    slot.show();
    // The page built as the dock comes into view shows with it, not a turn later: a picture taken at once has it.
    const QWidget *page = dock->findChild<QWidget *>("auditDock.page");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible()) << "the page shows with the dock";
    settle();
    EXPECT_EQ(docsCount(), "1");
    showsAsANewDock("shown after the space opened");

    slot.hide();
    settle();
    file("c.txt", docs);
    ASSERT_TRUE(reloadOnWorker(*coordinator));
    settle();
    {
        AuditDockView fresh(coordinator, viewServices);
        EXPECT_EQ(dock->title(), fresh.title()) << "the title follows while hidden";
    }
    slot.show();
    settle();
    EXPECT_EQ(docsCount(), "2");
    showsAsANewDock("shown after a publication while hidden");
}

} // namespace
} // namespace zelvo::test
