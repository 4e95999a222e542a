// The source, add and export pickers: which panel each asks for, what the answer does with a real application model
// and coordinator, and the file dialogs behind the live panel client.

#include "app/window/source_picker.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/edit_gate.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/app/window/window_widget_support.h"

#include <QFileDialog>
#include <QTreeView>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Panel = SourcePanelClient::Panel;

// Runs a SourcePicker with the panels and most operations replaced by recorders. A call to the
// picker stores a request, answer() plays the user's reply, and the picker then calls an
// operation. Only newWorkspace reaches the real model; the other operations leave their arguments
// in the members for the test to read.
class SourcePickerTest : public test::SpaceModelFixture
{
protected:
    /// Remembers each request; the test answers it later, as a window-modal panel would.
    struct Request
    {
        QWidget *parent = nullptr;
        Panel panel = Panel::SourceFolder;
        SourcePanelClient::Answer answer;
    };

    // The returned client captures the fixture, so it must not outlive the test. Each test keeps
    // its picker in a local variable, which ensures that.
    SourcePanelClient recordingPanels()
    {
        return {.open = [this](QWidget *parent, Panel panel, SourcePanelClient::Answer answer) {
            // The answer is moved into the request, so it can still be called after open has
            // returned.
            m_requests.push_back({parent, panel, std::move(answer)});
        }};
    }

    SourcePickerOperations recordingOperations()
    {
        SourcePickerOperations operations;
        // Forwarded to the model, so the source tests see a space really being created and opened.
        operations.newWorkspace = [this](const QString &folder) { m_model->newWorkspace(folder); };
        operations.addFilesByURLs = [this](SessionCoordinator &coordinator, const QList<QUrl> &urls) {
            // Records the session id instead of the coordinator, so a test can tell which space
            // was meant even after another one has opened.
            m_added.append({coordinator.context().sessionId(), urls});
        };
        operations.suggestedSubdirNames = [this](SessionCoordinator &, const std::optional<QSet<QString>> &cards,
                                                 const QUrl &root) {
            m_suggestedFor.append({cards, root});
            // The test sets m_names beforehand. Left empty, it plays a space that cannot suggest
            // names.
            return m_names;
        };
        operations.exportSelection = [this](SessionCoordinator &, const std::optional<QSet<QString>> &cards,
                                            const QUrl &root, const QHash<QString, QString> &names) {
            m_exported.append({cards, root, names});
        };
        return operations;
    }

    // Answers the most recent request and removes it. A failed assertion here leaves only this
    // helper, not the calling test.
    void answer(const QList<QUrl> &urls)
    {
        ASSERT_FALSE(m_requests.empty());
        Request request = m_requests.back();
        // Removed before the answer runs, so a callback that opens another panel can add its
        // request without disturbing the one being answered. The local copy keeps the callback
        // alive meanwhile.
        m_requests.pop_back();
        request.answer(urls);
    }

    struct Export
    {
        std::optional<QSet<QString>> cards;
        QUrl root;
        QHash<QString, QString> names;
    };

    QWidget m_window;
    std::vector<Request> m_requests;
    QList<std::pair<QString, QList<QUrl>>> m_added;
    QList<std::pair<std::optional<QSet<QString>>, QUrl>> m_suggestedFor;
    QList<Export> m_exported;
    std::optional<QHash<QString, QString>> m_names;
};

TEST_F(SourcePickerTest, EachOperationAsksForItsPanelOverTheWindow)
{
    makeModel();
    // Three of the four calls take a coordinator, and the model has one only while a space is
    // open.
    m_model->openWorkspace(space(QStringLiteral("A")));
    SourcePicker picker(&m_window, recordingPanels(), recordingOperations());
    const auto coordinator = m_model->coordinator();
    ASSERT_TRUE(coordinator);

    struct Case
    {
        const char *name;
        std::function<void()> ask;
        Panel expected;
    };
    const Case cases[] = {
        {"source", [&] { picker.chooseSource(); }, Panel::SourceFolder},
        {"add files", [&] { picker.addFilesToCurrent(coordinator); }, Panel::Files},
        {"add folder", [&] { picker.addFolderToCurrent(coordinator); }, Panel::Folder},
        {"export", [&] { picker.pickExportRoot(coordinator, std::nullopt); }, Panel::ExportRoot},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The requests are never answered here, so the list is emptied to make the front one
        // belong to the current row.
        m_requests.clear();
        c.ask();
        ASSERT_EQ(m_requests.size(), 1u);
        EXPECT_EQ(m_requests.front().panel, c.expected);
        EXPECT_EQ(m_requests.front().parent, &m_window);
    }
}

TEST_F(SourcePickerTest, CancellingTheSourceChooserChangesNothing)
{
    makeModel();
    SourcePicker picker(&m_window, recordingPanels(), recordingOperations());
    // Read before any panel is answered, so that any navigation at all would show as a changed
    // number.
    const qint64 generation = m_model->navigationGeneration();

    // There are two ways to choose nothing usable: an empty list, and a URL that is not a local
    // file and so has no folder to open.
    for (const QList<QUrl> &cancelled : {QList<QUrl>{}, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))}}) {
        picker.chooseSource();
        answer(cancelled);
    }
    // Lets queued work run first; otherwise the checks below could pass merely because a change
    // had not happened yet.
    test::drainEvents();
    EXPECT_EQ(m_model->navigationGeneration(), generation);
    EXPECT_TRUE(m_created.isEmpty());
    EXPECT_EQ(m_model->coordinator(), nullptr);
}

TEST_F(SourcePickerTest, AChosenSourceBecomesTheOpenSpace)
{
    makeModel();
    SourcePicker picker(&m_window, recordingPanels(), recordingOperations());
    const QString folder = m_dir.makeDir(QStringLiteral("Photos"));
    m_dir.writeFile(QStringLiteral("Photos/a.jpg"), "x");

    picker.chooseSource();
    answer({QUrl::fromLocalFile(folder)});
    // The space opens some time after the answer, so the test runs the event loop until an id
    // appears. This is fatal on failure because the lines below look up that id.
    ASSERT_TRUE(test::spinUntil([&] { return !openId().isEmpty(); }));
    EXPECT_EQ(m_created, QStringList{folder});
    // Reads through a separate store on the same database, which shows that the folder was saved
    // and not just held by the model.
    EXPECT_EQ(SessionStore(m_db).session(openId()).sourcePaths, QStringList{folder});
}

TEST_F(SourcePickerTest, ASourceChosenWhileTheOpenSpacePlacesWaitsForThePlacement)
{
    makeModel();
    m_model->openWorkspace(space(QStringLiteral("A")));
    // Kept in a local variable because the model moves to another coordinator when the new space
    // opens, while both ending the placement and comparing the ids need the old one.
    const auto placing = m_model->coordinator();
    // Opens the placement by hand, so the answer arrives while the space is busy. The request must
    // then be deferred: no folder created yet, but an action waiting in the model.
    placing->editGate().beginIngestPlacement();
    SourcePicker picker(&m_window, recordingPanels(), recordingOperations());
    const QString folder = m_dir.makeDir(QStringLiteral("B"));

    picker.chooseSource();
    answer({QUrl::fromLocalFile(folder)});
    test::drainEvents();
    EXPECT_TRUE(m_created.isEmpty());
    EXPECT_TRUE(m_model->hasDeferredActions());

    placing->editGate().endIngestPlacement();
    // Waits for an id that is neither the old one nor empty, so a moment between the two spaces
    // with none open does not count as success.
    ASSERT_TRUE(test::spinUntil([&] { return openId() != placing->context().sessionId() && !openId().isEmpty(); }));
    EXPECT_EQ(m_created, QStringList{folder});
}

TEST_F(SourcePickerTest, AddedFilesGoToTheSpaceThatAskedUnlessItClosed)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    m_model->openWorkspace(a);
    SourcePicker picker(&m_window, recordingPanels(), recordingOperations());
    const QList<QUrl> files = {QUrl::fromLocalFile(m_dir.writeFile(QStringLiteral("x.txt"))),
                               QUrl::fromLocalFile(m_dir.writeFile(QStringLiteral("y.txt")))};

    picker.addFilesToCurrent(m_model->coordinator());
    answer(files);
    picker.addFolderToCurrent(m_model->coordinator());
    // An empty answer is a cancelled panel, so the list keeps the single entry from the files
    // above.
    answer({});
    ASSERT_EQ(m_added.size(), 1);
    EXPECT_EQ(m_added.front().first, a);
    EXPECT_EQ(m_added.front().second, files);

    // The space is closed while its panel is still open: the late answer goes nowhere.
    picker.addFilesToCurrent(m_model->coordinator());
    // Opening B closes A while the request made for A still waits. The events are drained so that
    // the change is complete before the late answer arrives.
    m_model->openWorkspace(space(QStringLiteral("B")));
    test::drainEvents();
    answer(files);
    // Still one entry: the files were neither added to A nor passed on to B, the space that is
    // open now.
    EXPECT_EQ(m_added.size(), 1);
}

TEST_F(SourcePickerTest, TheAddMenuOffersFilesAndAFolder)
{
    makeModel();
    m_model->openWorkspace(space(QStringLiteral("A")));
    SourcePicker picker(&m_window, recordingPanels(), recordingOperations());
    QMenu menu;
    picker.populateAddMenu(&menu, m_model->coordinator());

    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), SourcePicker::addFilesText());
    EXPECT_EQ(menu.actions()[1]->text(), SourcePicker::addFolderText());
    // Both entries are triggered before either is answered, so the two requests wait side by side
    // in the order of the menu.
    menu.actions()[0]->trigger();
    menu.actions()[1]->trigger();
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[0].panel, Panel::Files);
    EXPECT_EQ(m_requests[1].panel, Panel::Folder);
}

TEST_F(SourcePickerTest, AnExportRunsWithTheSuggestedNamesOrSaysWhyItCannot)
{
    makeModel();
    m_model->openWorkspace(space(QStringLiteral("A")));
    const auto coordinator = m_model->coordinator();
    SourcePicker picker(&m_window, recordingPanels(), recordingOperations());
    const QUrl root = QUrl::fromLocalFile(m_dir.makeDir(QStringLiteral("out")));
    const QSet<QString> cards{QStringLiteral("C1"), QStringLiteral("C2")};

    // Cancelled: nothing is asked of the space.
    picker.pickExportRoot(coordinator, cards);
    answer({});
    // Names are asked for only once a root has been chosen, so a cancelled panel must not reach
    // that operation.
    EXPECT_TRUE(m_suggestedFor.isEmpty());

    // Names suggested: the export gets the same cards, the root and those names.
    m_names = QHash<QString, QString>{{QStringLiteral("C1"), QStringLiteral("Docs")}};
    picker.pickExportRoot(coordinator, cards);
    answer({root});
    ASSERT_EQ(m_exported.size(), 1);
    EXPECT_EQ(m_exported[0].cards, std::optional(cards));
    EXPECT_EQ(m_exported[0].root, root);
    EXPECT_EQ(m_exported[0].names, *m_names);
    // An export that ran leaves no hint, so the hint checked at the end can only come from the
    // failing round.
    EXPECT_FALSE(coordinator->canvasUndoHint().has_value());

    // No names: nothing is exported and the space tells the user why.
    m_names.reset();
    picker.pickExportRoot(coordinator, std::nullopt);
    answer({root});
    // The count stays at 1 from the round before, while the names have been asked for twice: once
    // in that round and once now.
    EXPECT_EQ(m_exported.size(), 1);
    ASSERT_EQ(m_suggestedFor.size(), 2);
    // A missing selection is passed on as nullopt and not turned into an empty set, so the
    // operation can tell the two apart.
    EXPECT_EQ(m_suggestedFor[1].first, std::nullopt);
    EXPECT_EQ(coordinator->canvasUndoHint(), std::optional(SourcePicker::exportNamesUnavailableText()));
    // Guards the comparison above, which would also hold if both texts were empty and the user
    // were told nothing.
    EXPECT_FALSE(SourcePicker::exportNamesUnavailableText().isEmpty());
}

// The live client: real file dialogs, window-modal and answered once, never run in a nested loop.
TEST(SourcePanelClientTest, FileDialogsAnswerOnceWithTheChosenLocations)
{
    test::TempDir dir;
    const QString folder = dir.makeDir(QStringLiteral("chosen"));
    QWidget window;
    const SourcePanelClient client = SourcePanelClient::fileDialogs();

    struct Case
    {
        const char *name;
        Panel panel;
        QFileDialog::FileMode mode;
        bool accept;
        QList<QUrl> expected;
    };
    const Case cases[] = {
        {"source accepted", Panel::SourceFolder, QFileDialog::Directory, true, {QUrl::fromLocalFile(folder)}},
        {"export cancelled", Panel::ExportRoot, QFileDialog::Directory, false, {}},
        {"folder accepted", Panel::Folder, QFileDialog::Directory, true, {QUrl::fromLocalFile(folder)}},
        {"files cancelled", Panel::Files, QFileDialog::ExistingFiles, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QList<QUrl>> answers;
        // Returns without waiting for the user, which is why the dialog can be examined below. The
        // list is captured by reference and declared inside the loop, so each row counts only its
        // own answers.
        client.open(&window, c.panel, [&](const QList<QUrl> &urls) { answers.append(urls); });
        // The dialog is a child of the window, found by its object name. The search is unambiguous
        // only because the previous row's dialog has been deleted by then.
        auto *dialog = window.findChild<QFileDialog *>(QStringLiteral("sourcePicker.panel"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->fileMode(), c.mode);
        if (c.mode == QFileDialog::Directory) {
            // Qt's own picker, in the interface's language, listing the folders by name alone: no size, no type
            // ("Folder"), no date in the system's format, no columns cut off.
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            // This is the object name of the detail list inside Qt's own dialog. A native dialog
            // would have no such child, so the option is checked first.
            auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            ASSERT_NE(details, nullptr);
            EXPECT_FALSE(details->isColumnHidden(0));
            // Starts at 1 because column 0 holds the name, the one column that must stay visible.
            for (int column = 1; column < details->model()->columnCount(); ++column)
                EXPECT_TRUE(details->isColumnHidden(column)) << "column " << column;
        }
        EXPECT_TRUE(answers.isEmpty()); // nothing until the user answers
        if (c.accept) {
            // Shows the parent directory first, so that the chosen folder is an entry in the list
            // that can be selected.
            dialog->setDirectory(dir.path());
            dialog->selectUrl(QUrl::fromLocalFile(folder));
            // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
            // going through the base class still runs the dialog's own version.
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, which checks the choice
        } else {
            // A cancelled dialog must answer too, with an empty list, which is the form the picker
            // takes as a cancellation.
            dialog->reject();
        }
        // Lets the answer arrive and the deferred deletion of the dialog run before both are
        // checked.
        test::settle();
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers.front(), c.expected);
        EXPECT_EQ(window.findChild<QFileDialog *>(), nullptr); // deleted after its answer
    }
}

} // namespace
} // namespace zelvo
