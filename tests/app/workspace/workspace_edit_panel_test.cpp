// The space settings panel against the real application model on a database in a temporary folder, with real
// folders and scripted folder choosers: the texts and their banner, the colour ring, monitored folders and their
// file types, the default folder, the ignored rules, and stores that fail (a folder gone, the space gone, a database
// that refuses writes).

#include "app/window/space_editor_draft.h"
#include "app/window/space_editor_host.h"
#include "app/window/workspace_presentation_localization.h"
#include "app/workspace/color_palette_row.h"
#include "app/workspace/source_file_types_picker.h"
#include "app/workspace/workspace_edit_panel.h"
#include "app/workspace/workspace_ignored_path_list.h"
#include "app/workspace/workspace_section_disclosure.h"
#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/store/session_store.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/support/pool_drain.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using PanelTestKey = WorkspacePresentationLocalization::Key;

// Drives the settings panel as a user would, with clicks and key presses, and then compares three
// places: the database, the model and the panel. A test makes a model and a space, calls present()
// to open the panel in a host, acts through click() or run(), and reads results after settleAll(),
// which lets worker jobs, their answers and the rebuilt rows finish. Folder choosers are scripted:
// m_answers supplies the replies and m_asked keeps the requests. Expectations made before settling
// could see the old state.
class WorkspaceEditPanelTest : public test::SpaceModelFixture
{
protected:
    // The host goes first so that its widgets are gone before the remaining work is drained. This
    // body runs before the base fixture is destroyed, so its members still exist for work that
    // finishes here.
    ~WorkspaceEditPanelTest() override
    {
        m_host.reset();
        test::drainPoolsServingEvents();
        test::settle();
    }

    /// Presents the space's settings through the model and builds the panel the way the window does.
    WorkspaceEditPanel *present(const QString &id, WorkspaceEditorModel *override = nullptr)
    {
        // The settings open on the space list the model reads on a worker.
        EXPECT_TRUE(waitForSpaceList());
        // Marks the space as the one being edited; tests read this back through editingWorkspaceID
        // to see whether the panel was closed.
        m_model->presentWorkspaceEditor(id);
        // Drafts are fetched from the model, not made by the host, so typed text outlives a host
        // that is reset.
        WorkspaceEditorModel bound =
            bindWorkspaceEditorModel(m_model, [this](const QString &space) { return m_model->workspaceEditorDraft(space); });
        // Replaces the whole set of callbacks, which lets a test script a single one, such as an
        // unreadable ignore list.
        if (override)
            bound = *override;
        std::optional<WorkspaceSummary> summary = bound.summary(id);
        EXPECT_TRUE(summary.has_value());
        // The host calls this factory to get its panel. The panel is made with a parent, so Qt's
        // object tree deletes it and the raw pointer needs no owner here.
        m_host = std::make_unique<WorkspaceEditorHost>(
            bound, *summary, [this](const WorkspaceEditPanelInputs &inputs, QWidget *parent) -> QWidget * {
                return new WorkspaceEditPanel(inputs, chooser(), parent);
            });
        m_host->resize(292, 800);
        // The window hands the panel the new summary whenever the list was read again.
        QObject::connect(m_model.get(), &AppModel::fieldChanged, m_host.get(), [this](AppModel::Field field) {
            // Other field changes do not need a refresh. The null check covers a host that was
            // reset, and using the host as context object ends the connection when it is
            // destroyed.
            if (field == AppModel::Field::summariesRevision && m_host)
                m_host->refresh();
        });
        // Loading has to finish before the panel is handed out, since tests look for its rows
        // straight away.
        settleAll();
        m_host->show();
        return panel();
    }
    // Null without a host, or when the host's widget is not this panel. Asking again after an
    // action picks up the panel the host holds then.
    WorkspaceEditPanel *panel() const { return m_host ? qobject_cast<WorkspaceEditPanel *>(m_host->panel()) : nullptr; }

    // Answers within the call, without a dialog. Replies are taken from the front of m_answers,
    // and an empty list answers like a cancelled chooser.
    WorkspaceFolderChooser chooser()
    {
        return [this](QWidget *, const WorkspaceFolderRequest &request,
                      std::function<void(const std::optional<QString> &)> answer) {
            m_asked.append(request);
            answer(m_answers.isEmpty() ? std::nullopt : std::optional<QString>(m_answers.takeFirst()));
        };
    }

    /// Lets stores, reads and rebuilds finish.
    void settleAll()
    {
        // A finished worker job answers through the event loop, and that answer can start another
        // read or a rebuild. Draining once would stop after the first link of that chain, so the
        // steps repeat.
        for (int round = 0; round < 3; ++round) {
            test::drainPoolsServingEvents();
            test::settle();
            if (m_host)
                ASSERT_TRUE(QTest::qWaitFor([this] { return !m_host->isLoading(); }, 5000));
            test::settle();
        }
        // Sections are otherwise built over several turns of the event loop. Finishing them here
        // means a null from find() says a widget is absent, not merely late; the settling after it
        // also deletes replaced widgets.
        if (panel())
            panel()->refreshSectionsNow();
        test::settle();
    }
    template<typename Task>
    void run(Task task)
    {
        // The task is moved because a coroutine task has a single owner and cannot be copied.
        // Settling afterwards covers the refresh that follows a store.
        QCoro::waitFor(std::move(task));
        settleAll();
    }
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // Gives null when nothing has that name, which the tests also use to check that a part is
        // not shown.
        return test::findByIdentifier<T>(m_host.get(), name);
    }
    /// The space is removed behind the panel's back.
    void gone(const QString &id)
    {
        // A second store on the same database goes around the model, so the panel still shows the
        // space when it next tries to write.
        SessionStore store(m_db);
        store.archive(id, now());
        store.deleteSession(id);
    }
    // Reads the database itself, so expectations on it prove what was written and not what the
    // model or the panel believes.
    SessionRecord stored(const QString &id) const { return SessionStore(m_db).session(id); }
    void click(QWidget *widget)
    {
        // Ends click() with a failure when find() returned null, before the pointer is used.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settleAll();
    }
    // value(0) gives an empty string for a space without sources instead of reading past the end.
    QString firstSource(const QString &id) const { return stored(id).sourcePaths.value(0); }

    std::unique_ptr<WorkspaceEditorHost> m_host;
    // Used up from the front, one per chooser that opens.
    QStringList m_answers;
    QList<WorkspaceFolderRequest> m_asked;
};

TEST_F(WorkspaceEditPanelTest, NameIsStoredTrimmedAndTheDescriptionAsTyped)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    WorkspaceEditPanel *p = present(a);
    ASSERT_NE(p, nullptr);

    // The field must have the focus and its text selected, so that typing replaces "A" instead of
    // adding to it.
    p->nameField()->setFocus();
    p->nameField()->selectAll();
    QTest::keyClicks(p->nameField(), QStringLiteral("  Summer trip "));
    QTest::keyClick(p->nameField(), Qt::Key_Return);
    settleAll();
    EXPECT_EQ(stored(a).name, QStringLiteral("Summer trip"));
    // Only the stored name is trimmed; the field keeps its spaces. Writing the trimmed text back
    // would change what the user sees while editing.
    EXPECT_EQ(p->nameField()->text(), QStringLiteral("  Summer trip "));
    // isVisibleTo asks whether the banner would show with the panel, so the answer does not depend
    // on the window itself being on screen.
    EXPECT_FALSE(p->banner()->isVisibleTo(p));

    // Leaving the description for the name field commits the description, spaces and all.
    p->descriptionField()->setFocus();
    QTest::keyClicks(p->descriptionField(), QStringLiteral("   "));
    // Losing the focus is what commits the description; no key is pressed for it.
    p->nameField()->setFocus();
    settleAll();
    EXPECT_EQ(stored(a).spaceDescription, std::optional<QString>(QStringLiteral("   ")));

    // Escape closes like "完成" once everything is stored.
    QTest::keyClick(p, Qt::Key_Escape);
    settleAll();
    // No value means that no space is being edited, so the panel counts as closed.
    EXPECT_EQ(m_model->editingWorkspaceID(), std::nullopt);
}

// A blank name cannot be stored, so the close fails: the space stays in editing and the stored
// name remains "A".
TEST_F(WorkspaceEditPanelTest, ABlankNameKeepsThePanelOpenWithTheBannerUntilDiscarded)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    WorkspaceEditPanel *p = present(a);
    p->nameField()->selectAll();
    QTest::keyClick(p->nameField(), Qt::Key_Delete);
    click(find(QStringLiteral("workspaceEditPanel.done")));
    EXPECT_EQ(m_model->editingWorkspaceID(), std::optional<QString>(a));
    EXPECT_TRUE(panel()->banner()->isVisibleTo(panel()));
    EXPECT_EQ(stored(a).name, QStringLiteral("A"));

    // The draft is the model's: a new presentation shows the unsaved text and the banner again.
    m_host.reset();
    // Lets the old host's deletion and pending work finish before a second host is built for the
    // same space.
    settleAll();
    p = present(a);
    EXPECT_EQ(p->nameField()->text(), QString());
    EXPECT_TRUE(p->banner()->isVisibleTo(p));

    click(find(QStringLiteral("workspaceEditPanel.discard")));
    EXPECT_EQ(m_model->editingWorkspaceID(), std::nullopt);
    // Discarding resets the model's draft as well, so a later presentation would start from the
    // stored name.
    EXPECT_EQ(m_model->workspaceEditorDraft(a)->name(), QStringLiteral("A"));
    EXPECT_EQ(stored(a).name, QStringLiteral("A"));
}

TEST_F(WorkspaceEditPanelTest, TheColourRingMovesOnlyAfterAStoredPick)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    WorkspaceEditPanel *p = present(a);
    // A new space shows its ring on the first swatch, which is the starting point for the moves
    // below.
    EXPECT_TRUE(p->palette()->swatch(0)->property("selected").toBool());
    click(p->palette()->swatch(1));
    EXPECT_EQ(stored(a).color, std::optional<QString>(QStringLiteral("#E5736A")));
    EXPECT_TRUE(panel()->palette()->swatch(1)->property("selected").toBool());
    EXPECT_FALSE(panel()->palette()->swatch(0)->property("selected").toBool());

    // The space goes away while its panel is open: the pick fails, the ring stays, the banner shows.
    gone(a);
    // The write now meets a space that no longer exists. The ring follows stored picks, so it
    // stays on swatch 1 and does not jump to the clicked swatch 2.
    click(panel()->palette()->swatch(2));
    EXPECT_TRUE(panel()->palette()->swatch(1)->property("selected").toBool());
    EXPECT_TRUE(panel()->banner()->isVisibleTo(panel()));
}

// The match is by exact text: "#e5736a" differs from the palette's "#E5736A" only in case and
// still rings nothing, and "#123456" is not in the palette.
TEST_F(WorkspaceEditPanelTest, AStoredColourOutsideThePaletteRingsNoSwatch)
{
    for (const char *value : {"#e5736a", "#123456"}) {
        SCOPED_TRACE(value);
        // The row can be tested alone; its callback is empty because nothing is picked here.
        ColorPaletteRow row(QString::fromLatin1(value), [](const std::optional<QString> &) {});
        for (int i = 0; i < ColorPaletteRow::palette().size(); ++i)
            EXPECT_FALSE(row.swatch(i)->property("selected").toBool());
    }
}

// A space starts without a stored default folder. Adding a second source makes the store write the
// first one as default, so that the default no longer depends on which sources remain.
TEST_F(WorkspaceEditPanelTest, FoldersAreAddedAndRemovedWithTheDefaultFolderFixedByTheStore)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const QString first = firstSource(a);
    const QString extra = m_dir.makeDir(QStringLiteral("Extra"));
    WorkspaceEditPanel *p = present(a);
    EXPECT_EQ(p->expandedSources(), QSet<QString>{first});
    EXPECT_EQ(p->baseDir(), std::nullopt);

    // One reply for the one chooser that the click opens.
    m_answers = {extra};
    click(find(QStringLiteral("workspaceEditPanel.addSource")));
    // The requests are read with front() below, which needs an entry, so a missing one has to end
    // the test here.
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_EQ(m_asked.front().acceptLabel, QStringLiteral("加入监控"));
    EXPECT_EQ(m_asked.front().startDirectory, std::nullopt);
    EXPECT_EQ(stored(a).sourcePaths, (QStringList{first, extra}));
    // From sources {first} with no default, adding Extra gives {first, Extra} with first as
    // default. Removing first later leaves {Extra}, and the default is still first.
    EXPECT_EQ(stored(a).baseDir, std::optional<QString>(first));
    EXPECT_EQ(panel()->sourcePaths(), (QStringList{first, extra}));
    // A folder that was just added opens expanded, beside the one that already was.
    EXPECT_EQ(panel()->expandedSources(), (QSet<QString>{first, extra}));
    EXPECT_EQ(panel()->baseDir(), std::optional<QString>(first));

    // Stopping the first folder keeps it as the default folder.
    run(panel()->removeSourcePath(first));
    EXPECT_EQ(stored(a).sourcePaths, QStringList{extra});
    EXPECT_EQ(stored(a).baseDir, std::optional<QString>(first));
    EXPECT_EQ(panel()->sourcePaths(), QStringList{extra});
    EXPECT_EQ(panel()->baseDir(), std::optional<QString>(first));
}

// A space watching many folders opens on a screenful of rows; the others, then the sections below them, follow on
// later turns, and a rebuild meanwhile starts over without leaving a row twice.
TEST_F(WorkspaceEditPanelTest, ManyFoldersOpenOnAScreenfulOfRowsAndTheRestFollowOnLaterTurns)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    // The folders are written before the panel opens, so it meets the long list on its first
    // build.
    SessionStore store(m_db);
    // More than three screenfuls, so several turns are needed after the first one. The loop starts
    // at 1 because the new space already has one source.
    const int folderCount = 3 * WorkspaceEditPanel::sourceRowsAtOnce + 2;
    for (int i = 1; i < folderCount; ++i)
        store.addSourcePath(a, m_dir.makeDir(QStringLiteral("Watched %1").arg(i)));
    const QStringList folders = stored(a).sourcePaths;
    ASSERT_EQ(folders.size(), folderCount);
    // Collects the shown rows in order. Qt sets WA_WState_Hidden on a widget that has not been
    // shown yet or was hidden, so rows still waiting to appear and replaced rows that are hidden
    // do not count.
    const auto rowPaths = [this] {
        QStringList paths;
        for (QWidget *row : m_host->findChildren<QWidget *>(QStringLiteral("workspaceEditPanel.source"))) {
            if (!row->property("path").toString().isEmpty() && !row->testAttribute(Qt::WA_WState_Hidden))
                paths.append(row->property("path").toString());
        }
        return paths;
    };
    WorkspaceEditPanel *p = present(a);
    ASSERT_NE(p, nullptr);
    // present() finishes the sections at once, so the slow build has to be provoked by the rebuild
    // below.
    EXPECT_FALSE(p->sectionsIncomplete());
    EXPECT_EQ(rowPaths(), folders);
    EXPECT_NE(find(QStringLiteral("workspaceEditPanel.base.header")), nullptr);

    // A rebuild builds the first rows in its own turn and no more.
    QCoreApplication::processEvents(); // anything pending before it
    // Expanding the section starts a rebuild, whose turns the loop then watches one by one.
    p->setMonitoredExpanded(true);
    bool sawAScreenful = false;
    // The check comes before events are served, or the next rows could be built before the first
    // screenful was seen. Deferred deletions are sent by hand because processEvents outside a
    // running loop may leave them waiting. Twenty turns bound the search.
    for (int turn = 0; turn < 20 && !sawAScreenful; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sawAScreenful = p->sectionsIncomplete() && rowPaths() == folders.mid(0, WorkspaceEditPanel::sourceRowsAtOnce);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(sawAScreenful) << "the first screenful shows before the rest is built";
    // Another rebuild while rows are still to come starts over.
    ASSERT_TRUE(p->sectionsIncomplete());
    // The last folder's state changes before the interrupted build is done, so the restart has to
    // carry it over.
    p->toggleSourceExpanded(folders.last());
    QCoreApplication::processEvents();
    QTest::qWaitFor([p] { return !p->sectionsIncomplete(); }, 5000);
    QCoreApplication::processEvents(); // the rows of the last turn show
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList shown = rowPaths();
    // The size is compared first because it tells a doubled or missing row apart from a wrong
    // order.
    EXPECT_EQ(shown.size(), folders.size());
    EXPECT_TRUE(shown == folders) << "every row once, in order";
    EXPECT_NE(find(QStringLiteral("workspaceEditPanel.base.header")), nullptr) << "the sections below follow";
    // The expansion made in the middle of a build must survive it.
    EXPECT_TRUE(p->expandedSources().contains(folders.last()));
}

TEST_F(WorkspaceEditPanelTest, AFolderAddedAgainThroughALinkGetsNoSecondRow)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const QString first = firstSource(a);
    const QString link = m_dir.filePath(QStringLiteral("link-to-A"));
    // The link is a second path to the folder that is already watched, so comparing the path texts
    // alone would let it in.
    ASSERT_TRUE(QFile::link(first, link));
    WorkspaceEditPanel *p = present(a);
    run(p->addChosenSourcePath(link));
    EXPECT_EQ(stored(a).sourcePaths, QStringList{first});
    EXPECT_EQ(panel()->sourcePaths(), QStringList{first});
    // The row count is checked on the widgets as well, since a list without a duplicate does not
    // prove that no second row was built.
    EXPECT_EQ(m_host->findChildren<QWidget *>(QStringLiteral("workspaceEditPanel.source")).size(), 1);
}

TEST_F(WorkspaceEditPanelTest, AFolderGoneBeforeItIsAddedShowsTheBannerAndWritesNothing)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const QString gone = m_dir.makeDir(QStringLiteral("Gone"));
    // The folder exists when its path is made and is gone when it is added, as can happen between
    // choosing and storing.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    WorkspaceEditPanel *p = present(a);
    // Taken before the attempt, so sources and default folder can both be compared with their
    // earlier values.
    const SessionRecord before = stored(a);
    run(p->addChosenSourcePath(gone));
    EXPECT_TRUE(panel()->banner()->isVisibleTo(panel()));
    EXPECT_EQ(stored(a).sourcePaths, before.sourcePaths);
    EXPECT_EQ(stored(a).baseDir, before.baseDir);
    EXPECT_EQ(panel()->sourcePaths(), before.sourcePaths);

    // A cancelled chooser changes nothing and sends nothing.
    click(find(QStringLiteral("workspaceEditPanel.addSource")));
    EXPECT_EQ(stored(a).sourcePaths, before.sourcePaths);
}

// "Only these" starts with documents alone. The last kind is locked so that a folder cannot end up
// watching no kind at all.
TEST_F(WorkspaceEditPanelTest, FileTypesAllOrOnlyTheseWithTheLastKindLocked)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const QString first = firstSource(a);
    present(a);
    click(find(QStringLiteral("sourceFileTypes.specific")));
    // The choice is kept per source path and is read here from the model's summaries, so this also
    // covers their refresh.
    EXPECT_EQ(m_model->workspaceSummaries().front().sourceFileTypes.value(first), QSet<FileType>{FileType::Doc});
    auto *doc = find<QCheckBox>(QStringLiteral("sourceFileTypes.doc"));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->isChecked());
    EXPECT_FALSE(doc->isEnabled());

    // Clicks the box through its own slot, which does not need it to be scrolled into view.
    find<QCheckBox>(QStringLiteral("sourceFileTypes.image"))->click();
    settleAll();
    EXPECT_EQ(panel()->sourceFileTypes().value(first), (QSet<FileType>{FileType::Doc, FileType::Image}));
    // With two kinds chosen either may go, so the lock on documents is lifted.
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("sourceFileTypes.doc"))->isEnabled());

    // Collapsed, the row names the kinds in declaration order.
    panel()->toggleSourceExpanded(first);
    settleAll();
    EXPECT_EQ(find<QLabel>(QStringLiteral("workspaceEditPanel.source.summary"))->text(),
              SourceFileTypesPicker::summary(QSet<FileType>{FileType::Doc, FileType::Image}));
    panel()->toggleSourceExpanded(first);
    settleAll();

    click(find(QStringLiteral("sourceFileTypes.all")));
    // "All" is stored as no entry for the folder, not as a set of seven kinds. Code that reads the
    // map must take a missing entry as no restriction.
    EXPECT_FALSE(panel()->sourceFileTypes().contains(first));
    EXPECT_TRUE(SessionStore(m_db).session(a).sourceFileTypes.isEmpty());
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("sourceFileTypes.doc")), nullptr);

    // A failed store keeps the old choice and shows its line, also collapsed; the next success removes it.
    gone(a);
    click(find(QStringLiteral("sourceFileTypes.specific")));
    // The refused choice is not kept in the panel, so it still stands for all kinds, as stored
    // before.
    EXPECT_FALSE(panel()->sourceFileTypes().contains(first));
    panel()->setMonitoredExpanded(false);
    settleAll();
    EXPECT_NE(find(QStringLiteral("workspaceEditPanel.fileTypesFailed")), nullptr);
}

TEST(SourceFileTypesPickerTest, OrdersSummariesAndToggles)
{
    const QList<FileType> order = SourceFileTypesPicker::checkboxOrder();
    // The boxes start with documents, while a summary names images first ("图片和文档"). These are two
    // separate orders, and sorting one by the other would break a check here.
    EXPECT_EQ(order.front(), FileType::Doc);
    EXPECT_EQ(order.at(1), FileType::Image);
    EXPECT_EQ(order.size(), 7);

    auto chinese = test::ScopedKitTexts::chinese();
    EXPECT_EQ(SourceFileTypesPicker::summary(std::nullopt), QStringLiteral("全部"));
    EXPECT_EQ(SourceFileTypesPicker::summary(QSet<FileType>{FileType::Doc, FileType::Image}),
              QStringLiteral("图片和文档"));

    struct Case
    {
        const char *name;
        QSet<FileType> types;
        FileType type;
        bool on;
        // No value means there is nothing to store: the only kind was unchecked and the change is
        // refused. It is not an empty set, which would mean no kinds.
        std::optional<QSet<FileType>> reported;
    };
    const Case cases[] = {
        {"uncheck one of two", {FileType::Doc, FileType::Image}, FileType::Doc, false, QSet<FileType>{FileType::Image}},
        {"the only kind cannot go", {FileType::Doc}, FileType::Doc, false, std::nullopt},
        {"check another", {FileType::Doc}, FileType::Video, true, QSet<FileType>{FileType::Doc, FileType::Video}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourceFileTypesPicker::toggled(c.types, c.type, c.on), c.reported);
    }
    // Switching to "only these" gives documents alone, the same start the panel test sees;
    // switching back gives the seven kinds.
    EXPECT_EQ(SourceFileTypesPicker::segmentSelection(true), QSet<FileType>{FileType::Doc});
    EXPECT_EQ(SourceFileTypesPicker::segmentSelection(false).size(), 7);
}

TEST_F(WorkspaceEditPanelTest, TheDefaultFolderIsChosenAndRestored)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const QString first = firstSource(a);
    const QString chosen = m_dir.makeDir(QStringLiteral("Sorted"));
    WorkspaceEditPanel *p = present(a);
    // The folder row and its buttons are looked up below, so their section is opened first.
    p->setBaseExpanded(true);
    settleAll();
    // Nothing is stored as default yet, so the first source is shown in its place, and there is no
    // button to restore what already applies.
    EXPECT_EQ(find(QStringLiteral("workspaceEditPanel.base.folder"))->property("path").toString(), first);
    EXPECT_EQ(find(QStringLiteral("workspaceEditPanel.base.restore")), nullptr);

    m_answers = {chosen};
    click(find(QStringLiteral("workspaceEditPanel.base.change")));
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_EQ(m_asked.front().acceptLabel, QStringLiteral("设为默认文件夹"));
    // This chooser starts in the current default folder, unlike the one for adding a source, which
    // names no start.
    EXPECT_EQ(m_asked.front().startDirectory, std::optional<QString>(first));
    EXPECT_TRUE(m_asked.front().canCreateDirectories);
    EXPECT_EQ(stored(a).baseDir, std::optional<QString>(chosen));
    // The button appears only once a different folder is stored.
    auto *restore = find(QStringLiteral("workspaceEditPanel.base.restore"));
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->toolTip(), QStringLiteral("回到建空间时的目录：") + first);

    click(restore);
    // Restoring clears the stored value instead of writing the first source's path; the row then
    // falls back to that source by itself.
    EXPECT_EQ(stored(a).baseDir, std::nullopt);
    EXPECT_EQ(find(QStringLiteral("workspaceEditPanel.base.restore")), nullptr);
    EXPECT_EQ(find(QStringLiteral("workspaceEditPanel.base.folder"))->property("path").toString(), first);
}

TEST_F(WorkspaceEditPanelTest, IgnoredRulesAreListedAndReleased)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    SessionStore store(m_db);
    // Two folders fit in their list and seven files do not, so one test covers both the plain and
    // the scrolling form.
    store.ignoreDirectory(a, QStringLiteral("/srv/one"), now());
    store.ignoreDirectory(a, QStringLiteral("/srv/two"), now());
    QStringList files;
    for (int i = 0; i < 7; ++i)
        files.append(QStringLiteral("/srv/f%1.txt").arg(i));
    store.ignoreNewFiles(a, files, now());
    WorkspaceEditPanel *p = present(a);
    // The expected text comes from the same formatter with its default context, so only the
    // numbers 2 and 7 are under test here.
    EXPECT_EQ(find<QLabel>(QStringLiteral("workspaceEditPanel.ignored.counts"))->text(),
              WorkspacePresentationLocalization::ignoredCounts(2, 7));
    EXPECT_EQ(find(QStringLiteral("workspaceEditPanel.ignored.directories")), nullptr); // collapsed
    p->setIgnoredExpanded(true);
    settleAll();
    auto *fileList = find<WorkspaceIgnoredPathList>(QStringLiteral("workspaceEditPanel.ignored.files"));
    auto *dirList = find<WorkspaceIgnoredPathList>(QStringLiteral("workspaceEditPanel.ignored.directories"));
    ASSERT_NE(fileList, nullptr);
    ASSERT_NE(dirList, nullptr);
    EXPECT_TRUE(fileList->scrolls());
    EXPECT_EQ(fileList->height(), WorkspaceIgnoredPathList::scrollingHeight);
    EXPECT_FALSE(dirList->scrolls());

    // Clicking a row's mark releases that rule.
    QTest::mouseClick(dirList->viewport(), Qt::LeftButton, {}, dirList->releaseRect(0).center());
    settleAll();
    // Row 0 was /srv/one, so /srv/two remains, both in the database and in the panel.
    EXPECT_EQ(SessionStore(m_db).ignoredDirectories(a), QSet<QString>{QStringLiteral("/srv/two")});
    EXPECT_EQ(panel()->ignoredDirectories(), QStringList{QStringLiteral("/srv/two")});

    // A release that fails keeps the row and says so.
    m_db->inDatabase([](Database &db) { db.execute(QStringLiteral("PRAGMA query_only = ON")); });
    // With query_only on, SQLite refuses changes on the connection but still answers reads, so the
    // release fails while the panel can go on loading.
    run(panel()->removeIgnoredFile(files.front()));
    // Switched back at once, because the same database serves the rest of the test and the
    // teardown.
    m_db->inDatabase([](Database &db) { db.execute(QStringLiteral("PRAGMA query_only = OFF")); });
    EXPECT_TRUE(panel()->ignoredFileRemovalFailed());
    EXPECT_EQ(panel()->ignoredFiles().size(), 7);
    EXPECT_NE(find(QStringLiteral("workspaceEditPanel.ignored.fileReleaseFailed")), nullptr);
}

// One unreadable list is enough to hide the header and the counts, since a number taken from the
// readable half would be wrong. The folder list could be read and gets no warning of its own.
TEST_F(WorkspaceEditPanelTest, AnUnreadableIgnoreListShowsOnlyTheWarning)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    SessionStore(m_db).ignoreDirectory(a, QStringLiteral("/srv/one"), now());
    WorkspaceEditorModel model =
        bindWorkspaceEditorModel(m_model, [this](const QString &space) { return m_model->workspaceEditorDraft(space); });
    // An empty optional says the list could not be read; an empty list would say that there are no
    // ignored files.
    model.ignoredNewFiles = [](const QString &) { return answeredAtOnce(std::optional<QStringList>()); };
    present(a, &model);
    EXPECT_NE(find(QStringLiteral("workspaceEditPanel.ignored.filesUnreadable")), nullptr);
    EXPECT_EQ(find(QStringLiteral("workspaceEditPanel.ignored.directoriesUnreadable")), nullptr);
    EXPECT_EQ(find(QStringLiteral("workspaceEditPanel.ignored.header")), nullptr);
    EXPECT_EQ(find(QStringLiteral("workspaceEditPanel.ignored.counts")), nullptr);
}

TEST_F(WorkspaceEditPanelTest, ADatabaseThatRefusesWritesShowsTheBannerAndKeepsTheText)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    WorkspaceEditPanel *p = present(a);
    // Set after the panel has opened, so the refusal is met by the commit and not by the
    // presentation.
    m_db->inDatabase([](Database &db) { db.execute(QStringLiteral("PRAGMA query_only = ON")); });
    p->nameField()->selectAll();
    QTest::keyClicks(p->nameField(), QStringLiteral("Renamed"));
    // Done commits the name; the failed commit keeps the space in editing with the typed text, so
    // the user can try again.
    click(find(QStringLiteral("workspaceEditPanel.done")));
    m_db->inDatabase([](Database &db) { db.execute(QStringLiteral("PRAGMA query_only = OFF")); });
    EXPECT_EQ(m_model->editingWorkspaceID(), std::optional<QString>(a));
    EXPECT_TRUE(panel()->banner()->isVisibleTo(panel()));
    EXPECT_EQ(panel()->nameField()->text(), QStringLiteral("Renamed"));
    EXPECT_EQ(stored(a).name, QStringLiteral("A"));
}

} // namespace
} // namespace zelvo
