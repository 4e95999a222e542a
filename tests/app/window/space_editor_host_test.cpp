// The space editor host against a real application model: what the panel is built from, that each callback stores
// into the edited space, the placing state of another space, failed ignore-list reads and closing.

#include "app/window/space_editor_draft.h"
#include "app/window/space_editor_host.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/app/window/window_widget_support.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Drives the host against a real model and compares what a recording factory was handed with what
// the database holds. A host test makes the model first, then its spaces, registers a draft for
// the edited one, constructs the host and waits for its reads before it looks at m_built. The
// bindings look drafts up in m_drafts, and m_built gathers the inputs of each panel built, across
// hosts too, so a second build shows as a second entry. Edits go through the callbacks in those
// recorded inputs, not through widgets, and are then read back from storage. The draft test at the
// end uses none of this and works on a draft alone.
class SpaceEditorHostTest : public test::SpaceModelFixture
{
protected:
    // Call makeModel() first, since the bindings are made over m_model. The lookup runs against
    // m_drafts when it is called, so a draft registered after binding is still found, and an id
    // without one gives a null pointer.
    WorkspaceEditorModel bound()
    {
        return bindWorkspaceEditorModel(m_model, [this](const QString &id) {
            const auto found = m_drafts.find(id);
            return found == m_drafts.end() ? nullptr : found->second;
        });
    }
    WorkspaceSummary summary(const QString &id)
    {
        // The model reads the space list on a worker; the host finds its space in it.
        EXPECT_TRUE(waitForSpaceList());
        for (const WorkspaceSummary &s : m_model->currentWorkspaceSummaries()) {
            if (s.id == id)
                return s;
        }
        // A fatal assertion needs a function that returns void, so a missing space is recorded as
        // a failure and the caller goes on with a default summary.
        ADD_FAILURE() << "no summary";
        return {};
    }
    // Starts the draft from the name and description in the summary and shares it with the test. A
    // second call for the same id replaces the first draft. Tests call it before they construct
    // the host, because a host that finds no draft builds no panel.
    std::shared_ptr<WorkspaceEditorDraft> draftFor(const QString &id)
    {
        const WorkspaceSummary s = summary(id);
        auto draft = std::make_shared<WorkspaceEditorDraft>(s.name, s.spaceDescription);
        m_drafts[id] = draft;
        return draft;
    }
    /// A factory that records what the panel got and shows a label.
    WorkspaceEditorHost::PanelFactory recordingFactory()
    {
        return [this](const WorkspaceEditPanelInputs &inputs, QWidget *parent) {
            // The inputs are copied, so a test can still inspect them and run their callbacks
            // after the factory has returned.
            m_built.push_back(inputs);
            auto *label = new QLabel(inputs.initialName, parent);
            // The tests find the panel in the host by this object name.
            label->setObjectName(QStringLiteral("workspaceEditPanel"));
            return label;
        };
    }

    /// Waits for the host's reads; the panel is built once they are in.
    static void loaded(const WorkspaceEditorHost &host)
    {
        // The wait keeps the event loop running so the reads can finish, for 5000 ms at most. A
        // failure here leaves only this helper, not the test, which is why callers check the size
        // of m_built before they use its first entry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.isLoading(); }, 5000));
    }

    std::map<QString, std::shared_ptr<WorkspaceEditorDraft>> m_drafts;
    // In build order: front() is the first panel, back() the newest.
    std::vector<WorkspaceEditPanelInputs> m_built;
};

TEST_F(SpaceEditorHostTest, WithoutADraftNothingIsBuilt)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    WorkspaceEditorHost host(bound(), summary(a), recordingFactory());
    // Without this wait the checks below would prove nothing, since no panel exists before the
    // reads are in.
    loaded(host);
    EXPECT_EQ(host.panel(), nullptr);
    EXPECT_TRUE(m_built.empty());
    EXPECT_EQ(test::findByIdentifier(&host, QStringLiteral("workspaceEditPanel")), nullptr);
}

TEST_F(SpaceEditorHostTest, ThePanelStartsFromTheSummaryAndTheDraft)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    SessionStore store(m_db);
    // The values go straight into the database before the draft and the host take their summaries,
    // so both can start from them.
    store.setDescription(a, QStringLiteral("Notes"));
    store.setColor(a, QStringLiteral("#FF8800"));
    // The two lists get different paths, so inputs with folders and files swapped would fail.
    store.ignoreDirectory(a, QStringLiteral("/tmp/b"), now());
    store.ignoreNewFile(a, QStringLiteral("/tmp/z.txt"), now());
    const auto draft = draftFor(a);

    WorkspaceEditorHost host(bound(), summary(a), recordingFactory());

    loaded(host);
    ASSERT_EQ(m_built.size(), 1u);
    EXPECT_EQ(host.panel(), test::findByIdentifier(&host, QStringLiteral("workspaceEditPanel")));
    const WorkspaceEditPanelInputs &in = m_built.front();
    const WorkspaceSummary s = summary(a);
    // This compares pointers: the panel must get the very draft that was registered, not an equal
    // copy.
    EXPECT_EQ(in.draft, draft);
    EXPECT_EQ(in.initialName, QStringLiteral("A"));
    EXPECT_EQ(in.initialDescription, std::optional<QString>(QStringLiteral("Notes")));
    EXPECT_EQ(in.initialColor, std::optional<QString>(QStringLiteral("#FF8800")));
    // The folder paths depend on the temporary directory, so these four are compared with a
    // summary read again, not with literals.
    EXPECT_EQ(in.initialBaseDir, s.baseDir);
    EXPECT_EQ(in.initialDefaultBaseDir, s.defaultBaseDir);
    EXPECT_EQ(in.initialSourcePaths, s.sourcePaths);
    EXPECT_EQ(in.initialSourceFileTypes, s.sourceFileTypes);
    EXPECT_EQ(in.initialIgnoredDirectories, QStringList{QStringLiteral("/tmp/b")});
    EXPECT_EQ(in.initialIgnoredFiles, QStringList{QStringLiteral("/tmp/z.txt")});
    EXPECT_FALSE(in.initialIgnoredDirectoriesLoadFailed);
    EXPECT_FALSE(in.initialIgnoredFilesLoadFailed);
    EXPECT_TRUE(in.canEdit);
    EXPECT_EQ(in.editUnavailableReason, std::nullopt);
}

TEST_F(SpaceEditorHostTest, EachCallbackStoresIntoTheEditedSpaceOnly)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const QString other = space(QStringLiteral("Other"));
    SessionStore store(m_db);
    // One entry in each ignore list gives the two removal cases at the end of the table something
    // to remove.
    store.ignoreDirectory(a, QStringLiteral("/tmp/b"), now());
    store.ignoreNewFile(a, QStringLiteral("/tmp/z.txt"), now());
    draftFor(a);
    WorkspaceEditorHost host(bound(), summary(a), recordingFactory());
    loaded(host);
    ASSERT_EQ(m_built.size(), 1u);
    // A copy, because the lambdas below capture it by reference and a reference into the vector
    // would dangle if another panel were recorded.
    const WorkspaceEditPanelInputs in = m_built.front();
    const QString extra = m_dir.makeDir(QStringLiteral("extra"));

    struct Case
    {
        const char *name;
        std::function<bool()> call;
        // What the callback is expected to answer: true for a stored change, false for a refused
        // one.
        bool stored;
        // Gets the edited space's record as read after the call. Cases whose result is checked
        // elsewhere ignore it and ask the summary or the store.
        std::function<bool(const SessionRecord &)> holds;
    };
    // The order matters, as the cases share one space and build on each other. The blank name
    // expects "Renamed" from the case before it, the file types need the folder that "add source"
    // put in, and "remove source" takes that folder out again.
    const Case cases[] = {
        {"name", [&] { return QCoro::waitFor(in.onCommitName(QStringLiteral("Renamed"))); }, true,
         [](const SessionRecord &r) { return r.name == u"Renamed"; }},
        {"blank name refused", [&] { return QCoro::waitFor(in.onCommitName(QStringLiteral("   "))); }, false,
         [](const SessionRecord &r) { return r.name == u"Renamed"; }},
        {"description", [&] { return QCoro::waitFor(in.onCommitDescription(QStringLiteral("About"))); }, true,
         [](const SessionRecord &r) { return r.spaceDescription == std::optional<QString>(QStringLiteral("About")); }},
        {"colour", [&] { return QCoro::waitFor(in.onPickColor(QStringLiteral("#112233"))); }, true,
         [](const SessionRecord &r) { return r.color == std::optional<QString>(QStringLiteral("#112233")); }},
        {"base folder", [&] { return QCoro::waitFor(in.onSetBaseDir(extra)); }, true,
         [&](const SessionRecord &r) { return r.baseDir == std::optional<QString>(extra); }},
        {"add source", [&] { return QCoro::waitFor(in.onAddSourcePath(extra)); }, true,
         [&](const SessionRecord &r) { return r.sourcePaths.contains(extra); }},
        {"source file types", [&] { return QCoro::waitFor(in.onSetSourceFileTypes(extra, {FileType::Image})); }, true,
         [&](const SessionRecord &) { return summary(a).sourceFileTypes.value(extra) == QSet<FileType>{FileType::Image}; }},
        {"remove source", [&] { return QCoro::waitFor(in.onRemoveSourcePath(extra)); }, true,
         [&](const SessionRecord &r) { return !r.sourcePaths.contains(extra); }},
        {"ignored folder", [&] { return QCoro::waitFor(in.onRemoveIgnoredDirectory(QStringLiteral("/tmp/b"))); }, true,
         [&](const SessionRecord &) { return SessionStore(m_db).ignoredDirectories(a).isEmpty(); }},
        {"ignored file", [&] { return QCoro::waitFor(in.onRemoveIgnoredFile(QStringLiteral("/tmp/z.txt"))); }, true,
         [&](const SessionRecord &) { return SessionStore(m_db).ignoredNewFilePaths(a).isEmpty(); }},
    };
    // Taken before the first call, so a callback that wrote to the wrong space would show as a
    // difference afterwards.
    const SessionRecord otherBefore = store.session(other);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.stored);
        // The record is read again for each case, after the call has finished, so this sees what
        // was stored and not just what was answered.
        EXPECT_TRUE(c.holds(store.session(a)));
    }
    const SessionRecord otherAfter = store.session(other);
    EXPECT_EQ(otherAfter.name, otherBefore.name);
    EXPECT_EQ(otherAfter.sourcePaths, otherBefore.sourcePaths);
    EXPECT_EQ(otherAfter.color, std::nullopt);
}

TEST_F(SpaceEditorHostTest, WhileAnotherSpacePlacesThePanelCannotEditAndStoresNothing)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const QString open = space(QStringLiteral("Open"));
    // Makes Open the space whose coordinator the model returns, so the gate used below belongs to
    // it and not to the edited space.
    m_model->openWorkspace(open);
    draftFor(a);
    const WorkspaceSummary edited = summary(a); // the model reads no summaries while a space places
    m_model->coordinator()->editGate().beginIngestPlacement();

    WorkspaceEditorHost host(bound(), edited, recordingFactory());

    loaded(host);
    ASSERT_EQ(m_built.size(), 1u);
    EXPECT_FALSE(m_built.front().canEdit);
    EXPECT_EQ(m_built.front().editUnavailableReason, std::optional(CanvasFeedbackLocalization::ingestPlacing()));
    // The callback is run although canEdit is false, to show that the refusal does not depend on
    // the panel disabling its controls.
    EXPECT_FALSE(QCoro::waitFor(m_built.front().onCommitName(QStringLiteral("Renamed"))));
    EXPECT_EQ(SessionStore(m_db).session(a).name, QStringLiteral("A"));
    // Balances the begin above before the fixture drops the model.
    m_model->coordinator()->editGate().endIngestPlacement();
}

TEST_F(SpaceEditorHostTest, AFailedIgnoredFilesReadMarksOnlyThatList)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    // A stored folder makes the healthy list non-empty, so the last check can tell a real read
    // from a default value.
    SessionStore(m_db).ignoreDirectory(a, QStringLiteral("/tmp/b"), now());
    draftFor(a);
    WorkspaceEditorModel model = bound();
    // Only this one read is replaced; the other bindings stay real. An optional without a value
    // stands for a failed read, whereas one holding an empty list would mean that nothing is
    // ignored.
    model.ignoredNewFiles = [](const QString &) { return answeredAtOnce(std::optional<QStringList>()); };

    WorkspaceEditorHost host(model, summary(a), recordingFactory());

    loaded(host);
    ASSERT_EQ(m_built.size(), 1u);
    EXPECT_TRUE(m_built.front().initialIgnoredFilesLoadFailed);
    // The list is empty after a failure as well, so only the flag tells the two situations apart.
    EXPECT_TRUE(m_built.front().initialIgnoredFiles.isEmpty());
    EXPECT_FALSE(m_built.front().initialIgnoredDirectoriesLoadFailed);
    EXPECT_EQ(m_built.front().initialIgnoredDirectories, QStringList{QStringLiteral("/tmp/b")});
}

TEST_F(SpaceEditorHostTest, ClosingEndsTheEditingAndReopeningReadsTheCurrentValues)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const auto draft = draftFor(a);
    // Makes the draft differ from its stored base, so the text counts as unsaved.
    draft->setName(QStringLiteral("Half typed"));
    // Set first, so that the check after onClose() sees an id being cleared and not one that was
    // never there.
    m_model->setEditingWorkspaceID(a);
    {
        // The inner scope destroys this host before the rename, so the new name can reach the
        // second host only through a fresh read.
        WorkspaceEditorHost host(bound(), summary(a), recordingFactory());
        loaded(host);
        ASSERT_EQ(m_built.size(), 1u);
        m_built.front().onClose();
        EXPECT_EQ(m_model->editingWorkspaceID(), std::nullopt);
    }
    ASSERT_TRUE(QCoro::waitFor(m_model->renameWorkspace(a, QStringLiteral("Stored"))));
    m_model->setEditingWorkspaceID(a);
    WorkspaceEditorHost reopened(bound(), summary(a), recordingFactory());
    loaded(reopened);
    // The first host's entry is still in the list, so the reopened host's panel is the second and
    // back() is the one to check.
    ASSERT_EQ(m_built.size(), 2u);
    EXPECT_EQ(m_built.back().initialName, QStringLiteral("Stored"));
    // The draft is the model's: unsaved text survives the close.
    EXPECT_EQ(m_built.back().draft->name(), QStringLiteral("Half typed"));

    // A rebuild replaces the panel instead of stacking a second one.
    reopened.rebuild();
    loaded(reopened);
    test::settle();
    // The search goes through all descendants, so an old panel left beside the new one would make
    // this 2.
    EXPECT_EQ(reopened.findChildren<QLabel *>(QStringLiteral("workspaceEditPanel")).size(), 1);
}

TEST(WorkspaceEditorDraftTest, RefreshTakesStoredValuesOnlyWhileClean)
{
    WorkspaceEditorDraft draft(QStringLiteral("A"), std::nullopt);
    EXPECT_TRUE(draft.isClean());
    // The draft is clean, so both the shown text and the base move: name and base name go from A
    // to B.
    draft.refreshIfClean(QStringLiteral("B"), QStringLiteral("d"));
    EXPECT_EQ(draft.name(), QStringLiteral("B"));
    EXPECT_EQ(draft.description(), QStringLiteral("d"));
    EXPECT_EQ(draft.baseDescription(), std::optional<QString>(QStringLiteral("d")));

    draft.setName(QStringLiteral("typing"));
    EXPECT_FALSE(draft.isClean());
    // The text "typing" differs from the base B, so the whole refresh is skipped. The name stays
    // "typing" and the base stays B, not C, which keeps the edit measured against the value it
    // started from.
    draft.refreshIfClean(QStringLiteral("C"), std::nullopt);
    EXPECT_EQ(draft.name(), QStringLiteral("typing"));
    EXPECT_EQ(draft.baseName(), QStringLiteral("B"));
}

} // namespace
} // namespace zelvo
