// The inspector panel and its views on a real coordinator over a temporary database: titles by selection, the
// file's dates and related files, proposals confirmed and refused, a link's label, several selected cards, and
// tasks that outlive their views.

#include "app/details/association_detail_view.h"
#include "app/details/file_detail_view.h"
#include "app/details/details_panel.h"
#include "app/details/details_summary.h"
#include "app/details/multi_selection_bar.h"
#include "app/details/related_files_section.h"
#include "app/details/type_distribution_label.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/relations/relation_store.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/watch_and_ingest_testing.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/database/understanding_record.h"
#include "app/details/detail_preview_box.h"
#include "app/details/detail_small_views.h"
#include "app/widgets/panel_widgets.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/understanding/understanding_activity_center.h"
#include "tests/support/fake_chat_server.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zelvo::test {
namespace {

// Fixture for tests that show real widgets on an opened coordinator. A test first writes its
// files, cards and links to the database, then calls openSpace, then shows a view and lets the
// event loop run with settle or settleUntil before it checks anything. Views made through
// detailView belong to the fixture, which takes them down before the coordinator.
class InspectorViewsTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        // The sections' expansion is kept in preferences of the test's own.
        preferences = std::make_shared<Preferences>(preferencesDir.filePath("prefs.conf"));
        // The standard preferences are shared by the whole process, so the test's own object is
        // put in their place before a view can read them. TearDown passes null to end this;
        // without it one test's folded sections would show up in the next test.
        Preferences::setStandardForTesting(preferences);
    }
    void TearDown() override
    {
        // The order matters. The views go first, because they were built on the coordinator; then
        // the fixture lets go of its own pointer to it, and settle delivers the events and
        // deferred deletions still queued. The preferences and the base fixture follow once
        // nothing on screen uses them.
        views.clear();
        coordinator.reset();
        settle();
        Preferences::setStandardForTesting(nullptr);
        CoordinatorFixture::TearDown();
    }

    // Call this after the test's records are written, so that the first published snapshot already
    // holds them, and before refOf, detailView or a panel, which use the coordinator. The settle
    // afterwards delivers what opening the space has queued.
    void openSpace()
    {
        coordinator = open();
        settle();
    }

    static void settle()
    {
        // One pass is not enough, since handling an event often queues another: eight rounds let
        // such short chains run out. This does not wait for work on other threads; settleUntil is
        // the tool for that.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            // processEvents does not by itself carry out deleteLater when no event loop runs
            // around it. Sending the deferred deletions here makes replaced rows really disappear;
            // otherwise findChild could still return a widget that the view has already discarded.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Waits for a condition that depends on another thread, such as a database write or a loaded
    // draft, by running the event loop until the predicate holds. The predicate is called many
    // times, also once more after the loop, so it must be cheap and free of side effects.
    template<typename Predicate>
    void settleUntil(Predicate done)
    {
        // The limit is 30 seconds of real time, not of the test's clock, because worker threads do
        // not follow that clock. It is a ceiling and not a delay: the loop ends as soon as the
        // condition holds.
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::yieldCurrentThread();
        }
        // A fatal assertion returns from this helper only, so after a timeout the failure is
        // recorded but the test body goes on. Checks that would dereference a result still need an
        // assertion of their own. On success a last settle handles what the awaited change has
        // queued.
        ASSERT_TRUE(done());
        settle();
    }

    // Writes a proposed version group of two files straight to the store and returns its id, which
    // is part of the object names of its widgets. The tests call it before openSpace, so the
    // proposal is there when the space loads. The result is dereferenced at once, so the store
    // must have accepted the proposal.
    QString propose(const QString &a, const QString &b)
    {
        return *RelationStore(queue).upsertProposal(RelationGroupRecord::Kind::VersionCluster, "v:" + a + b,
                                                    "versions", std::nullopt, {{a, std::nullopt}, {b, std::nullopt}},
                                                    at(1), [] { return true; });
    }

    // Finds a descendant by object name and reports the name when there is none. It returns a
    // value, so it can't use a fatal assertion: it records a failure and returns null, also for a
    // null root. Nested calls therefore fail step by step, but a caller that dereferences the
    // result directly needs the widget to exist.
    template<typename T = QAbstractButton>
    static T *child(const QObject *root, const QString &name)
    {
        T *found = root ? root->findChild<T *>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        // A simulated click on a disabled widget does nothing and reports nothing, so without this
        // check a test would only fail later, at some unrelated expectation. The object name in
        // the message says which button was not ready.
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
    }

    /// A detail view shown in a window, reading dates through `read` (none: the disk).
    FileDetailView *detailView(InspectorFileInfoModel::Read read = {})
    {
        // The view is kept in the fixture's list and the caller gets a plain pointer, which stays
        // valid until TearDown empties the list. Several views may be open together, as in the
        // test of the remembered sections. The width of 292 matters to the tests about wrapping
        // and label columns.
        auto view = std::make_unique<FileDetailView>(coordinator, clock, std::move(read));
        view->resize(292, 700);
        view->show();
        FileDetailView *raw = view.get();
        views.push_back(std::move(view));
        return raw;
    }

    // Returns a copy of the file's record from the snapshot published at this moment. An unknown
    // id gives a default record rather than an error, and a copy taken earlier does not follow
    // later snapshots, so tests call this right where they hand the file to a view.
    FileRefRecord refOf(const QString &refId) const { return coordinator->publisher().snapshot().refsById.value(refId); }

    TempDir preferencesDir;
    std::shared_ptr<Preferences> preferences;
    // Shared with the views and panels built on it. Resetting it in TearDown releases the
    // fixture's share only, which is why the widgets must be gone by then if the coordinator is to
    // end there.
    std::shared_ptr<SessionCoordinator> coordinator;
    std::vector<std::unique_ptr<QWidget>> views;
};

// First checks the header title as a pure rule over a selection, a snapshot and the review flag,
// then the same coordinator driving a live panel: one card shows the file's detail, another card
// reuses that view, and several cards bring up the list.
TEST_F(InspectorViewsTest, TitlesFollowTheSelection)
{
    const QString docs = group("Docs");
    const QString other = group("Other");
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    const QString c = addRef("/w/c.txt");
    const QString cardA = addCard(a);
    const QString cardB = addCard(b);
    const QString cardC = addCard(c);
    const QString link = addAssociation(a, b);
    openSpace();
    const InspectorLocalization::Context chinese{
        QLocale(QStringLiteral("zh_CN")), [](const char *source, std::optional<qint64>) { return QString::fromUtf8(source); }};
    const CanvasSnapshot &snapshot = coordinator->publisher().snapshot();

    // With nothing selected the review flag decides between the overview and the new suggestions.
    // A selection of groups and cards counts both kinds, so 2 groups and 3 cards read as 5 items.
    // A group is titled by its name, and an id that is no longer in the snapshot falls back to the
    // general word for a group.
    const struct
    {
        SelectionKind selection;
        bool review;
        QString title;
    } cases[] = {
        {{SelectionKind::None{}}, false, "空间概况"},
        {{SelectionKind::None{}}, true, "新建议"},
        {{SelectionKind::SingleCard{cardA}}, false, "详情"},
        {{SelectionKind::MultiCard{{cardA, cardB}}}, false, "已选 2 项"},
        {{SelectionKind::SpatialSelection{{docs, other}, {cardA, cardB, cardC}}}, false, "已选 5 项"},
        {{SelectionKind::Group{docs}}, false, "Docs"},
        {{SelectionKind::Group{"gone"}}, false, "组"},
        {{SelectionKind::Association{link}}, false, "关联"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InspectorPanelRules::headerTitle(c.selection, snapshot, c.review, chinese), c.title);

    // The panel reads the coordinator's selection, and routes one card to the file's detail.
    InspectorPanel panel(coordinator, {});
    panel.show();
    coordinator->selection().selectCards({cardA});
    settle();
    EXPECT_EQ(child<QLabel>(&panel, "inspector.title")->text(), panel.headerTitle());
    ASSERT_NE(panel.detailView(), nullptr);
    EXPECT_EQ(panel.detailView()->ref().id, a);
    FileDetailView *sameView = panel.detailView();
    coordinator->selection().selectCards({cardB});
    settle();
    // Selecting another card must fill the existing view with the new file and not replace it. The
    // pointer comparison is what proves this, since the file's id alone would also match in a
    // newly made view.
    EXPECT_EQ(panel.detailView(), sameView);
    EXPECT_EQ(sameView->ref().id, b);
    coordinator->selection().selectCards({cardA, cardB, cardC});
    settle();
    ASSERT_NE(panel.multiSelectionView(), nullptr);
    QAbstractItemModel *files = panel.multiSelectionView()->fileList()->model();
    EXPECT_EQ(files->rowCount(), 3);

    // A file renamed while the bar shows it: the rows follow the next snapshot.
    QStringList names;
    for (int row = 0; row < files->rowCount(); ++row)
        names << files->index(row, 0).data().toString();
    EXPECT_TRUE(names.contains("c.txt")) << names.join(',').toStdString();
    // The path is changed directly in the table, and the rebuild then publishes a snapshot that
    // carries it. The selection stays as it was, so new row texts can only come from the bar
    // following the snapshot.
    execute("UPDATE file_refs SET current_path = '/w/renamed.txt' WHERE id = ?", {c});
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settle();
    names.clear();
    for (int row = 0; row < files->rowCount(); ++row)
        names << files->index(row, 0).data().toString();
    EXPECT_TRUE(names.contains("renamed.txt")) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains("c.txt"));
}

TEST_F(InspectorViewsTest, MultiSelectionRowsFollowTheSnapshotOrderAndNameTheirFiles)
{
    // Cards of several types, one of them not selected; the rows keep the snapshot's order.
    const QString photo = addRef("/w/a <b>.jpg", "ok", "image");
    const QString doc = addRef("/w/notes.txt", "ok", "doc");
    const QString film = addRef("/w/clip.mp4", "ok", "video");
    const QString left = addRef("/w/left-out.txt", "ok", "doc");
    const QString photoCard = addCard(photo);
    const QString docCard = addCard(doc);
    const QString filmCard = addCard(film);
    // A second card for the same photo. Rows and type counts go by card and not by file, so this
    // photo gives two rows and counts as two images.
    const QString otherPhoto = addCard(photo);
    addCard(left);
    openSpace();
    const CanvasSnapshot &snapshot = coordinator->publisher().snapshot();
    const QSet<QString> chosen{photoCard, docCard, filmCard, otherPhoto};

    MultiSelectionBar bar(coordinator);
    bar.resize(292, 600);
    bar.show();
    bar.setSelection({}, chosen);
    settle();
    QAbstractItemModel *files = bar.fileList()->model();
    // The expected names are read from the snapshot's own card order rather than from the order in
    // which the test added the cards, so the test holds whatever order the snapshot chooses. The
    // name is the last part of the path, after the final slash.
    QStringList expected;
    for (const CardRecord &card : snapshot.cards) {
        if (chosen.contains(card.id))
            expected << snapshot.refsById.value(card.fileRefId).currentPath.section(u'/', -1);
    }
    ASSERT_EQ(files->rowCount(), 4);
    QStringList names;
    for (int row = 0; row < files->rowCount(); ++row) {
        const QModelIndex index = files->index(row, 0);
        names << index.data().toString();
        // Each row has its type's symbol, and its name as plain text in the tool tip.
        EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull()) << row;
        // Qt shows a tool tip as rich text when it looks like markup, so the name must be escaped
        // there while the row itself holds it raw. For the photo the row reads "a <b>.jpg" and the
        // tool tip "a &lt;b&gt;.jpg".
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), index.data().toString().toHtmlEscaped()) << row;
    }
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(names.contains("left-out.txt"));
    // The model has rows 0 to 3, so row 4 is one past the end. Asking for it must give an empty
    // value and not reach beyond the list.
    EXPECT_EQ(files->index(4, 0).data(), QVariant());

    // The type summary counts the selected cards as the shared summary does.
    auto *types = child<QLabel>(&bar, "inspector.multi.types");
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->toolTip(), InspectorSummary::typeDistribution(chosen, snapshot).full.toHtmlEscaped());
    // The same summary can be made from ready counts, held in an array indexed by the value of
    // FileType. Two photo cards, one doc and one video are entered by hand, and the result must
    // equal the one computed from the selected ids, the unselected doc card left out.
    InspectorSummary::TypeCounts counts{};
    counts[size_t(FileType::Image)] = 2;
    counts[size_t(FileType::Doc)] = 1;
    counts[size_t(FileType::Video)] = 1;
    EXPECT_EQ(InspectorSummary::typeDistribution(counts), InspectorSummary::typeDistribution(chosen, snapshot));

    // A smaller selection drops its rows; none selected leaves the list empty.
    bar.setSelection({}, {filmCard});
    settle();
    ASSERT_EQ(files->rowCount(), 1);
    EXPECT_EQ(files->index(0, 0).data().toString(), "clip.mp4");
    bar.setSelection({}, {});
    settle();
    EXPECT_EQ(files->rowCount(), 0);
}

// Checks the height arithmetic of the panel without building a panel. The content gets what
// remains after the fixed parts and the footer's reserve are taken off, and that remainder is held
// at a lower limit.
TEST_F(InspectorViewsTest, ContentHeightKeepsItsFloor)
{
    // Traced through: 800 less 44 and 50 leaves 706 with no footer. With a move footer the reserve
    // is 12 + 30 + 14 = 56, and the flag takes another 40, so 610 remains.
    EXPECT_EQ(InspectorPanelRules::contentMaxHeight(800, 0, false), 800 - 44 - 50);
    EXPECT_EQ(InspectorPanelRules::contentMaxHeight(800, InspectorPanelRules::footerReserve(0, false, true), true),
              800 - 44 - (12 + 30 + 14) - 40 - 50);
    // The footer's share by what it shows (body-emphasis line 15.2, caption size 11).
    const struct
    {
        // The cases show which part wins. With at least one section, a running ingest replaces the
        // sections and the move entry, so the first two rows are equal. Without sections the
        // ingest reserves nothing, and only the move entry counts. Two sections need captions: 12
        // + 65 * 2 + 8 + 14 = 164, where 65 is one captioned section.
        int sections;
        bool ingest;
        bool move;
        qreal reserve;
    } footers[] = {
        {2, true, false, 16 + 24 + 16 + 30 + 16},
        {1, true, true, 16 + 24 + 16 + 30 + 16},
        {1, false, true, 12 + 30 + 14},
        {2, false, false, 12 + (11 + 4 + 16 + 4 + 30) * 2 + 8 + 14},
        {0, true, true, 12 + 30 + 14},
        {0, true, false, 0},
    };
    for (const auto &footer : footers)
        EXPECT_EQ(InspectorPanelRules::footerReserve(footer.sections, footer.ingest, footer.move, 15.2, 11),
                  footer.reserve)
            << footer.sections << footer.ingest << footer.move;
    // The title line's height is rounded up to a whole number: 15.2 counts as 16 in the table
    // above, and 18.4 counts as 19 here, which makes 105 in all.
    EXPECT_EQ(InspectorPanelRules::footerReserve(1, true, false, 18.4, 11), 19 + 24 + 16 + 30 + 16);
    // The plain sum would be 120 - 44 - 56 - 40 - 50 = -70. The result stays at 100 instead, so a
    // very low window still leaves some content to scroll.
    EXPECT_EQ(InspectorPanelRules::contentMaxHeight(120, 56, true), 100);
}

// The dates are read through a function that the test supplies, so it decides when an answer
// arrives and can look at the view before, during and after a read. The cases are a file whose
// status is missing, a read still running, and an answer with one date left out.
TEST_F(InspectorViewsTest, DatesOfMissingUnreadableAndPresentFiles)
{
    const QString gone = addRef("/w/gone.txt", "missing");
    const QString here = addRef("/w/here.txt");
    addCard(gone);
    addCard(here);
    openSpace();
    // Holds the promises so that they outlive the call that made them. Destroying an unfinished
    // QPromise cancels its future, and the view would then never be seen in its reading state.
    QList<std::shared_ptr<QPromise<std::optional<FileInfoTimestamps>>>> reads;
    FileDetailView *view = detailView([&reads](const FileRefRecord &) {
        auto promise = std::make_shared<QPromise<std::optional<FileInfoTimestamps>>>();
        promise->start();
        reads.append(promise);
        return promise->future();
    });
    const auto text = [view](const char *name) { return child<QLabel>(view, name)->text(); };

    view->setRef(refOf(gone));
    settle();
    EXPECT_EQ(text("inspector.filePath"), "/w/gone.txt");
    EXPECT_EQ(view->findChildren<QLabel *>().contains(nullptr), false);
    // The status in the file's record is enough here: the view says at once that the dates can't
    // be read, although no promise has been answered by the test.
    EXPECT_EQ(text("inspector.fileCreated"), "无法读取");
    EXPECT_EQ(text("inspector.fileModified"), "无法读取");
    // Its information rows: the missing badge, and once its drafts loaded, that nothing was understood yet.
    settleUntil([view] { return !view->drafts()->isLoading(); });
    EXPECT_EQ(view->infoRows(), (QList<QPair<QString, QString>>{{"状态", "找不到文件"}, {"AI 解读", "尚未解读"}}));

    view->setRef(refOf(here));
    settle();
    EXPECT_EQ(text("inspector.fileCreated"), "读取中…");
    // A read must have been started for the file that is present, and its promise is the last one
    // in the list. The answer is given through that one, whatever was requested earlier.
    ASSERT_FALSE(reads.isEmpty());
    // A file system without birth times (tmpfs) gives the modification date alone.
    reads.last()->addResult(FileInfoTimestamps{std::nullopt, QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC)});
    reads.last()->finish();
    settle();
    EXPECT_EQ(text("inspector.fileCreated"), "无法读取");
    // Only the year is compared. The rest of the text depends on locale and time zone, which the
    // test does not fix.
    EXPECT_TRUE(text("inspector.fileModified").contains("2026")) << text("inspector.fileModified").toStdString();
}

// Follows one proposal through the whole path: the store, the loaded section, the user's click,
// the write, and the reload that lists the group as a confirmed relationship. The second file's
// name contains markup on purpose, so that the link's row is checked along the way.
TEST_F(InspectorViewsTest, ConfirmingAProposalMovesItAmongTheRelationships)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/<b>bold.txt");
    addCard(a);
    addCard(b);
    addAssociation(a, b);
    const QString proposal = propose(a, b);
    openSpace();
    FileDetailView *view = detailView([](const FileRefRecord &) {
        return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>());
    });
    view->setRef(refOf(a));
    // The related files are loaded asynchronously, and the section exists only once they have
    // arrived. Asking for it right after setRef could give null.
    settleUntil([view] { return view->relatedSection() != nullptr; });
    RelatedFilesSection *section = view->relatedSection();

    // A name that looks like markup stays plain text, in the row and in its tool tip.
    QWidget *row = child<QWidget>(section, "inspector.related.association." + view->relatedFiles().associations[0].id);
    const QLabel *name = child<QLabel>(row, "name");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->toolTip(), QString("<b>bold.txt").toHtmlEscaped());

    EXPECT_EQ(child<QWidget>(section, "inspector.related.suggestions")->findChild<QLabel *>("title")->text(),
              "AI 发现 1 个可能相关");
    // This button is the header of the suggestions; its click opens the list in which the
    // proposal's card, with its confirm and dismiss buttons, is then looked up.
    click(child(section, "inspector.related.suggestions"));
    QWidget *card = child<QWidget>(section, "inspector.related.suggestion." + proposal);
    click(child(card, "confirm"));
    // The decision is written on the database's side and the section is filled again afterwards,
    // so the test waits for the suggestions to run empty. The same group must then be found among
    // the relationships with its new status, and the emptied suggestions list must be folded
    // again.
    settleUntil([section] { return section->presentation().suggestions.isEmpty(); });
    ASSERT_EQ(section->presentation().relationships.size(), 1);
    EXPECT_EQ(section->presentation().relationships[0].status, RelationGroupRecord::Status::Confirmed);
    EXPECT_FALSE(section->suggestionsExpanded());
    EXPECT_FALSE(section->actionError().has_value());
    settle();
    EXPECT_NE(section->findChild<QLabel *>("confirmed"), nullptr);
}

// Makes the store refuse a decision and checks that the proposal stays, that an error line
// appears, and that a later decision which succeeds removes the line. The refusal comes from the
// database itself, so the whole path from the button to the failed write is used.
TEST_F(InspectorViewsTest, AProposalTheStoreRefusesShowsTheRetryLine)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    addCard(a);
    addCard(b);
    const QString proposal = propose(a, b);
    openSpace();
    // The relation groups can no longer be written, as on a read-only database.
    execute("CREATE TRIGGER refuse_relation_updates BEFORE UPDATE ON relation_groups "
            "BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    FileDetailView *view = detailView([](const FileRefRecord &) {
        return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>());
    });
    view->setRef(refOf(a));
    settleUntil([view] { return view->relatedSection() != nullptr; });
    RelatedFilesSection *section = view->relatedSection();
    // Opens the suggestions directly rather than through the header, as only the decision matters
    // here. The settle lets the cards be built before one of them is looked up.
    section->setSuggestionsExpanded(true);
    settle();
    click(child(child<QWidget>(section, "inspector.related.suggestion." + proposal), "dismiss"));
    // The end of the decision is the only thing to wait for: a refused write changes neither the
    // list nor the stored status, so a wait for a changed presentation would run into the time
    // limit.
    settleUntil([section, proposal] { return !section->isResolving(proposal); });
    ASSERT_TRUE(section->actionError().has_value());
    EXPECT_EQ(child<QLabel>(section, "inspector.related.error")->text(), "建议未能更新，请重试");
    ASSERT_EQ(section->presentation().suggestions.size(), 1);

    // The next accepted decision clears the line; once the store takes it, nothing is left to report.
    execute("DROP TRIGGER refuse_relation_updates");
    // Makes sure that the edit gate would let a change through. Otherwise the second decision
    // could be turned away before it reached the store, and the test would say nothing about the
    // store taking it.
    ASSERT_TRUE(coordinator->editGate().orderChangeAvailability().isAvailable());
    section->resolve(proposal, RelationStore::ProposalDecision::Confirm);
    settleUntil([section, proposal] { return !section->isResolving(proposal); });
    EXPECT_FALSE(section->actionError().has_value());
    EXPECT_TRUE(section->presentation().suggestions.isEmpty());
}

// A decision is started for file a and the view moves to file c before the answer comes. File a
// has a proposal with b, while c has only a link to b, so content of a that landed in c's view
// would show as a suggestion or a relationship.
TEST_F(InspectorViewsTest, ADecisionsReloadNeverLandsOnAnotherFile)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    const QString c = addRef("/w/c.txt");
    addCard(a);
    addCard(b);
    addCard(c);
    const QString proposal = propose(a, b);
    addAssociation(c, b);
    openSpace();
    FileDetailView *view = detailView([](const FileRefRecord &) {
        return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>());
    });
    view->setRef(refOf(a));
    settleUntil([view] { return view->relatedSection() != nullptr; });
    view->relatedSection()->resolve(proposal, RelationStore::ProposalDecision::Confirm);
    // The user moves on to another file before the answer arrives.
    view->setRef(refOf(c));
    // Two waits are needed. This one sees c's own related files arrive; the next one sees a's
    // decision reach the store. If the test checked after the first alone, it could pass merely
    // because the late answer had not yet come.
    settleUntil([view, c] { return view->relatedSection() && view->relatedSection()->refId() == c; });
    settleUntil([this, proposal] {
        return QCoro::waitFor(coordinator->related().presentation(QString())).suggestions.isEmpty()
            && queue->read([&](Database &db) { return RelationGroupRecord::fetchOne(db, proposal)->status; })
            == RelationGroupRecord::Status::Confirmed;
    });
    settle();
    EXPECT_EQ(view->ref().id, c);
    EXPECT_EQ(view->relatedFiles().associations.size(), 1);
    EXPECT_TRUE(view->relatedFiles().suggestions.isEmpty());
    EXPECT_TRUE(view->relatedFiles().relationships.isEmpty());
    // The host also drops a stranger handed to it directly.
    RelatedFilesPresentation stranger;
    // One default group is enough to make the presentation not empty. It is offered under a's id
    // while the view shows c, so acceptRelatedFiles must compare the ids and leave c's lists as
    // they are.
    stranger.suggestions.append(RelatedFileGroup{});
    view->acceptRelatedFiles(a, stranger);
    EXPECT_TRUE(view->relatedFiles().suggestions.isEmpty());
}

// Destroys the panel while a decision is on its way and after a hover has begun and ended. The
// decision belongs to the space and not to the panel, so it must still be stored, and nothing that
// finishes later may touch the destroyed widgets.
TEST_F(InspectorViewsTest, ClosingThePanelWithWorkInFlightIsClean)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    const QString cardA = addCard(a);
    addCard(b);
    const QString proposal = propose(a, b);
    openSpace();
    auto panel = std::make_unique<InspectorPanel>(coordinator, InspectorServices{});
    panel->show();
    coordinator->selection().selectCards({cardA});
    settleUntil([&panel] { return panel->detailView() && panel->detailView()->relatedSection(); });
    RelatedFilesSection *section = panel->detailView()->relatedSection();
    section->explainDisclosure().setHovered(proposal, true);
    section->explainDisclosure().setHovered(proposal, false);
    section->resolve(proposal, RelationStore::ProposalDecision::Confirm);
    // Another file, whose loads start, then the panel goes while everything is in flight.
    coordinator->selection().selectCards({});
    // There is no settle between the change of selection and this line. The events queued by the
    // selection are therefore still waiting when the panel is destroyed, which is the situation
    // under test.
    panel.reset();
    settleUntil([this, proposal] {
        return queue->read([&](Database &db) { return RelationGroupRecord::fetchOne(db, proposal)->status; })
            == RelationGroupRecord::Status::Confirmed;
    });
    settle();
    // Moves the test's clock on by a second after the panel is gone, so that anything still
    // scheduled on that clock comes due now and would show if it reached for the panel.
    clock->advance(std::chrono::seconds(1));
}

// The Return key stores the label, and leaving the field afterwards must not change it again. The
// stored text is trimmed: "  draft  " becomes "draft". The label is read from the database each
// time, not from the field.
TEST_F(InspectorViewsTest, ALinksLabelCommittedByReturnThenFocusLossIsOneChange)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/abcdefghijklmnop.txt");
    addCard(a);
    addCard(b);
    const QString link = addAssociation(a, b);
    openSpace();
    auto view = std::make_unique<AssociationDetailView>(coordinator);
    view->show();
    view->setAssociationId(link);
    settle();
    QLineEdit *field = view->labelField();
    field->setFocus();
    field->setText("  draft  ");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    const auto storedLabel = [this, link] {
        return queue->read([&](Database &db) { return AssociationRecord::fetchOne(db, link)->label; });
    };
    EXPECT_EQ(storedLabel(), std::optional<QString>("draft"));
    const qint64 revision = coordinator->publisher().snapshot().associations.size();
    field->clearFocus();
    QEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(field, &focusOut);
    settle();
    EXPECT_EQ(storedLabel(), std::optional<QString>("draft"));
    EXPECT_EQ(coordinator->publisher().snapshot().associations.size(), revision);

    // A name of up to 14 characters is shown whole; a longer one keeps its first 13 and gets an
    // ellipsis, which is 14 characters again. The first name has 14 letters and stays, the second
    // has 15 and ends after the m.
    EXPECT_EQ(AssociationDetailView::directionText("abcdefghijklmn", "abcdefghijklmno"),
              QString("abcdefghijklmn → abcdefghijklm…"));
}

// Walks the review footer through its states: new files waiting, an ingest running, an archived
// space, and all files ignored. Pending paths and progress are set directly through the testing
// hooks, so no files are watched or read, and each refresh makes the panel take up the new state.
TEST_F(InspectorViewsTest, TheReviewFooterFollowsTheNewFilesAndTheIngest)
{
    addCard(addRef("/w/a.txt"));
    openSpace();
    auto panel = std::make_unique<InspectorPanel>(coordinator, InspectorServices{});
    panel->show();
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {"/w/new1.txt", "/w/new2.txt"});
    panel->setScene(InspectorScene::Review);
    panel->refresh();
    settle();
    auto *addAll = child(panel.get(), "inspector.footer.addAllNewFiles");
    auto *ignore = child(panel.get(), "inspector.footer.ignoreNewFiles");
    ASSERT_TRUE(addAll->isVisibleTo(panel.get()));
    EXPECT_EQ(addAll->text(), "全部加入");
    EXPECT_TRUE(addAll->isEnabled() && ignore->isEnabled());

    // A QProgressBar with minimum and maximum both 0 shows an endless busy bar. That is wanted
    // while placing, which has no measurable steps and can't be cancelled. A read with a total of
    // 0 must not look like that, so its maximum is raised to 1 and the value filled to match.
    const struct
    {
        const char *name;
        IngestProgress progress;
        bool cancellable;
        int barMaximum;
        int barValue;
    } phases[] = {
        {"reading", {3, 12, IngestProgress::Phase::Reading, QString("/w/in/c.txt")}, true, 12, 3},
        {"reading nothing yet", {0, 0, IngestProgress::Phase::Reading, std::nullopt}, true, 1, 1},
        {"placing", {12, 12, IngestProgress::Phase::Placing, std::nullopt}, false, 0, 0},
    };
    for (const auto &phase : phases) {
        SCOPED_TRACE(phase.name);
        WatchAndIngestTesting::setIngestProgress(coordinator->watching(), phase.progress);
        panel->refresh();
        settle();
        // The progress takes the sections' place while it runs.
        EXPECT_FALSE(addAll->isVisibleTo(panel.get()));
        EXPECT_EQ(child(panel.get(), "inspector.review.ingest.cancel")->isEnabled(), phase.cancellable);
        auto *bar = child<QProgressBar>(panel.get(), "inspector.ingest.bar");
        EXPECT_EQ(bar->maximum(), phase.barMaximum);
        EXPECT_EQ(bar->value(), phase.barValue);
    }
    // Ends the ingest, so the next refresh brings the two buttons back. Without this they would
    // stay hidden behind the progress, and the archived state could not be seen on them.
    WatchAndIngestTesting::setIngestProgress(coordinator->watching(), std::nullopt);

    // In an archived space the buttons wait and say why.
    coordinator->editGate().markArchived();
    panel->refresh();
    settle();
    ASSERT_TRUE(addAll->isVisibleTo(panel.get()));
    EXPECT_FALSE(addAll->isEnabled());
    // The tool tip is compared with the gate's own reason rather than with a fixed text. If the
    // gate gave no reason, value_or puts in a question mark, so the comparison fails cleanly
    // instead of dereferencing an empty optional.
    EXPECT_EQ(addAll->toolTip(), coordinator->editGate().orderChangeUnavailableReason().value_or("?"));
    coordinator->editGate().markActive();
    panel->refresh();
    settle();

    // Ignoring them all empties the review, which ends.
    click(ignore);
    // First the list of pending files must run empty, then the panel must go back to the organize
    // scene on its own; the test does not set the scene itself.
    settleUntil([&] { return coordinator->watching().pendingNewFilePaths().isEmpty(); });
    settleUntil([&] { return panel->scene() == InspectorScene::Organize; });
}

// Checks the words of the progress footer for each phase, where the test before it checks the bar
// and the buttons. The count shows done and total, and the placing text names the number of cards.
TEST_F(InspectorViewsTest, TheIngestFooterSaysWhatItIsDoing)
{
    addCard(addRef("/w/a.txt"));
    openSpace();
    auto panel = std::make_unique<InspectorPanel>(coordinator, InspectorServices{});
    panel->show();
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {"/w/new1.txt"});
    panel->setScene(InspectorScene::Review);
    // The detail line shows the file with its parent folder, so /w/in/c.txt reads "in / c.txt",
    // and a file directly under the root has its name alone. Before the first file is known the
    // text is a single space, not an empty string, so the line still has something to hold.
    const struct
    {
        const char *name;
        IngestProgress progress;
        const char *title;
        const char *count;
        const char *detail;
    } phases[] = {
        {"reading in a folder", {3, 12, IngestProgress::Phase::Reading, QString("/w/in/c.txt")}, "正在加入…", "3 / 12",
         "in / c.txt"},
        {"reading under the root", {1, 2, IngestProgress::Phase::Reading, QString("/c.txt")}, "正在加入…", "1 / 2",
         "c.txt"},
        {"reading nothing yet", {0, 0, IngestProgress::Phase::Reading, std::nullopt}, "正在加入…", "0 / 0", " "},
        {"placing", {12, 12, IngestProgress::Phase::Placing, std::nullopt}, "正在放到画布…", "12 / 12",
         "正在写入 12 张卡片，稍等"},
    };
    for (const auto &phase : phases) {
        SCOPED_TRACE(phase.name);
        WatchAndIngestTesting::setIngestProgress(coordinator->watching(), phase.progress);
        panel->refresh();
        settle();
        EXPECT_TRUE(child<QWidget>(panel.get(), "inspector.review.ingest.progress")->isVisibleTo(panel.get()));
        // A spinner says the work goes on, in either phase.
        EXPECT_TRUE(child<QWidget>(panel.get(), "inspector.ingest.spinner")->isVisibleTo(panel.get()));
        EXPECT_EQ(child<QLabel>(panel.get(), "inspector.ingest.title")->text(), QString::fromUtf8(phase.title));
        EXPECT_EQ(child<QLabel>(panel.get(), "inspector.ingest.count")->text(), QString::fromUtf8(phase.count));
        auto *detail = child<ElidedLabel>(panel.get(), "inspector.ingest.file");
        EXPECT_EQ(detail->fullText(), QString::fromUtf8(phase.detail));
        // The line keeps its place, also before the first file is read.
        EXPECT_TRUE(detail->isVisibleTo(panel.get()));
    }
}

// The coordinator has to know whether the review footer can be seen, because a running ingest is
// shown either there or on the control island. The flag follows both the panel's scene and whether
// the panel itself is visible.
TEST_F(InspectorViewsTest, TheSpaceKnowsWhileTheReviewFooterIsOnScreen)
{
    addCard(addRef("/w/a.txt"));
    openSpace();
    auto panel = std::make_unique<InspectorPanel>(coordinator, InspectorServices{});
    panel->show();
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {"/w/new1.txt"});
    const auto onScreen = [this] { return coordinator->docks().inspectorReviewFooterOnScreen(); };
    panel->refresh();
    settle();
    // New files are already waiting here, but the panel is still in the organize scene. Pending
    // work alone therefore doesn't count as the footer being on screen.
    EXPECT_FALSE(onScreen());
    panel->setScene(InspectorScene::Review);
    panel->refresh();
    settle();
    EXPECT_TRUE(onScreen());
    // A running ingest shows in the panel, so the control island leaves it out.
    WatchAndIngestTesting::setIngestProgress(coordinator->watching(), IngestProgress{1, 4, IngestProgress::Phase::Reading,
                                                                                     QString("/w/in/b.txt")});
    panel->refresh();
    settle();
    EXPECT_TRUE(onScreen());
    EXPECT_FALSE(coordinator->showsIngestIslandIndicator());
    // Closing the panel gives the island its indicator back; opening it again takes it.
    panel->hide();
    settle();
    EXPECT_FALSE(onScreen());
    EXPECT_TRUE(coordinator->showsIngestIslandIndicator());
    panel->show();
    settle();
    EXPECT_TRUE(onScreen());
    WatchAndIngestTesting::setIngestProgress(coordinator->watching(), std::nullopt);
}

// The move entry carries a tool tip in both states: what it does while a move can begin, and the
// edit gate's reason while it can't. The entry stays in the panel when disabled, so that the
// reason can be read there.
TEST_F(InspectorViewsTest, AMoveThatCannotBeginSaysWhy)
{
    const QString a = addRef("/w/a.txt");
    const QString card = addCard(a);
    openSpace();
    InspectorPanel panel(coordinator, InspectorServices{});
    panel.show();
    coordinator->selection().selectCards({card});
    settle();
    panel.refresh();
    ASSERT_TRUE(panel.moveEntry()->isVisibleTo(&panel));
    EXPECT_EQ(panel.moveEntry()->toolTip(), QStringLiteral("选文件夹，移动前先预览"));
    coordinator->editGate().markArchived();
    settle();
    panel.refresh();
    EXPECT_FALSE(panel.moveEntry()->isEnabled());
    EXPECT_EQ(panel.moveEntry()->toolTip(), coordinator->editGate().orderChangeUnavailableReason().value_or("?"));
}

// Goes through the kinds of selection on one panel, so each case also checks that the entry is
// updated when coming from the case before: hidden, shown for a card, still shown for a group, and
// hidden again for a link.
TEST_F(InspectorViewsTest, TheMoveEntryShowsForCardsAndGroupsOnly)
{
    const QString docs = group("Docs");
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    const QString cardA = addCard(a, docs);
    addCard(b);
    const QString link = addAssociation(a, b);
    openSpace();
    InspectorPanel panel(coordinator, InspectorServices{});
    panel.show();
    Selection &selection = coordinator->selection();
    const struct
    {
        const char *name;
        // Each case carries its selection as a function, to be run in the loop after the panel
        // exists. The group case clears the cards first, so that what remains is the group alone.
        std::function<void()> select;
        bool shows;
    } cases[] = {
        {"nothing", [&] { selection.selectCards({}); }, false},
        {"a card", [&] { selection.selectCards({cardA}); }, true},
        {"a group", [&] { selection.selectCards({}); selection.selectGroup(docs); }, true},
        {"a link", [&] { selection.selectAssociation(link); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        settle();
        panel.refresh();
        EXPECT_EQ(panel.moveEntry()->isVisibleTo(&panel), c.shows);
    }
}

// Follows a suggestion to put a loose card into a group: the entry in the organize scene, the
// footer section in the review, its state in an archived space, and the placing itself. New files
// are added halfway, so the footer is seen with one section and with two.
TEST_F(InspectorViewsTest, PlacementSuggestionsHaveTheirEntryAndTheirFooterSection)
{
    const QString docs = group("Docs");
    addCard(addRef("/w/in.txt"), docs);
    const QString loose = addCard(addRef("/w/loose.txt"));
    openSpace();
    // The suggestion is built by hand and handed to the coordinator, so the test does not depend
    // on how suggestions are found. Its id is the id of the card, and its target is a group that
    // already exists in the snapshot.
    AggregationSuggestion suggestion;
    suggestion.id = loose;
    suggestion.cardId = loose;
    suggestion.placement = AggregationSuggestion::ExistingGroup{docs};
    relocationSuggestions(*coordinator).ingestSuggestions({suggestion});
    auto panel = std::make_unique<InspectorPanel>(coordinator, InspectorServices{});
    panel->show();
    settle();

    // The organize scene offers the review.
    ASSERT_TRUE(panel->placementEntry()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->newFilesEntry()->isVisibleTo(panel.get()));
    bool titled = false;
    for (const QLabel *label : panel->placementEntry()->findChildren<QLabel *>())
        titled = titled || label->text() == "1 张散卡可以放进组";
    EXPECT_TRUE(titled);
    // The entry is itself the button that leads into the review. Once the review is open the entry
    // is hidden, since it belongs to the organize scene, and the footer offers the actions
    // instead.
    click(panel->placementEntry());
    EXPECT_EQ(panel->scene(), InspectorScene::Review);
    EXPECT_FALSE(panel->placementEntry()->isVisibleTo(panel.get()));

    auto *section = child<QWidget>(panel.get(), "inspector.footer.placement");
    auto *placeAll = child(panel.get(), "inspector.footer.placeAll");
    auto *ignore = child(panel.get(), "inspector.footer.ignoreSuggestions");
    ASSERT_TRUE(placeAll->isVisibleTo(panel.get()));
    EXPECT_EQ(placeAll->text(), "全部放进组");
    EXPECT_EQ(ignore->text(), "全部忽略");
    EXPECT_FALSE(child<QWidget>(panel.get(), "inspector.footer.newFiles")->isVisibleTo(panel.get()));
    // Looks for a visible label inside the box and asks for visibility relative to that box, so
    // the answer doesn't depend on the box itself being shown. A label that exists but is hidden
    // doesn't count as a caption.
    const auto captionShown = [&](const QWidget *box) {
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (label->isVisibleTo(box))
                return true;
        }
        return false;
    };
    EXPECT_FALSE(captionShown(section)) << "one section has no caption";

    // New files waiting as well: two boxes, each under its caption.
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {"/w/new1.txt"});
    panel->refresh();
    settle();
    EXPECT_TRUE(captionShown(section));
    EXPECT_TRUE(captionShown(child<QWidget>(panel.get(), "inspector.footer.newFiles")));

    // An archived space may ignore suggestions but not place them.
    coordinator->editGate().markArchived();
    panel->refresh();
    settle();
    EXPECT_FALSE(placeAll->isEnabled());
    EXPECT_EQ(placeAll->toolTip(), coordinator->editGate().orderChangeUnavailableReason().value_or("?"));
    EXPECT_TRUE(ignore->isEnabled());
    coordinator->editGate().markActive();
    panel->refresh();
    settle();

    // Placing them all moves the card; the review stays while new files still wait.
    click(placeAll);
    // Once no suggestion is pending, the published snapshot must show the card in its new group.
    // The reference to the cards is taken after this wait, so it is read from the snapshot that
    // holds the change.
    settleUntil([&] { return relocationSuggestions(*coordinator).pendingSuggestions().isEmpty(); });
    const auto &cards = coordinator->publisher().snapshot().cards;
    const auto placed = std::find_if(cards.cbegin(), cards.cend(), [&](const CardRecord &c) { return c.id == loose; });
    ASSERT_NE(placed, cards.cend());
    EXPECT_EQ(placed->groupId, docs);
    EXPECT_EQ(panel->scene(), InspectorScene::Review);
    EXPECT_FALSE(section->isVisibleTo(panel.get()));
    // The waiting new file was what kept the review open. With the suggestions placed and this
    // file ignored nothing is left to review, and the panel returns to the organize scene.
    click(child(panel.get(), "inspector.footer.ignoreNewFiles"));
    settleUntil([&] { return panel->scene() == InspectorScene::Organize; });
}

// The pointer and the keyboard each mark a row, and the preview on the canvas is the union of
// both. The test lets them rest on different rows and takes them away one at a time, so that
// neither can clear what the other still holds.
TEST_F(InspectorViewsTest, KeyboardFocusAndThePointerPreHighlightTogether)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    const QString c = addRef("/w/c.txt");
    addCard(a);
    addCard(b);
    addCard(c);
    const QString toB = addAssociation(a, b);
    const QString toC = addAssociation(a, c);
    openSpace();
    FileDetailView *view = detailView([](const FileRefRecord &) {
        return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>());
    });
    view->setRef(refOf(a));
    settleUntil([view] { return view->relatedSection() != nullptr; });
    RelatedFilesSection *section = view->relatedSection();
    QWidget *rowB = child<QWidget>(section, "inspector.related.association." + toB);
    QWidget *rowC = child<QWidget>(section, "inspector.related.association." + toC);
    const auto send = [](QWidget *row, QEvent::Type type) {
        if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
            // A focus event must be a QFocusEvent, because its receivers read the reason from it.
            // It is sent straight to the row and handled before sendEvent returns, so the preview
            // can be checked without a settle, and the window needn't be active.
            QFocusEvent event(type, Qt::TabFocusReason);
            QCoreApplication::sendEvent(row, &event);
        } else {
            QEvent event(type);
            QCoreApplication::sendEvent(row, &event);
        }
    };
    // The pointer rests on b's row while the keyboard reaches c's: both files light up.
    send(rowB, QEvent::Enter);
    send(rowC, QEvent::FocusIn);
    EXPECT_EQ(section->canvasPreview().refIds, QSet<QString>({b, c}));
    // The pointer leaves; the focused row keeps its file lit.
    send(rowB, QEvent::Leave);
    EXPECT_EQ(section->canvasPreview().refIds, QSet<QString>({c}));
    ASSERT_TRUE(section->focusTarget().has_value());
    EXPECT_EQ(*section->focusTarget(), RelatedFilesFocusTarget::association(toC));
    // Focus leaving the row clears it; a stale focus-out of another row changes nothing.
    send(rowB, QEvent::FocusOut);
    EXPECT_EQ(section->canvasPreview().refIds, QSet<QString>({c}));
    send(rowC, QEvent::FocusOut);
    EXPECT_TRUE(section->canvasPreview().isEmpty());
}

// A relation group shows one block with a button for the explanation and a row for each other
// member. Focus on the group's own button lights the files of the whole group, focus inside a
// member's row lights that member alone.
TEST_F(InspectorViewsTest, TheKeyboardOnARelationGroupsButtonsLightsItsFiles)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    const QString c = addRef("/w/c.txt");
    addCard(a);
    addCard(b);
    addCard(c);
    // The group is stored as an established relation and not as a proposal, so it appears as a
    // block among the relationships. Its members are a, b and c; the view shows a, so a itself is
    // left out of the files that light up.
    const QString group = *RelationStore(queue).upsert(RelationGroupRecord::Kind::Duplicate, "dup:abc", "same bytes",
                                                       std::nullopt,
                                                       {{a, std::nullopt}, {b, std::nullopt}, {c, std::nullopt}},
                                                       at(1), [] { return true; });
    openSpace();
    FileDetailView *view = detailView([](const FileRefRecord &) {
        return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>());
    });
    view->setRef(refOf(a));
    settleUntil([view] { return view->relatedSection() != nullptr; });
    RelatedFilesSection *section = view->relatedSection();
    QWidget *block = child<QWidget>(section, "inspector.related.group." + group);
    ASSERT_NE(block, nullptr);
    QWidget *memberB = nullptr;
    // Member rows carry the file's id in their name. The member's buttons are then looked up
    // inside this row, because the names "open" and "preview" are not unique within the block.
    for (QWidget *row : block->findChildren<QWidget *>()) {
        if (row->objectName() == "member." + b)
            memberB = row;
    }
    ASSERT_NE(memberB, nullptr);
    const struct
    {
        const char *name;
        QWidget *focused;
        QSet<QString> refIds;
    } cases[] = {
        {"the explanation button", child<QWidget>(block, "explain"), {b, c}},
        {"a member's main button", child<QWidget>(memberB, "open"), {b}},
        {"a member's eye button", child<QWidget>(memberB, "preview"), {b}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.focused, nullptr);
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(c.focused, &in);
        EXPECT_EQ(section->canvasPreview().refIds, c.refIds);
        // The group's own id is part of the preview in all three cases, also when just one member
        // lights up. On focus-out both the files and the group must be gone.
        EXPECT_EQ(section->canvasPreview().relationGroupIds, QSet<QString>({group}));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(c.focused, &out);
        EXPECT_TRUE(section->canvasPreview().isEmpty());
    }
}

// Checks with real key presses that a link's row can be reached by the Tab order, and that
// arriving there lights its file. The tests above send focus events directly and would not notice
// a row that the keyboard can't reach.
TEST_F(InspectorViewsTest, TabbingOntoALinksRowLightsItsFile)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    addCard(a);
    addCard(b);
    const QString toB = addAssociation(a, b);
    openSpace();
    FileDetailView *view = detailView([](const FileRefRecord &) {
        return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>());
    });
    view->setRef(refOf(a));
    // Both loads are awaited before the focus is set, since a section that appears later would
    // change the Tab order while the test walks through it.
    settleUntil([view] { return view->relatedSection() != nullptr && !view->drafts()->isLoading(); });
    view->activateWindow();
    // Qt gives the keyboard focus to a widget only in the active window. Making the view active
    // here lets setFocus and the key presses below take effect.
    QApplication::setActiveWindow(view);
    RelatedFilesSection *section = view->relatedSection();
    QWidget *row = child<QWidget>(section, "inspector.related.association." + toB);
    // From the summary editor the keyboard goes back through the headers to the link's row.
    view->summaryEditor()->setFocus(Qt::OtherFocusReason);
    settle();
    // The number of stops between the editor and the row is not fixed by the test; six steps back
    // are the limit. The loop ends once the row has the focus, and on failure the message names
    // the widget where it stopped.
    for (int i = 0; i < 6 && QApplication::focusWidget() != row; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        settle();
    }
    ASSERT_EQ(QApplication::focusWidget(), row)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    EXPECT_EQ(section->canvasPreview().refIds, QSet<QString>({b}));
}

// Summary, note and tags ---------------------------------------------------------------------------------------------

class InspectorDraftsTest : public InspectorViewsTest
{
protected:
    // Reads the file's understanding record from the database and not from the view, so tests can
    // tell a stored edit from one that is merely shown. An empty result means that the file has no
    // record at all.
    std::optional<UnderstandingRecord> stored(const QString &refId) const
    {
        return queue->read([&](Database &db) { return UnderstandingRecord::fetchOne(db, refId); });
    }
    /// The file understood: its summary, note and tags stored as a finished understanding.
    void storeUnderstood(const QString &refId, const QString &summary, const QString &note, const QString &tags)
    {
        // No summary source is set here. The views treat such a summary as written by the AI,
        // which is why its badge is expected in the test of the edits. Tests that need a definite
        // source write their record themselves.
        queue->write([&](Database &db) {
            UnderstandingRecord record;
            record.fileRefId = refId;
            record.pipelineStage = "done";
            record.aiSummary = summary;
            record.purpose = "notes";
            record.note = note;
            record.tags = tags;
            record.insert(db);
        });
    }
    // Shows the file in a new view and waits until its drafts are loaded. Before that the editors
    // do not yet hold the stored texts, so a check or an edit made earlier would meet an
    // unfinished view. The related files are not awaited here.
    FileDetailView *shownDetail(const QString &refId)
    {
        FileDetailView *view = detailView([](const FileRefRecord &) {
            return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>());
        });
        view->setRef(refOf(refId));
        settleUntil([view] { return !view->drafts()->isLoading(); });
        return view;
    }
};

/// What a file view shows: each visible label's and editor's name and text, in the order they were made.
QStringList detailPanelShownTexts(const QWidget &view)
{
    QStringList texts;
    for (const QWidget *widget : view.findChildren<QWidget *>()) {
        // Visibility is asked relative to the view, so a view that is itself not on screen gives
        // the same list, while the content of folded sections and hidden rows is left out.
        if (!widget->isVisibleTo(&view))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts.append(label->objectName() + u'=' + label->text());
        else if (const auto *editor = qobject_cast<const QPlainTextEdit *>(widget))
            texts.append(editor->objectName() + u'=' + editor->toPlainText());
    }
    return texts;
}

// The file view made ahead at idle shows a file as one made at the press does, and the spare made again after the
// file view went shows nothing of the file shown before.
TEST_F(InspectorDraftsTest, AFileViewMadeAheadShowsWhatOneMadeAtThePressShows)
{
    const QString a = addRef("/w/alpha.txt");
    const QString b = addRef("/w/beta/b.txt");
    const QString c = addRef("/w/c.txt");
    const QString cardA = addCard(a);
    const QString cardB = addCard(b);
    addCard(c);
    addAssociation(a, c);
    storeUnderstood(a, "about a", "a's note", R"(["x","y"])");
    openSpace();
    const InspectorServices services{.clock = clock};
    // Waits until the panel shows the requested file with its drafts loaded, then lists its texts.
    // File a has a link, so its related section must have arrived too. Without that the two lists
    // for a could differ merely because one was taken too early.
    const auto shownFile = [&](InspectorPanel &panel, const QString &refId) {
        settleUntil([&] {
            FileDetailView *view = panel.detailView();
            return view && view->ref().id == refId && !view->drafts()->isLoading()
                && (refId != a || view->relatedSection() != nullptr);
        });
        return detailPanelShownTexts(*panel.detailView());
    };

    // Made at the press: the card is selected before the panel's idle turn.
    QStringList madeAtThePress;
    {
        InspectorPanel panel(coordinator, services);
        panel.resize(292, 800);
        panel.show();
        // The spare is made in an idle turn of the event loop, and none has run since the panel
        // was created. The selection in the next line comes first, so the file's view has to be
        // made on the spot, and no spare appears beside it.
        EXPECT_EQ(panel.spareDetailView(), nullptr);
        coordinator->selection().selectCards({cardA});
        madeAtThePress = shownFile(panel, a);
        EXPECT_EQ(panel.spareDetailView(), nullptr);
    }
    // The selection belongs to the coordinator and outlives the first panel. It is cleared so that
    // the second panel starts without a file and gets the idle turn in which it makes its spare.
    coordinator->selection().selectCards({});
    settle();
    // Guards the comparison below. If the first list were empty or lacked the file's texts, two
    // equal lists would prove nothing.
    ASSERT_TRUE(madeAtThePress.contains(QStringLiteral("inspector.fileName=alpha.txt"))) << madeAtThePress.join(u'\n').toStdString();
    ASSERT_TRUE(madeAtThePress.contains(QStringLiteral("inspector.detail.noteEditor=a's note")));

    // Made ahead: the press only fills in the spare.
    InspectorPanel panel(coordinator, services);
    panel.resize(292, 800);
    panel.show();
    settleUntil([&] { return panel.spareDetailView() != nullptr; });
    FileDetailView *spare = panel.spareDetailView();
    EXPECT_FALSE(spare->isVisible());
    EXPECT_EQ(panel.detailView(), nullptr);
    coordinator->selection().selectCards({cardA});
    EXPECT_EQ(shownFile(panel, a), madeAtThePress);
    // The spare itself has become the detail view, which shows that the press filled the prepared
    // widget instead of making a second one.
    EXPECT_EQ(panel.detailView(), spare);
    EXPECT_TRUE(spare->isVisible());

    // Nothing selected: the file view goes and a new spare is made, which knows no file.
    coordinator->selection().selectCards({});
    settleUntil([&] { return panel.spareDetailView() != nullptr && panel.spareDetailView() != spare; });
    EXPECT_EQ(panel.detailView(), nullptr);
    // An empty id says that the new spare has not been given a file. It was made after a had been
    // on display, so this is where a leftover would first show.
    EXPECT_TRUE(panel.spareDetailView()->ref().id.isEmpty());

    // Another file in the new spare: its own name, path and empty notes, no related files of the first.
    coordinator->selection().selectCards({cardB});
    // File b has no note, no link and no understanding, so whatever appears there beyond its own
    // name and path must come from somewhere else. The checks for "alpha" and for a's note search
    // all visible texts joined together.
    const QStringList other = shownFile(panel, b);
    EXPECT_TRUE(other.contains(QStringLiteral("inspector.fileName=b.txt"))) << other.join(u'\n').toStdString();
    EXPECT_TRUE(other.contains(QStringLiteral("inspector.filePath=/w/beta/b.txt")));
    EXPECT_TRUE(other.contains(QStringLiteral("inspector.detail.noteEditor=")));
    EXPECT_EQ(panel.detailView()->relatedFiles().associations.size(), 0);
    EXPECT_FALSE(other.join(u'\n').contains(QStringLiteral("alpha")));
    EXPECT_FALSE(other.join(u'\n').contains(QStringLiteral("a's note")));
}

// Follows typed text to the store: a note after the pause, a summary flushed by a change of file,
// and tags at once. Each step checks the record of the file that was shown while typing, and b's
// record is checked for staying as it was.
TEST_F(InspectorDraftsTest, EditsReachTheFileTheyWereTypedFor)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    addCard(a);
    addCard(b);
    storeUnderstood(b, "about b", "b's note", R"(["x"])");
    openSpace();
    FileDetailView *view = shownDetail(a);
    EXPECT_EQ(view->noteEditor()->toPlainText(), "");

    // A note is written after the pause in typing.
    view->noteEditor()->setPlainText("hello");
    // The pause is 450 milliseconds on the test's clock. After 449 nothing may be stored, and the
    // one that follows completes it. The clock only moves when told to, so the limit is met
    // exactly however slow the machine is.
    clock->advance(std::chrono::milliseconds(449));
    settle();
    EXPECT_FALSE(stored(a).has_value());
    clock->advance(std::chrono::milliseconds(1));
    settleUntil([&] { return stored(a) && stored(a)->note == std::optional<QString>("hello"); });
    // The file had no record before, so the note created one. The stage "note" keeps it apart from
    // a finished analysis, which has the stage "done".
    EXPECT_EQ(stored(a)->pipelineStage, "note");

    // A summary typed just before another file is selected goes to the file it was typed for, as the user's.
    view->summaryEditor()->setPlainText("my summary");
    // Just 100 of the 450 milliseconds have passed, so the summary is still pending when b is
    // shown. The change of file must write it at once and under a's id, not drop it and not carry
    // it over to b.
    clock->advance(std::chrono::milliseconds(100));
    view->setRef(refOf(b));
    settleUntil([&] { return stored(a)->aiSummary == std::optional<QString>("my summary"); });
    EXPECT_EQ(stored(a)->summarySource, std::optional<Source>(Source::User));
    settleUntil([view] { return !view->drafts()->isLoading(); });
    EXPECT_EQ(view->noteEditor()->toPlainText(), "b's note");
    EXPECT_EQ(view->summaryEditor()->toPlainText(), "about b");
    EXPECT_EQ(stored(b)->aiSummary, std::optional<QString>("about b"));
    EXPECT_TRUE(child<QWidget>(view, "inspector.detail.summaryBadge")->isVisibleTo(view));
    EXPECT_EQ(view->tagChips()->tags(), QStringList({"x"}));

    // Tags go at once.
    view->tagField()->setText("y，x、z");
    QTest::keyClick(view->tagField(), Qt::Key_Return);
    EXPECT_TRUE(view->tagField()->text().isEmpty());
    EXPECT_EQ(view->tagChips()->tags(), QStringList({"x", "y", "z"}));
    settleUntil([&] { return stored(b)->tags == std::optional<QString>(R"(["x","y","z"])"); });
    // The first chip is the tag x. Its button takes x out and stores the shortened list, while the
    // note in the same record stays untouched.
    click(child(view->tagChips()->findChildren<QWidget *>("inspector.detail.tag").value(0), "remove"));
    settleUntil([&] { return stored(b)->tags == std::optional<QString>(R"(["y","z"])"); });
    EXPECT_EQ(stored(b)->note, std::optional<QString>("b's note"));
}

// A write that fails must not lose the text. The draft stays pending under its file, is tried
// again at the next occasion, and is shown in place of the stored value until it has been written.
// Both a refusing database and a closed edit gate are tried.
TEST_F(InspectorDraftsTest, ANoteTheStoreRefusesStaysPendingUntilItIsStored)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    addCard(a);
    addCard(b);
    openSpace();
    // Nothing can be written to the understanding table, as on a read-only database.
    execute("CREATE TRIGGER refuse_understanding BEFORE INSERT ON understanding "
            "BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    FileDetailView *view = shownDetail(a);
    view->noteEditor()->setPlainText("keep me");
    clock->advance(DetailDrafts::writeDelay);
    // The failure is asked for by kind and by file, as drafts of several files can be pending
    // together. The wait is needed because the refusal comes back from the database's thread.
    settleUntil([view, a] { return view->drafts()->hasFailed(DetailDrafts::Kind::Note, a); });

    // Going to another file and back tries again, fails again, and shows the typed note, not the stored nothing.
    view->setRef(refOf(b));
    settleUntil([view, b] { return !view->drafts()->isLoading() && view->drafts()->refId() == b; });
    view->setRef(refOf(a));
    // By now the load has finished and the retry has failed again. A view that simply took the
    // loaded value would show an empty note here, since no record exists for the file.
    settleUntil([view, a] {
        return !view->drafts()->isLoading() && view->drafts()->hasFailed(DetailDrafts::Kind::Note, a);
    });
    EXPECT_EQ(view->noteEditor()->toPlainText(), "keep me");
    EXPECT_FALSE(stored(a).has_value());

    // Once the store takes writes again, the next flush (the view hidden) stores it.
    execute("DROP TRIGGER refuse_understanding");
    // Hiding the view flushes pending drafts without a pause on the clock. This time the insert
    // goes through, and the draft stops being pending.
    view->hide();
    // The row is committed on the database's thread before the drafts hear of it: wait for both.
    settleUntil([&] { return !view->drafts()->isPending(DetailDrafts::Kind::Note, a); });
    ASSERT_TRUE(stored(a));
    EXPECT_EQ(stored(a)->note, std::optional<QString>("keep me"));

    // The edit gate refuses an archived space's writes: they stay pending too.
    coordinator->editGate().markArchived();
    settle();
    view->show();
    EXPECT_FALSE(view->noteEditor()->isEnabled());
    // The editor is disabled in an archived space, so the edit is made on the drafts directly.
    // This stands for a text whose write comes due after the space was closed to changes: it is
    // kept as failed, and the stored note keeps its old value.
    view->drafts()->editNote("while archived");
    clock->advance(DetailDrafts::writeDelay);
    settleUntil([view, a] { return view->drafts()->hasFailed(DetailDrafts::Kind::Note, a); });
    EXPECT_EQ(stored(a)->note, std::optional<QString>("keep me"));
}

// Whether a section is open is kept in the preferences under a key with the section's name. The
// test folds and unfolds the notes through their header and checks the stored value, a new view,
// and a view that was open all along.
TEST_F(InspectorDraftsTest, SectionsRememberWhetherTheUserLeftThemOpen)
{
    const QString a = addRef("/w/a.txt");
    addCard(a);
    openSpace();
    FileDetailView *first = shownDetail(a);
    for (const char *name : {"preview", "metadata", "summary", "notes", "tags"})
        EXPECT_TRUE(first->section(name)->isExpanded()) << name;
    // Being open is the default and is not written down. The key appears once the user has folded
    // or unfolded the section, so its absence here shows that building a view alone stores
    // nothing.
    EXPECT_FALSE(preferences->contains("inspector.detail.section.notes.expanded"));

    click(first->section("notes")->header());
    EXPECT_FALSE(first->noteEditor()->isVisibleTo(first));
    EXPECT_EQ(preferences->value("inspector.detail.section.notes.expanded").toBool(), false);
    FileDetailView *second = shownDetail(a);
    // The second view reads the stored choice while it is being built. The tags are still open,
    // which shows that each section has a key of its own.
    EXPECT_FALSE(second->section("notes")->isExpanded());
    EXPECT_TRUE(second->section("tags")->isExpanded());
    click(second->section("notes")->header());
    EXPECT_EQ(preferences->value("inspector.detail.section.notes.expanded").toBool(), true);
    EXPECT_TRUE(second->noteEditor()->isVisibleTo(second));
    // The open view keeps its own state until it is made anew.
    EXPECT_FALSE(first->section("notes")->isExpanded());
}

// The labels in the information rows form one column, as wide as the widest label shown. The two
// files differ by the status row, which exists only for the missing one, so the set of labels is
// checked along with the width.
TEST_F(InspectorDraftsTest, TheFileInformationsLabelsShareTheWidestOnesWidth)
{
    const struct
    {
        const char *name;
        const char *status;
        QStringList labels;
    } cases[] = {
        {"a present file", "ok", {"创建时间", "修改时间", "AI 解读"}},
        {"a missing file", "missing", {"创建时间", "修改时间", "状态", "AI 解读"}},
    };
    QStringList refs;
    for (const auto &c : cases) {
        refs.append(addRef(QStringLiteral("/w/%1.txt").arg(refs.size()), c.status));
        addCard(refs.last());
    }
    openSpace();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        FileDetailView *view = shownDetail(refs[i]);
        settle();
        QStringList shown;
        int widest = 0;
        QSet<int> widths;
        for (QLabel *label : view->infoLabels()) {
            shown.append(label->text());
            // The expected width is measured with each label's own font, so the test doesn't
            // depend on the fonts installed. The actual widths go into a set: if the column is
            // even, exactly one value is in it.
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(label->text()));
            widths.insert(label->width());
        }
        // Both lists are sorted, since this test is about which labels there are and not about
        // their order.
        std::sort(shown.begin(), shown.end());
        QStringList expected = cases[i].labels;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        // One column for all values: every label as wide as the widest, and never narrower than 36.
        EXPECT_EQ(widths, QSet<int>({std::max(36, widest)}));
        ASSERT_TRUE(view->infoLabelWidth().has_value());
        // The view keeps the measured width as a fraction. Rounded up it must equal the widest
        // label; the lower limit of 36 applies to the labels' width and not to this value.
        EXPECT_EQ(int(std::ceil(*view->infoLabelWidth())), widest);
    }
}

// Missing and trashed files have a status row with a coloured dot, present and excluded ones have
// neither. The test checks the dot and the row together for each status, so that they can't drift
// apart.
TEST_F(InspectorDraftsTest, TheStatusRowCarriesADotInTheBadgesColour)
{
    const struct
    {
        const char *status;
        bool dot;
    } cases[] = {{"missing", true}, {"trashed", true}, {"ok", false}, {"excluded", false}};
    QStringList refs;
    for (const auto &c : cases) {
        refs.append(addRef(QStringLiteral("/w/%1.txt").arg(c.status), c.status));
        addCard(refs.last());
    }
    openSpace();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].status);
        FileDetailView *view = shownDetail(refs[i]);
        settle();
        QWidget *dot = view->findChild<QWidget *>("inspector.detail.statusDot");
        // A dot that was never made and one that is hidden both count as no dot, so the view is
        // free to do either.
        EXPECT_EQ(dot != nullptr && dot->isVisibleTo(view), cases[i].dot);
        if (dot && cases[i].dot) {
            EXPECT_EQ(dot->size(), QSize(7, 7));
            // The colour is read from a property of the dot instead of from drawn pixels. Missing
            // and trashed share the same design token, resolved for the current appearance.
            EXPECT_EQ(dot->property("dotColor").value<QColor>(), DesignTokens::Colors::statusMissing().resolved());
        }
        EXPECT_EQ(view->infoRows().value(0).first == QStringLiteral("状态"), cases[i].dot);
    }
}

TEST_F(InspectorDraftsTest, TheWaitingMoveRowFollowsEachNewSnapshot)
{
    // A card in a group that moves its files elsewhere waits for the move; the status row follows the group's
    // destination through each published snapshot, also when nothing else of the file changed.
    const QString folder = addGroup();
    const QString a = addRef("/w/a.txt");
    addCard(a, folder);
    addCard(addRef("/w/b.txt"));
    // The action and the destination are set directly in the table. The file lies in /w and the
    // destination is /dest, so it is not where its group wants it, and the move is still to come.
    execute("UPDATE groups SET action = 'move', suggested_dest = '/dest' WHERE id = ?", {folder});
    openSpace();
    FileDetailView *view = shownDetail(a);
    settle();
    // Gives the text of the status row, or an empty string if the first row is something else. The
    // status comes first when it exists, so looking at the first row is enough.
    const auto statusRow = [view] {
        const QList<QPair<QString, QString>> rows = view->infoRows();
        return rows.value(0).first == QStringLiteral("状态") ? rows.value(0).second : QString();
    };
    EXPECT_EQ(statusRow(), QStringLiteral("待移动"));
    // The steps switch between a destination where the file already lies and one where it doesn't,
    // so the row has to change every time. "/w/" must count as the same folder as "/w", although
    // the text differs.
    const struct
    {
        const char *destination;
        QString status;
    } steps[] = {{"/w", QString()}, {"/elsewhere", QStringLiteral("待移动")}, {"/w/", QString()}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.destination);
        execute("UPDATE groups SET suggested_dest = ? WHERE id = ?", {QString::fromLatin1(step.destination), folder});
        coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
        settle();
        EXPECT_EQ(statusRow(), step.status);
    }
}

// The name has no spaces, so ordinary wrapping between words would find no place to break it. The
// label must break inside the name, hold to the view's width and grow in height instead; more than
// two line heights shows that it really wrapped.
TEST_F(InspectorDraftsTest, ALongFileNameWrapsWhole)
{
    const QString name = QStringLiteral("quarterly_report_for_the_board_of_directors_final_version_2026.txt");
    const QString a = addRef("/w/" + name);
    addCard(a);
    openSpace();
    FileDetailView *view = shownDetail(a);
    auto *label = child<QLabel>(view, "inspector.fileName");
    ASSERT_NE(label, nullptr);
    settle();
    // The name keeps every character and takes several lines at the panel's width instead of being elided.
    EXPECT_EQ(label->text(), name);
    EXPECT_LE(label->width(), view->width());
    EXPECT_GT(label->height(), 2 * label->fontMetrics().height());
}

// The committed text has the same tag twice. The field must keep it exactly as typed until Return
// is pressed, and only then is it split and the repetition dropped, which leaves two tags in the
// order of their first appearance.
TEST_F(InspectorDraftsTest, ATagTypedInChineseIsAddedAndRemoved)
{
    const QString a = addRef("/w/a.txt");
    addCard(a);
    openSpace();
    FileDetailView *view = shownDetail(a);
    QLineEdit *field = view->tagField();
    field->setFocus();
    // An input method commits the words, separated by a full-width comma and an enumeration comma.
    QInputMethodEvent commit;
    // An input method delivers its text in one event and not as key presses. Simulated key clicks
    // would not go through this path, so the event is built by hand and sent to the field.
    commit.setCommitString(QStringLiteral("旅行，照片、旅行"));
    QCoreApplication::sendEvent(field, &commit);
    EXPECT_EQ(field->text(), QStringLiteral("旅行，照片、旅行"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(view->tagChips()->tags(), QStringList({"旅行", "照片"}));
    settleUntil([&] { return stored(a) && stored(a)->tags == std::optional<QString>(R"(["旅行","照片"])"); });

    // Its chip's button takes the tag away again, and only that tag.
    QWidget *chip = nullptr;
    // The chip is found by its tool tip, which holds the full tag. The chips share one object
    // name, so that name alone can't tell them apart.
    for (QWidget *candidate : view->tagChips()->findChildren<QWidget *>("inspector.detail.tag")) {
        if (candidate->toolTip() == QStringLiteral("旅行"))
            chip = candidate;
    }
    ASSERT_NE(chip, nullptr);
    click(child(chip, "remove"));
    EXPECT_EQ(view->tagChips()->tags(), QStringList({"照片"}));
    settleUntil([&] { return stored(a)->tags == std::optional<QString>(R"(["照片"])"); });
}

// A chip is never wider than the line it stands on. The cases differ in the line's width and the
// tag's length: 1 character at 200, 22 at 480, and 80 at 200, of which only the last has to be
// shortened.
TEST_F(InspectorDraftsTest, ATagLongerThanTheLineIsCutInTheMiddle)
{
    const struct
    {
        const char *name;
        int lineWidth;
        int length;
        bool cut;
    } cases[] = {
        {"a short tag", 200, 1, false},
        {"a tag that fits a wide line", 480, 22, false},
        {"a tag longer than the line", 200, 80, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString tag(c.length, QChar(u'长'));
        WrapTags wrap([](const QString &) {});
        wrap.setTags({tag});
        // The height follows from the width, as the chips wrap onto further lines. The widget is
        // not in a layout here, so the test asks for the height itself before showing it.
        wrap.resize(c.lineWidth, wrap.heightForWidth(c.lineWidth));
        wrap.show();
        settle();
        QWidget *chip = wrap.findChild<QWidget *>("inspector.detail.tag");
        ASSERT_NE(chip, nullptr);
        // No chip is wider than the line, and the remove button keeps its full size.
        EXPECT_LE(chip->geometry().right(), wrap.width());
        QWidget *remove = chip->findChild<QWidget *>("remove");
        ASSERT_NE(remove, nullptr);
        // The room must be taken from the text and not from the button, or a long tag could no
        // longer be removed with the pointer.
        EXPECT_EQ(remove->width(), remove->sizeHint().width());
        auto *text = chip->findChild<ElidedLabel *>();
        ASSERT_NE(text, nullptr);
        if (c.cut) {
            // The ellipsis stands inside the text with the tag's character on both sides, so the
            // cut is in the middle and both the beginning and the end of the tag can still be
            // read.
            EXPECT_TRUE(text->text().contains(QChar(0x2026)));
            EXPECT_TRUE(text->text().startsWith(u'长') && text->text().endsWith(u'长'));
        } else {
            EXPECT_EQ(text->text(), tag);
        }
    }
}

// A file may lie on the canvas more than once. Its view then lists one row for each card, with the
// group's name or the words for a loose card. With a single card there is nothing to choose, and
// the list stays hidden.
TEST_F(InspectorDraftsTest, TheFilesPlacesListEachOfItsCards)
{
    const QString a = addRef("/w/a.txt");
    const QString single = addRef("/w/single.txt");
    const QString group = addGroup();
    execute("UPDATE groups SET name = ? WHERE id = ?", {QStringLiteral("照片"), group});
    // Top-most first: the grouped card lies above the loose one.
    const QString loose = addCard(a, std::nullopt, 0, 400);
    const QString grouped = addCard(a, group, 10, 10);
    addCard(single);
    openSpace();

    FileDetailView *view = shownDetail(single);
    EXPECT_TRUE(view->referenceCardIds().isEmpty());
    EXPECT_FALSE(child<QWidget>(view, "inspector.detail.references")->isVisibleTo(view));

    // The loose card is selected before the view gets the file, so the mark for the current place
    // must be right from the first time the rows are built.
    coordinator->selection().selectCards({loose});
    view->setRef(refOf(a));
    settleUntil([view] { return !view->drafts()->isLoading(); });
    EXPECT_EQ(view->referenceCardIds(), QStringList({grouped, loose}));
    QWidget *groupedRow = child<QWidget>(view, "inspector.detail.reference." + grouped);
    QWidget *looseRow = child<QWidget>(view, "inspector.detail.reference." + loose);
    ASSERT_TRUE(groupedRow && looseRow);
    EXPECT_EQ(groupedRow->findChild<QAbstractButton *>("location")->toolTip(), QStringLiteral("照片"));
    EXPECT_EQ(looseRow->findChild<QAbstractButton *>("location")->toolTip(), QStringLiteral("画布散卡"));
    // Only the selected card's row says it is the current one.
    EXPECT_EQ(looseRow->findChild<QLabel *>("current") != nullptr, true);
    EXPECT_EQ(groupedRow->findChild<QLabel *>("current"), nullptr);
    // The accessible name of the remove button includes the place. The rows otherwise offer
    // buttons of the same kind, which a screen reader could not tell apart.
    EXPECT_EQ(child(looseRow, "remove")->accessibleName(), QStringLiteral("移除此处引用：画布散卡"));

    // A click on a place selects that card; the mark follows.
    click(child(groupedRow, "location"));
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>({grouped}));
    settle();
    // The row is looked up again instead of using the earlier pointer, because the change of
    // selection may have rebuilt the rows during the settle.
    EXPECT_NE(child<QWidget>(view, "inspector.detail.reference." + grouped)->findChild<QLabel *>("current"), nullptr);

    // In an archived space nothing can be taken away.
    coordinator->editGate().markArchived();
    settle();
    EXPECT_FALSE(child(child<QWidget>(view, "inspector.detail.reference." + loose), "remove")->isEnabled());
}

// The list of places must stay right when a snapshot tells what changed, not only when it is read
// anew as a whole. Each step makes one change in the database, reloads, and checks the order of
// the cards and the name of the grouped card's place.
TEST_F(InspectorDraftsTest, ThePlacesFollowSnapshotsReadWithTheirChanges)
{
    const QString a = addRef("/w/a.txt");
    const QString other = addRef("/w/other.txt");
    const QString group = addGroup();
    execute("UPDATE groups SET name = ? WHERE id = ?", {QStringLiteral("照片"), group});
    const QString loose = addCard(a, std::nullopt, 0, 400);
    const QString grouped = addCard(a, group, 10, 10);
    openSpace();
    FileDetailView *view = shownDetail(a);
    ASSERT_EQ(view->referenceCardIds(), QStringList({grouped, loose}));
    const auto reload = [&] {
        ASSERT_TRUE(reloadOnWorker(*coordinator));
        // Read on a worker: the snapshot names what changed, which the view may follow instead of every card.
        ASSERT_TRUE(coordinator->publisher().snapshot().recordChanges);
    };
    const auto groupedPlace = [&] {
        // The row is found anew on each call, since a reload may replace it. A row or button that
        // isn't there gives an empty text, which matches no step and so fails the comparison
        // without a crash.
        QWidget *row = view->findChild<QWidget *>("inspector.detail.reference." + grouped);
        QAbstractButton *location = row ? row->findChild<QAbstractButton *>("location") : nullptr;
        return location ? location->toolTip() : QString();
    };

    QString third;
    struct Step
    {
        const char *name;
        std::function<void()> change;
        // The expected order is a function because the id of the third card is known only after
        // the second step has run. A plain list built with the table would have taken the id while
        // it was still empty.
        std::function<QStringList()> places;
        QString groupedPlace;
    };
    const Step steps[] = {
        {"another file's card arrives", [&] { addCard(other, std::nullopt, 900, 900); },
         [&] { return QStringList({grouped, loose}); }, QStringLiteral("照片")},
        {"another card of the file arrives", [&] { third = addCard(a, std::nullopt, 0, 0); },
         [&] { return QStringList({third, grouped, loose}); }, QStringLiteral("照片")},
        {"the group is renamed", [&] { execute("UPDATE groups SET name = ? WHERE id = ?", {QStringLiteral("旅行"), group}); },
         [&] { return QStringList({third, grouped, loose}); }, QStringLiteral("旅行")},
        {"a card of the file goes", [&] { execute("DELETE FROM cards WHERE id = ?", {third}); },
         [&] { return QStringList({grouped, loose}); }, QStringLiteral("旅行")},
        {"a card of the file moves out of its group", [&] {
             // This changes two things at once. The card loses its group, so its place now reads
             // as a loose card, and at 800 it lies below the other card at 400, so the order turns
             // round.
             execute("UPDATE cards SET group_id = NULL, y = 800 WHERE id = ?", {grouped});
         },
         [&] { return QStringList({loose, grouped}); }, QStringLiteral("画布散卡")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        reload();
        settle();
        EXPECT_EQ(view->referenceCardIds(), step.places());
        EXPECT_EQ(groupedPlace(), step.groupedPlace);
    }
}

// The file has two cards and one of them is removed from its row in the detail view. The other
// card must remain, and since one card needs no list of places, the rows go away altogether.
TEST_F(InspectorDraftsTest, RemovingOnePlaceLeavesTheFileOnceAndTheRowsGo)
{
    const QString a = addRef("/w/a.txt");
    const QString first = addCard(a, std::nullopt, 0, 0);
    const QString second = addCard(a, std::nullopt, 300, 0);
    openSpace();
    FileDetailView *view = shownDetail(a);
    ASSERT_EQ(view->referenceCardIds(), QStringList({first, second}));
    click(child(child<QWidget>(view, "inspector.detail.reference." + second), "remove"));
    settleUntil([&] { return coordinator->publisher().snapshot().cards.size() == 1; });
    EXPECT_EQ(coordinator->publisher().snapshot().cards.value(0).id, first);
    // One card left: no places to choose between.
    EXPECT_TRUE(view->referenceCardIds().isEmpty());
}

TEST_F(InspectorDraftsTest, TheAIBadgeSaysWhatEditingDoesWhileThePointerRestsOnIt)
{
    const QString a = addRef("/w/a.txt");
    addCard(a);
    queue->write([&](Database &db) {
        UnderstandingRecord record;
        record.fileRefId = a;
        record.pipelineStage = "done";
        record.aiSummary = "about a";
        // The source is stated as the AI, so the badge is certain to be there. For a summary
        // written by the user there would be nothing to warn about.
        record.summarySource = Source::Ai;
        record.purpose = "notes";
        record.insert(db);
    });
    openSpace();
    FileDetailView *view = shownDetail(a);
    QWidget *badge = child<QWidget>(view, "inspector.detail.summaryBadge");
    QWidget *text = child<QWidget>(view, "inspector.detail.summaryBadgeText");
    ASSERT_TRUE(badge && text);
    EXPECT_TRUE(badge->isVisibleTo(view));
    EXPECT_FALSE(text->isVisibleTo(view));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(badge, &enter);
    EXPECT_TRUE(text->isVisibleTo(view));
    EXPECT_EQ(static_cast<QLabel *>(text)->text(), QStringLiteral("改过就不再自动更新"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(badge, &leave);
    // The text fades out rather than vanishing, then goes.
    EXPECT_TRUE(text->isVisibleTo(view));
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(text->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    // The fade runs in real time and not on the test's clock, so the check is repeated by
    // QTRY_VERIFY while events are handled. The text is taken out of the layout's view only at the
    // end, when the opacity has reached 0.
    QTRY_VERIFY(!text->isVisibleTo(view));
    EXPECT_EQ(fade->opacity(), 0.0);
    // Back on the badge the text fades in to full strength.
    QCoreApplication::sendEvent(badge, &enter);
    EXPECT_TRUE(text->isVisibleTo(view));
    QTRY_COMPARE(fade->opacity(), 1.0);
}

// The shown file does not change at all; the one at the other end of its link does. The view must
// still notice this in the new snapshot and load its related files again, or it would keep showing
// the old name.
TEST_F(InspectorDraftsTest, TheFileAtALinksOtherEndMovingReloadsTheRelatedFiles)
{
    const QString a = addRef("/w/a.txt");
    const QString b = addRef("/w/b.txt");
    addCard(a);
    addCard(b);
    addAssociation(a, b);
    openSpace();
    FileDetailView *view = shownDetail(a);
    settleUntil([view] { return !view->relatedFiles().associations.isEmpty(); });
    EXPECT_EQ(view->relatedFiles().associations.value(0).other.name, "b.txt");
    execute("UPDATE file_refs SET current_path = '/w/renamed.txt' WHERE id = ?", {b});
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settleUntil([view] { return view->relatedFiles().associations.value(0).other.name == "renamed.txt"; });
}

TEST_F(InspectorDraftsTest, ATypeSummaryShowsTheLongestWordingThatFits)
{
    InspectorSummary::TypeDistribution distribution;
    // The wordings go from the longest to the shortest, and the label takes the first that fits
    // its width. They are made up for this test, so it checks the choice and not how the wordings
    // come about.
    distribution.compactVariants = {QStringLiteral("图片 3 · 文档 2 · 视频 1"), QStringLiteral("图片 3 · 另 2 类"),
                                    QStringLiteral("6 个文件")};
    distribution.full = QStringLiteral("图片 3 · 文档 2 · 视频 1");
    TypeDistributionLabel label(QStringLiteral("types"));
    label.show();
    const QFontMetricsF metrics(label.font());
    const auto widthOf = [&](int index) { return int(std::ceil(metrics.horizontalAdvance(distribution.compactVariants[index]))); };
    // The widths are derived from the measured texts: slightly more than a wording needs, or
    // slightly less, which pushes the label to the next one. The last case is narrower than the
    // shortest wording, so no wording fits whole.
    const struct
    {
        const char *name;
        int width;
        std::optional<int> whole;
    } cases[] = {
        {"room for the longest", widthOf(0) + 2, 0},
        {"room for the second", widthOf(0) - 4, 1},
        {"room for the last only", widthOf(1) - 4, 2},
        {"room for none", widthOf(2) - 6, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        label.setDistribution(distribution);
        label.resize(c.width, 20);
        if (c.whole) {
            EXPECT_EQ(label.text(), distribution.compactVariants[*c.whole]);
        } else {
            // The last wording, cut at its tail to the width.
            EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
            // Without its last character, the ellipsis, the shown text must be a beginning of the
            // shortest wording. This tells a cut at the tail from one in the middle.
            EXPECT_TRUE(distribution.compactVariants[2].startsWith(label.text().chopped(1)));
            EXPECT_LE(metrics.horizontalAdvance(label.text()), c.width);
        }
        EXPECT_EQ(label.toolTip(), distribution.full);
    }
    // No wording at all: nothing shown, the tool tip kept.
    label.setDistribution({{}, QStringLiteral("全部")});
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_EQ(label.toolTip(), QStringLiteral("全部"));
}

// Presses the header at both ends and checks that the section, its header, the content, the stored
// preference and the accessible state change together. It ends with a press made through the
// accessibility interface.
TEST_F(InspectorDraftsTest, ASectionsHeaderFoldsFromAnywhereAndKeepsItsTitleAndAccessory)
{
    InspectorSectionExpansionStore store(*preferences);
    auto *content = new QLabel(QStringLiteral("body"));
    InspectorCollapsibleSection section(InspectorDetailSection::Summary, store, content);
    // Sixty wide characters need far more than the 260 of the section, so title and accessory
    // compete for room. The title must keep at least its preferred width.
    auto *accessory = new QLabel(QString(60, QChar(u'长')));
    section.setAccessory(accessory);
    section.resize(260, 200);
    section.show();
    settle();
    IslandDisclosureButton *header = section.header();
    QLabel *title = nullptr;
    for (QLabel *label : header->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("摘要"))
            title = label;
    }
    ASSERT_NE(title, nullptr);
    // A long accessory never squeezes the title.
    EXPECT_GE(title->width(), title->sizeHint().width());
    const struct
    {
        const char *where;
        QPoint point;
    } presses[] = {{"on the chevron", {4, header->height() / 2}},
                   {"in the blank after the title", {header->width() - 3, header->height() / 2}}};
    // Follows the state the section should have: open at first, folded after the press on the
    // chevron, open again after the press in the blank. It is true when the loop ends, so the
    // accessible press at the end must fold the section.
    bool expanded = true;
    for (const auto &press : presses) {
        SCOPED_TRACE(press.where);
        QTest::mouseClick(header, Qt::LeftButton, {}, press.point);
        expanded = !expanded;
        EXPECT_EQ(section.isExpanded(), expanded);
        EXPECT_EQ(header->isExpanded(), expanded);
        EXPECT_EQ(content->isVisibleTo(&section), expanded);
        EXPECT_EQ(preferences->value("inspector.detail.section.summary.expanded").toBool(), expanded);
        // The accessory stays in the header either way; the state is told to assistive technology.
        EXPECT_TRUE(accessory->isVisibleTo(&section));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(header);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), QAccessible::Button);
        EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("摘要"));
        EXPECT_EQ(reader->text(QAccessible::Value), expanded ? QStringLiteral("已展开") : QStringLiteral("已折叠"));
        EXPECT_EQ(reader->text(QAccessible::Help), expanded ? QStringLiteral("按下以折叠") : QStringLiteral("按下以展开"));
        EXPECT_EQ(reader->state().expanded, expanded);
        EXPECT_EQ(reader->state().collapsed, !expanded);
    }
    // Assistive technology's press folds the section as a click does.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(reader->actionInterface(), nullptr);
    reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(section.isExpanded(), !expanded);
    EXPECT_EQ(reader->text(QAccessible::Value), !expanded ? QStringLiteral("已展开") : QStringLiteral("已折叠"));
}

// The box asks three callbacks about the preview island: whether it is available, whether it is
// open, and how to toggle it. Here they read and change local variables, so the test plays the
// island's part and can count the toggles.
TEST(DetailPreviewBoxTest, TheCornerSymbolFadesWithTheHoverOnlyWhileTheIslandIsAvailable)
{
    bool available = true;
    bool visible = false;
    int toggles = 0;
    DetailPreviewBox::Island island;
    island.available = [&] { return available; };
    island.visible = [&] { return visible; };
    island.toggle = [&] {
        ++toggles;
        visible = !visible;
    };
    DetailPreviewBox box(nullptr, island);
    box.resize(272, int(DetailPreviewBox::boxHeight));
    box.show();
    FileRefRecord ref;
    ref.id = QStringLiteral("r");
    ref.currentPath = QStringLiteral("/w/a.png");
    box.setRef(ref);
    EXPECT_EQ(box.cornerSymbolOpacity(), 0.0);

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&box, &enter);
    EXPECT_TRUE(box.showsCornerSymbol());
    // Visible from the first frame, at full strength once the fade ends.
    EXPECT_GT(box.cornerSymbolOpacity(), 0.0);
    QTRY_COMPARE(box.cornerSymbolOpacity(), 1.0);
    EXPECT_EQ(box.toolTip(), QStringLiteral("放大预览，查看内容"));

    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_EQ(toggles, 1);
    // The click has set visible to true through the toggle callback, and the tool tip now offers
    // to close the preview. It is the island's answer, not a count of clicks in the box, that
    // decides the wording.
    EXPECT_EQ(box.toolTip(), QStringLiteral("关闭预览"));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&box, &leave);
    EXPECT_FALSE(box.showsCornerSymbol());
    EXPECT_GT(box.cornerSymbolOpacity(), 0.0); // fading out, not gone at once
    QTRY_COMPARE(box.cornerSymbolOpacity(), 0.0);

    // Without an island to open, hovering shows nothing.
    available = false;
    QCoreApplication::sendEvent(&box, &enter);
    EXPECT_FALSE(box.showsCornerSymbol());
    EXPECT_EQ(box.cornerSymbolOpacity(), 0.0);
    EXPECT_TRUE(box.toolTip().isEmpty());
}

TEST(InfoLabelWidthKeyTest, TheWidestReportWinsInAnyOrder)
{
    const struct
    {
        std::vector<qreal> reports;
        qreal combined;
    } cases[] = {{{}, 0}, {{40, 52, 36}, 52}, {{36, 52, 40}, 52}, {{52, 40, 36}, 52}, {{12}, 12}};
    for (const auto &c : cases) {
        // Starts from the default of 0 and folds the reports in one by one, keeping the larger:
        // 40, 52 and 36 give 52 in any order, and no report at all leaves 0. The labels may
        // therefore report in whatever order they are laid out.
        qreal value = InfoLabelWidthKey::defaultValue;
        for (qreal next : c.reports)
            value = InfoLabelWidthKey::reduce(value, next);
        EXPECT_EQ(value, c.combined);
    }
}

// A stale record is still in the database, but reading it must hold back what the AI wrote. The
// note and the tags always come through, a summary does if it is the user's, and the purpose and
// the entities do not.
TEST_F(InspectorDraftsTest, AStaleAnalysisShowsOnlyWhatTheUserWrote)
{
    const QString a = addRef("/w/a.txt");
    addCard(a);
    openSpace();
    const struct
    {
        const char *name;
        bool stale;
        std::optional<Source> source;
        std::optional<QString> summary;
        std::optional<QString> purpose;
    } cases[] = {
        {"fresh AI analysis", false, std::nullopt, "sum", "purpose"},
        {"stale AI analysis", true, Source::Ai, std::nullopt, std::nullopt},
        {"stale with the user's summary", true, Source::User, "sum", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        queue->write([&](Database &db) {
            // Takes away the record of the case before, so that each case reads its own and
            // nothing else.
            UnderstandingRecord::deleteOne(db, a);
            UnderstandingRecord record;
            record.fileRefId = a;
            record.pipelineStage = "done";
            record.aiSummary = "sum";
            record.summarySource = c.source;
            record.purpose = "purpose";
            record.entities = R"(["e1","e2"])";
            record.note = "note";
            record.tags = R"(["t"])";
            record.contentStale = c.stale;
            record.insert(db);
        });
        // Runs the event loop until the asynchronous read has finished, so the result can be
        // checked in the next line without a separate wait.
        const FileUnderstandingRead read = QCoro::waitFor(coordinator->fileNotes().read(a));
        ASSERT_TRUE(read.metadata.has_value());
        EXPECT_EQ(read.metadata->summary, c.summary);
        EXPECT_EQ(read.metadata->purpose, c.purpose);
        EXPECT_EQ(read.metadata->note, std::optional<QString>("note"));
        EXPECT_EQ(read.metadata->tags, QStringList({"t"}));
        EXPECT_EQ(read.metadata->entities, c.stale ? QStringList() : QStringList({"e1", "e2"}));
    }
    // A file without any record gives no metadata at all, which differs from a record whose fields
    // are empty.
    EXPECT_FALSE(QCoro::waitFor(coordinator->fileNotes().read("unknown")).metadata.has_value());
}

// Understanding on the user's word ------------------------------------------------------------------------------

/// The panel of a space with one real text file, its card selected, understanding it with the model of a loopback
/// chat server while a model is configured.
class InspectorUnderstandingTest : public InspectorViewsTest
{
protected:
    void SetUp() override
    {
        InspectorViewsTest::SetUp();
        ASSERT_TRUE(server.start());
        baseUrl = server.url();
        // What a provider has learnt about a server is kept beyond the single provider object. It
        // is cleared so that an earlier test's findings can't change which requests this test's
        // server receives.
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
    }
    void TearDown() override
    {
        // The panel goes before the base class takes down the coordinator, and also before the
        // status object and the server, which it uses through pointers and callbacks but does not
        // own.
        panel.reset();
        InspectorViewsTest::TearDown();
    }

    // Sets up the whole scene: a file on disk with its card, the opened space, the services, and a
    // panel with the card selected. It returns when the drafts are loaded. Replies for the server
    // can be queued before or after it, but must be there before the run is started.
    FileDetailView *showFile()
    {
        fileCard(work, "report.txt", std::nullopt, &ref, &card);
        openSpace();
        InspectorServices services;
        services.clock = clock;
        services.readDates = [](const FileRefRecord &) {
            return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>());
        };
        services.understanding.aiStatus = &status;
        services.understanding.selectModels = [this] {
            // On a worker: the provider is made there, as the application's selection makes it.
            if (!configured)
                return UnderstandingModels{};
            return UnderstandingModels{std::make_shared<OpenAICompatibleProvider>(
                                           baseUrl, QStringLiteral("sk-test"), QStringLiteral("text-model"),
                                           ModelReasoningProfile::Balanced),
                                       {}};
        };
        panel = std::make_unique<InspectorPanel>(coordinator, services);
        panel->resize(292, 900);
        panel->show();
        coordinator->selection().selectCards({card});
        // The panel makes its detail view in answer to the selection, so both the view and its
        // loaded drafts have to be awaited before the pointer is handed out.
        settleUntil([this] { return panel->detailView() && !panel->detailView()->drafts()->isLoading(); });
        return panel->detailView();
    }

    // Turns the information rows into texts of the form label=value, so that a test can compare
    // the whole list at once, its order included, and print it readably on failure.
    static QStringList rows(const FileDetailView *view)
    {
        QStringList texts;
        for (const auto &[label, value] : view->infoRows())
            texts.append(label + u'=' + value);
        return texts;
    }
    /// Clicks and waits until the run of the file has ended. A run that asks the model shows as running at once; one
    /// refused at its start may have ended before the click returns.
    void runFrom(QAbstractButton *button, FileDetailView *view, bool asksTheModel = true)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        if (asksTheModel)
            EXPECT_TRUE(rows(view).contains("AI 解读=解读中…")) << rows(view).join(", ").toStdString();
        // Two things must be over: the row must no longer say that the run goes on, and the
        // activity centre must have let go of the file. Waiting for the row alone could return
        // while the run is still being wound up.
        settleUntil([&] {
            return !rows(view).contains("AI 解读=解读中…") && !UnderstandingActivityCenter::shared().isActive(ref);
        });
    }

    test::FakeChatServer server;
    QString baseUrl;
    TempDir work;
    // Read on a worker thread by the model selection and changed by the test on its own, hence
    // atomic. The flag below serves the status object instead: that one decides whether the offer
    // is enabled, this one whether a model is found once the run starts.
    std::atomic<bool> configured = true;
    bool available = true;
    AIStatusCenter status{[this] { return available; }};
    QString ref;
    QString card;
    std::unique_ptr<InspectorPanel> panel;
};

// The complete path of a successful run: the offer, the running state, the request to the loopback
// server, and the answer spread over the rows and the summary editor. The reply is queued first,
// so the server can answer the moment it is asked.
TEST_F(InspectorUnderstandingTest, StartingShowsTheRunThenWhatTheModelUnderstood)
{
    server.enqueue(test::FakeChatServer::Reply::content(
        R"({"summary":"一份季度报告","purpose":"报告","topic":"销售","entities":["Ann"]})"));
    FileDetailView *view = showFile();
    EXPECT_EQ(rows(view), QStringList({"AI 解读=尚未解读"}));
    EXPECT_EQ(view->summaryEditor()->toPlainText(), "");
    QAbstractButton *start = view->understandingStartButton();
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisibleTo(view));
    EXPECT_EQ(start->text(), "开始解读");
    EXPECT_EQ(start->toolTip(), "让 AI 读这个文件，写下摘要、用途和主题");

    runFrom(start, view);
    settleUntil([view] { return !view->summaryEditor()->toPlainText().isEmpty(); });
    // The row that told the state is gone and the understood fields take its place. The summary is
    // not among them, as it has its own editor, which is filled slightly later and is therefore
    // awaited above.
    EXPECT_EQ(rows(view), QStringList({"用途=报告", "主题=销售", "关键信息=Ann"}));
    EXPECT_EQ(view->summaryEditor()->toPlainText(), "一份季度报告");
    EXPECT_EQ(view->understandingStartButton(), nullptr);
    EXPECT_TRUE(view->understandingErrorText().isEmpty());
    // Exactly one request was made, so neither the run nor the provider asked twice for one
    // answer.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/v1/chat/completions");
}

// A failed analysis shows its error with the offer to retry; a retry that succeeds replaces it with the result.
TEST_F(InspectorUnderstandingTest, AFailureShowsTheErrorRowAndARetryMendsIt)
{
    // The server answers with status 500, which is recorded as a failure of this file. The view
    // shows it in an error row of its own, with the code in the text, and the usual state row
    // stays away.
    server.enqueue(test::FakeChatServer::Reply::withStatus(500, R"({"error":{"message":"overloaded"}})"));
    FileDetailView *view = showFile();
    runFrom(view->understandingStartButton(), view);
    settleUntil([view] { return !view->understandingErrorText().isEmpty(); });
    EXPECT_TRUE(view->understandingErrorText().startsWith("理解失败：")) << view->understandingErrorText().toStdString();
    EXPECT_TRUE(view->understandingErrorText().contains("HTTP 500"));
    EXPECT_TRUE(rows(view).isEmpty()) << "the error row carries the failure";
    QAbstractButton *retry = view->understandingRetryButton();
    EXPECT_TRUE(retry->isVisibleTo(view));
    EXPECT_EQ(retry->text(), "重试");

    // The second reply leaves the topic and the entities empty. Empty fields give no rows, so the
    // purpose is the only one left. With the first attempt this makes two requests in all, one for
    // each click.
    server.enqueue(test::FakeChatServer::Reply::content(R"({"summary":"s","purpose":"报告","topic":"","entities":[]})"));
    runFrom(retry, view);
    settleUntil([view] { return view->understandingErrorText().isEmpty(); });
    EXPECT_EQ(rows(view), QStringList({"用途=报告"}));
    EXPECT_EQ(server.requests().size(), 2);
}

// A model service that refuses the whole batch (too many requests) leaves the file not understood, with the reason.
TEST_F(InspectorUnderstandingTest, AStoppedBatchGivesTheReasonUnderTheRow)
{
    // Status 429 concerns the service and not the file, so no failure is put on the file: its row
    // goes back to not understood, the reason stands under it, and the same start button can be
    // used again.
    server.enqueue(test::FakeChatServer::Reply::withStatus(429));
    FileDetailView *view = showFile();
    runFrom(view->understandingStartButton(), view);
    EXPECT_EQ(rows(view), QStringList({"AI 解读=尚未解读"}));
    // The expected reason is made by the provider's own description of the error, so the test
    // checks that this reason is passed on and does not fix its wording.
    const QString reason = ReportingProvider::describe(ModelProviderError::of(ModelProviderError::Case::RateLimited));
    EXPECT_EQ(view->understandingReason(), "原因：" + reason);
    EXPECT_TRUE(view->understandingStartButton()->isEnabled()) << "it can be started again";
}

// Without a text model the offer is greyed and says why; one configured later makes it available. A model gone by
// the time the run starts is said plainly.
TEST_F(InspectorUnderstandingTest, WithoutAModelTheOfferSaysWhy)
{
    // The status object must learn of the change before the panel is built, so that the button is
    // greyed from the start. The retry button stays hidden, as nothing has been tried yet.
    available = false;
    status.refreshAvailability();
    FileDetailView *view = showFile();
    QAbstractButton *start = view->understandingStartButton();
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->toolTip(), "还没有可用的文本模型：到「设置 › AI」里配一个");
    EXPECT_FALSE(view->understandingRetryButton()->isVisibleTo(view));

    available = true;
    status.refreshAvailability();
    EXPECT_TRUE(view->understandingStartButton()->isEnabled());

    // The status still says that a model is available, so the button is enabled, but the selection
    // made on the worker will find none. The run ends at its start, hence the false in the next
    // call, and no request reaches the server.
    configured = false;
    runFrom(view->understandingStartButton(), view, false);
    const QString notConfigured =
        ReportingProvider::describe(ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    EXPECT_EQ(view->understandingReason(), "原因：" + notConfigured);
    EXPECT_TRUE(server.requests().isEmpty());

    // In an archived space nothing is understood, and the offer says so.
    coordinator->editGate().markArchived();
    settle();
    EXPECT_FALSE(view->understandingStartButton()->isEnabled());
    EXPECT_EQ(view->understandingStartButton()->toolTip(), "已归档空间是只读的，不能补解读");
}

} // namespace
} // namespace zelvo::test
