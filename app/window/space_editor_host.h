#pragma once

#include "kit/database/file_type.h"
#include "kit/store/workspace_summary.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class WorkspaceEditorDraft;

/// What the space settings panel is built from, in the order of its parameters. Every callback stores off the GUI
/// thread; its task answers whether the change was stored.
struct WorkspaceEditPanelInputs
{
    std::shared_ptr<WorkspaceEditorDraft> draft;
    std::function<void()> onClose;
    QString initialName;
    std::optional<QString> initialDescription;
    std::optional<QString> initialColor;
    std::optional<QString> initialBaseDir;
    std::optional<QString> initialDefaultBaseDir;
    QStringList initialSourcePaths;
    QMap<QString, QSet<FileType>> initialSourceFileTypes;
    std::function<QCoro::Task<bool>(const QString &)> onCommitName;
    std::function<QCoro::Task<bool>(const std::optional<QString> &)> onCommitDescription;
    std::function<QCoro::Task<bool>(const std::optional<QString> &)> onPickColor;
    std::function<QCoro::Task<bool>(const std::optional<QString> &)> onSetBaseDir;
    std::function<QCoro::Task<bool>(const QString &)> onAddSourcePath;
    std::function<QCoro::Task<bool>(const QString &)> onRemoveSourcePath;
    std::function<QCoro::Task<bool>(const QString &, const QSet<FileType> &)> onSetSourceFileTypes;
    QStringList initialIgnoredDirectories;
    bool initialIgnoredDirectoriesLoadFailed = false;
    std::function<QCoro::Task<bool>(const QString &)> onRemoveIgnoredDirectory;
    QStringList initialIgnoredFiles;
    bool initialIgnoredFilesLoadFailed = false;
    std::function<QCoro::Task<bool>(const QString &)> onRemoveIgnoredFile;
    bool canEdit = true;
    std::optional<QString> editUnavailableReason;
};

/// The application model's operations that the space editor uses, each taking the space id first.
struct WorkspaceEditorModel
{
    std::function<std::shared_ptr<WorkspaceEditorDraft>(const QString &id)> workspaceEditorDraft;
    /// Ends the editing (the model's edited space id becomes none).
    std::function<void()> closeEditor;
    std::function<QCoro::Task<bool>(const QString &, const QString &)> renameWorkspace;
    std::function<QCoro::Task<bool>(const QString &, const std::optional<QString> &)> setWorkspaceDescription;
    std::function<QCoro::Task<bool>(const QString &, const std::optional<QString> &)> setWorkspaceColor;
    std::function<QCoro::Task<bool>(const QString &, const std::optional<QString> &)> setWorkspaceBaseDir;
    std::function<QCoro::Task<bool>(const QString &, const QString &)> addWorkspaceSourcePath;
    std::function<QCoro::Task<bool>(const QString &, const QString &)> removeWorkspaceSourcePath;
    std::function<QCoro::Task<bool>(const QString &, const QString &, const QSet<FileType> &)>
        setWorkspaceSourceFileTypes;
    /// None when the read failed.
    std::function<QCoro::Task<std::optional<QStringList>>(const QString &)> ignoredDirectories;
    std::function<QCoro::Task<std::optional<QStringList>>(const QString &)> ignoredNewFiles;
    std::function<QCoro::Task<bool>(const QString &, const QString &)> removeWorkspaceIgnoredDirectory;
    std::function<QCoro::Task<bool>(const QString &, const QString &)> removeWorkspaceIgnoredNewFile;
    /// The space's current summary; none once the space is gone.
    std::function<std::optional<WorkspaceSummary>(const QString &)> summary;
    /// Whether the open space (any space, not only the edited one) still places ingested files.
    std::function<bool()> isIngestPlacementInFlight;
    std::function<std::optional<QString>()> orderChangeUnavailableReason;
};

/// Binds the editor's operations to an application model (held weakly: a callback after the model is gone stores
/// nothing). The draft lookup comes from the caller.
/// A task that answers at once: what a callback gives once its model is gone.
template<typename T>
QCoro::Task<T> answeredAtOnce(T value)
{
    co_return value;
}

/// Binds the editor's operations to an application model (held weakly: a callback after the model is gone stores
/// nothing). The draft lookup comes from the caller.
template<typename Model>
WorkspaceEditorModel bindWorkspaceEditorModel(
    const std::shared_ptr<Model> &model,
    std::function<std::shared_ptr<WorkspaceEditorDraft>(const QString &)> workspaceEditorDraft)
{
    const std::weak_ptr<Model> weak = model;
    auto call = [weak](auto operation, auto fallback) {
        return [weak, operation, fallback](const auto &...arguments) {
            const std::shared_ptr<Model> strong = weak.lock();
            return strong ? operation(*strong, arguments...) : answeredAtOnce(fallback);
        };
    };
    WorkspaceEditorModel bound;
    bound.workspaceEditorDraft = std::move(workspaceEditorDraft);
    bound.closeEditor = [weak] {
        if (const std::shared_ptr<Model> strong = weak.lock())
            strong->setEditingWorkspaceID(std::nullopt);
    };
    bound.renameWorkspace = call([](Model &m, const QString &id, const QString &v) { return m.renameWorkspace(id, v); },
                                 false);
    bound.setWorkspaceDescription = call(
        [](Model &m, const QString &id, const std::optional<QString> &v) { return m.setWorkspaceDescription(id, v); },
        false);
    bound.setWorkspaceColor = call(
        [](Model &m, const QString &id, const std::optional<QString> &v) { return m.setWorkspaceColor(id, v); }, false);
    bound.setWorkspaceBaseDir = call(
        [](Model &m, const QString &id, const std::optional<QString> &v) { return m.setWorkspaceBaseDir(id, v); },
        false);
    bound.addWorkspaceSourcePath = call(
        [](Model &m, const QString &id, const QString &v) { return m.addWorkspaceSourcePath(id, v); }, false);
    bound.removeWorkspaceSourcePath = call(
        [](Model &m, const QString &id, const QString &v) { return m.removeWorkspaceSourcePath(id, v); }, false);
    bound.setWorkspaceSourceFileTypes = call(
        [](Model &m, const QString &id, const QString &path, const QSet<FileType> &types) {
            return m.setWorkspaceSourceFileTypes(id, path, types);
        },
        false);
    bound.ignoredDirectories = call([](Model &m, const QString &id) { return m.ignoredDirectories(id); },
                                    std::optional<QStringList>());
    bound.ignoredNewFiles = call([](Model &m, const QString &id) { return m.ignoredNewFiles(id); },
                                 std::optional<QStringList>());
    bound.removeWorkspaceIgnoredDirectory = call(
        [](Model &m, const QString &id, const QString &v) { return m.removeWorkspaceIgnoredDirectory(id, v); }, false);
    bound.removeWorkspaceIgnoredNewFile = call(
        [](Model &m, const QString &id, const QString &v) { return m.removeWorkspaceIgnoredNewFile(id, v); }, false);
    bound.summary = [weak](const QString &id) -> std::optional<WorkspaceSummary> {
        const std::shared_ptr<Model> strong = weak.lock();
        if (!strong)
            return std::nullopt;
        for (const WorkspaceSummary &summary : strong->currentWorkspaceSummaries()) {
            if (summary.id == id)
                return summary;
        }
        return std::nullopt;
    };
    bound.isIngestPlacementInFlight = [weak] {
        const std::shared_ptr<Model> strong = weak.lock();
        return strong && strong->isOpenSpacePlacing();
    };
    bound.orderChangeUnavailableReason = [weak] {
        const std::shared_ptr<Model> strong = weak.lock();
        return strong ? strong->orderChangeUnavailableReason() : std::optional<QString>();
    };
    return bound;
}

/// A panel that takes new inputs while it is shown (the summary or the ignore lists changed).
class WorkspaceEditPanelInputsSink
{
public:
    virtual ~WorkspaceEditPanelInputsSink() = default;
    virtual void setInputs(const WorkspaceEditPanelInputs &inputs) = 0;
};

/// The island that shows the settings panel of the space being edited. It keeps nothing of its own: each build reads
/// the summary's values, the draft, the ignore lists and whether edits are possible now, and binds every callback to
/// the space id. Without a draft it shows nothing.
class WorkspaceEditorHost final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the panel; the session window passes the settings panel's constructor.
    using PanelFactory = std::function<QWidget *(const WorkspaceEditPanelInputs &, QWidget *parent)>;
    /// The ignore lists as read for the panel; none when a read failed.
    struct IgnoreLists
    {
        std::optional<QStringList> directories;
        std::optional<QStringList> files;
    };

    /// Reads the ignore lists off the GUI thread and builds the panel when they are in.
    WorkspaceEditorHost(WorkspaceEditorModel model, WorkspaceSummary summary, PanelFactory makePanel,
                        QWidget *parent = nullptr);
    ~WorkspaceEditorHost() override;

    /// The panel's inputs for the space and the lists read; none without a draft.
    static std::optional<WorkspaceEditPanelInputs> panelInputs(const WorkspaceEditorModel &model,
                                                               const WorkspaceSummary &summary,
                                                               const IgnoreLists &lists);

    const QString &workspaceId() const { return m_summary.id; }
    /// Builds the panel again from what the model holds now.
    void rebuild();
    /// Takes the space's current summary and reads the ignore lists again, then hands the panel its new inputs
    /// (a panel that cannot take them is built again). False when the space is gone.
    bool refresh();
    /// The panel shown; none without a draft or while the first reads run.
    QWidget *panel() const { return m_panel; }
    /// Whether reads for the panel are running.
    bool isLoading() const { return m_loading > 0; }

Q_SIGNALS:
    /// The panel was built or handed new inputs.
    void panelUpdated();

private:
    QCoro::Task<void> load(bool replace);

    WorkspaceEditorModel m_model;
    WorkspaceSummary m_summary;
    PanelFactory m_makePanel;
    QPointer<QWidget> m_panel;
    qint64 m_loadGeneration = 0;
    int m_loading = 0;
};

} // namespace zelvo
