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
    rebuild();
}

WorkspaceEditorHost::~WorkspaceEditorHost() = default;

std::optional<WorkspaceEditPanelInputs> WorkspaceEditorHost::panelInputs(const WorkspaceEditorModel &model,
                                                                         const WorkspaceSummary &summary)
{
    std::shared_ptr<WorkspaceEditorDraft> draft = model.workspaceEditorDraft(summary.id);
    if (!draft)
        return std::nullopt;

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
    const std::optional<QStringList> directories = model.ignoredDirectories(id);
    inputs.initialIgnoredDirectories = directories.value_or(QStringList());
    inputs.initialIgnoredDirectoriesLoadFailed = !directories.has_value();
    inputs.onRemoveIgnoredDirectory = [f = model.removeWorkspaceIgnoredDirectory, id](const QString &path) {
        return f(id, path);
    };
    const std::optional<QStringList> files = model.ignoredNewFiles(id);
    inputs.initialIgnoredFiles = files.value_or(QStringList());
    inputs.initialIgnoredFilesLoadFailed = !files.has_value();
    inputs.onRemoveIgnoredFile = [f = model.removeWorkspaceIgnoredNewFile, id](const QString &path) {
        return f(id, path);
    };
    inputs.canEdit = !model.isIngestPlacementInFlight();
    inputs.editUnavailableReason = model.orderChangeUnavailableReason();
    return inputs;
}

void WorkspaceEditorHost::rebuild()
{
    if (m_panel)
        delete m_panel.data();
    const std::optional<WorkspaceEditPanelInputs> inputs = panelInputs(m_model, m_summary);
    if (!inputs)
        return;
    m_panel = m_makePanel(*inputs, this);
    if (m_panel)
        layout()->addWidget(m_panel);
    updateGeometry();
}

} // namespace zelvo
