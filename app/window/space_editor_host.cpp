/*
 * Builds the settings panel from a fresh reading of the model. Construction, rebuild and refresh
 * all lead to one coroutine that awaits the two ignore lists, turns what it read into inputs, and
 * then hands them to the shown panel or makes a new one. A generation number and a count of
 * running loads let loads overlap while only the newest touches the panel.
 */
#include "app/window/space_editor_host.h"

#include "app/window/space_editor_draft.h"

#include <QVBoxLayout>

namespace zelvo {

WorkspaceEditorHost::WorkspaceEditorHost(WorkspaceEditorModel model, WorkspaceSummary summary, PanelFactory makePanel,
                                         QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_summary(std::move(summary)), m_makePanel(std::move(makePanel))
{
    Q_ASSERT(m_makePanel);
    setObjectName(QStringLiteral("workspaceEditor.") + m_summary.id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Comes last because a load whose reads answer at once runs to its end right here, and it adds
    // the panel to the layout.
    rebuild();
}

WorkspaceEditorHost::~WorkspaceEditorHost() = default;

std::optional<WorkspaceEditPanelInputs> WorkspaceEditorHost::panelInputs(const WorkspaceEditorModel &model,
                                                                         const WorkspaceSummary &summary,
                                                                         const IgnoreLists &lists)
{
    std::shared_ptr<WorkspaceEditorDraft> draft = model.workspaceEditorDraft(summary.id);
    if (!draft)
        return std::nullopt;

    // Copied so that each callback holds its own id; the summary is only a reference and may be
    // gone when the panel calls back.
    const QString id = summary.id;
    WorkspaceEditPanelInputs inputs;
    inputs.draft = std::move(draft);
    inputs.onClose = model.closeEditor;
    inputs.initialName = summary.name;
    inputs.initialDescription = summary.spaceDescription;
    inputs.initialColor = summary.color;
    inputs.initialBaseDir = summary.baseDir;
    inputs.initialDefaultBaseDir = summary.defaultBaseDir;
    inputs.initialSourcePaths = summary.sourcePaths;
    inputs.initialSourceFileTypes = summary.sourceFileTypes;
    inputs.onCommitName = [f = model.renameWorkspace, id](const QString &name) { return f(id, name); };
    inputs.onCommitDescription = [f = model.setWorkspaceDescription, id](const std::optional<QString> &text) {
        return f(id, text);
    };
    inputs.onPickColor = [f = model.setWorkspaceColor, id](const std::optional<QString> &color) {
        return f(id, color);
    };
    inputs.onSetBaseDir = [f = model.setWorkspaceBaseDir, id](const std::optional<QString> &path) {
        return f(id, path);
    };
    inputs.onAddSourcePath = [f = model.addWorkspaceSourcePath, id](const QString &path) { return f(id, path); };
    inputs.onRemoveSourcePath = [f = model.removeWorkspaceSourcePath, id](const QString &path) { return f(id, path); };
    inputs.onSetSourceFileTypes = [f = model.setWorkspaceSourceFileTypes, id](const QString &path,
                                                                             const QSet<FileType> &types) {
        return f(id, path, types);
    };
    // A failed read becomes an empty list plus a flag, so the panel can tell it from a space that
    // ignores nothing.
    inputs.initialIgnoredDirectories = lists.directories.value_or(QStringList());
    inputs.initialIgnoredDirectoriesLoadFailed = !lists.directories.has_value();
    inputs.onRemoveIgnoredDirectory = [f = model.removeWorkspaceIgnoredDirectory, id](const QString &path) {
        return f(id, path);
    };
    inputs.initialIgnoredFiles = lists.files.value_or(QStringList());
    inputs.initialIgnoredFilesLoadFailed = !lists.files.has_value();
    inputs.onRemoveIgnoredFile = [f = model.removeWorkspaceIgnoredNewFile, id](const QString &path) {
        return f(id, path);
    };
    inputs.canEdit = !model.isIngestPlacementInFlight();
    inputs.editUnavailableReason = model.orderChangeUnavailableReason();
    return inputs;
}

void WorkspaceEditorHost::rebuild()
{
    load(true);
}

bool WorkspaceEditorHost::refresh()
{
    if (m_model.summary) {
        std::optional<WorkspaceSummary> current = m_model.summary(m_summary.id);
        if (!current)
            return false;
        m_summary = std::move(*current);
    }
    load(false);
    return true;
}

// Runs the two reads one after the other, then picks the outcome. With `replace` a shown panel is
// deleted and the new one gets the focus; without it a panel that accepts new inputs keeps its
// widget.
QCoro::Task<void> WorkspaceEditorHost::load(bool replace)
{
    // Only the newest load builds: a slower earlier read never overwrites what a later one found.
    const qint64 generation = ++m_loadGeneration;
    ++m_loading;
    // The widget may be destroyed during either await, so this guard is tested after each one,
    // before a member is touched.
    const QPointer<WorkspaceEditorHost> self(this);
    QCoro::Task<std::optional<QStringList>> readingDirectories = m_model.ignoredDirectories(m_summary.id);
    IgnoreLists lists;
    lists.directories = co_await readingDirectories;
    if (!self)
        co_return;
    QCoro::Task<std::optional<QStringList>> readingFiles = m_model.ignoredNewFiles(m_summary.id);
    lists.files = co_await readingFiles;
    if (!self)
        co_return;
    // Lowered before the generation test so that an outdated load gives back its count too: with
    // loads 1 and 2 running the count is 2, and load 1 ending leaves 1 although it builds nothing.
    --m_loading;
    if (generation != m_loadGeneration)
        co_return;

    const std::optional<WorkspaceEditPanelInputs> inputs = panelInputs(m_model, m_summary, lists);
    auto *sink = dynamic_cast<WorkspaceEditPanelInputsSink *>(m_panel.data());
    if (!replace && inputs && sink) {
        sink->setInputs(*inputs);
        Q_EMIT panelUpdated();
        co_return;
    }
    // Deleted at once, so the old panel has left the layout before the new one is added. The
    // QPointer turns null by itself, which leaves no panel when there are no inputs.
    if (m_panel)
        delete m_panel.data();
    if (!inputs)
        co_return;
    m_panel = m_makePanel(*inputs, this);
    if (m_panel) {
        layout()->addWidget(m_panel);
        // The panel takes the keyboard when it opens (from the menu, the focus was on the canvas), so that Escape
        // closes it before any field was clicked.
        if (replace)
            m_panel->setFocus(Qt::OtherFocusReason);
    }
    updateGeometry();
    Q_EMIT panelUpdated();
}

} // namespace zelvo
