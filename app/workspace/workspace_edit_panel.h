#pragma once

#include "app/window/space_editor_host.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zelvo {

class ColorPaletteRow;
struct WorkspaceDraftCommits;

/// What a folder chooser of the settings panel is asked.
struct WorkspaceFolderRequest
{
    /// The folder the chooser opens in; its default place when none.
    std::optional<QString> startDirectory;
    /// The confirming button ("加入监控", "设为默认文件夹").
    QString acceptLabel;
    bool canCreateDirectories = false;
};
/// Asks for one folder without blocking; `answer` gets the chosen path, none when cancelled. Tests script it.
using WorkspaceFolderChooser = std::function<void(QWidget *parent, const WorkspaceFolderRequest &request,
                                                  std::function<void(const std::optional<QString> &)> answer)>;
/// A window-modal `QFileDialog` for one folder.
WorkspaceFolderChooser fileDialogWorkspaceFolderChooser();

/// The settings panel of one space: name, description and colour; the monitored folders with their file types; the
/// default folder; the ignored folders and files. Every choice is stored at once through its callback (off the GUI
/// thread); the two texts live in the space's draft until Return, leaving the field, closing or the panel going
/// away. A failed store shows the banner and leaves the typed text and the shown state as they were.
class WorkspaceEditPanel final : public QWidget, public WorkspaceEditPanelInputsSink
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "workspaceEditPanel";
    enum class Field { name, description };

    WorkspaceEditPanel(WorkspaceEditPanelInputs inputs, WorkspaceFolderChooser chooseFolder,
                       QWidget *parent = nullptr);
    /// Commits both texts; a failure stays in the draft.
    ~WorkspaceEditPanel() override;

    /// New inputs from the host: the local state takes what changed.
    void setInputs(const WorkspaceEditPanelInputs &inputs) override;

    // The actions of the panel's controls. Each store runs before the shown state changes.
    QCoro::Task<void> requestClose();
    void discardUnsavedText();
    QCoro::Task<bool> commitName();
    QCoro::Task<bool> commitDescription();
    QCoro::Task<void> pickColor(std::optional<QString> color);
    void addSourcePath();
    QCoro::Task<void> addChosenSourcePath(QString path);
    QCoro::Task<void> removeSourcePath(QString path);
    QCoro::Task<void> selectSourceFileTypes(QString path, QSet<FileType> types);
    void pickBaseDir();
    QCoro::Task<void> setBaseDir(std::optional<QString> path);
    QCoro::Task<void> removeIgnoredDirectory(QString path);
    QCoro::Task<void> removeIgnoredFile(QString path);
    void toggleSourceExpanded(const QString &path);
    void setMonitoredExpanded(bool expanded);
    void setBaseExpanded(bool expanded);
    void setIgnoredExpanded(bool expanded);

    // What the panel shows now.
    const WorkspaceEditPanelInputs &inputs() const { return m_inputs; }
    const std::optional<QString> &color() const { return m_color; }
    const std::optional<QString> &baseDir() const { return m_baseDir; }
    const QStringList &sourcePaths() const { return m_sourcePaths; }
    const QSet<QString> &expandedSources() const { return m_expandedSources; }
    const QMap<QString, QSet<FileType>> &sourceFileTypes() const { return m_sourceFileTypes; }
    const QStringList &ignoredDirectories() const { return m_ignoredDirectories; }
    const QStringList &ignoredFiles() const { return m_ignoredFiles; }
    bool sourceFileTypesSaveFailed() const { return m_sourceFileTypesSaveFailed; }
    bool ignoredDirectoryRemovalFailed() const { return m_ignoredDirectoryRemovalFailed; }
    bool ignoredFileRemovalFailed() const { return m_ignoredFileRemovalFailed; }
    /// The folder the default-folder section shows: the chosen one, else the creation folder.
    std::optional<QString> folderInUse() const;
    QLineEdit *nameField() const { return m_nameField; }
    QLineEdit *descriptionField() const { return m_descriptionField; }
    ColorPaletteRow *palette() const { return m_palette; }
    QWidget *banner() const { return m_banner; }
    /// Rebuilds the sections now, every row of them (normally on the next turn after a change, the rows below the
    /// first screenful on the turns after it).
    void refreshSectionsNow();
    /// The folder rows built in the turn that builds the sections: about a screenful. The others follow on later
    /// turns, as many a turn, and the sections below them after the last.
    static constexpr int sourceRowsAtOnce = 6;
    /// Whether rows or sections are still to be built on a later turn.
    bool sectionsIncomplete() const { return !m_sourceRowsToBuild.isEmpty() || m_tailSectionsPending; }

Q_SIGNALS:
    /// An action's store answered and the shown state follows it.
    void actionFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    WorkspaceDraftCommits commits() const;
    void buildFrame();
    QWidget *makeIdentitySection(QWidget *parent);
    void scheduleSections();
    void rebuildSections();
    /// Builds the next folder rows of the rebuild `generation`, or, once they are all there, the sections below them.
    void continueSections(qint64 generation);
    /// Builds whatever the rebuild left for later turns, now.
    void completeSections();
    /// The sections below the folders: the default folder and the ignore rules.
    void addTailSections();
    QWidget *makeMonitoredSection(QWidget *parent);
    QWidget *makeSourceRow(const QString &path, QWidget *parent);
    QWidget *makeBaseSection(QWidget *parent);
    QWidget *makeIgnoredSection(QWidget *parent);
    QWidget *makeIgnoredList(const QStringList &paths, const QString &help, bool directories, QWidget *parent);
    QWidget *folderTitle(const QString &path, QWidget *parent) const;
    QWidget *folderPath(const QString &path, QWidget *parent) const;
    void syncFromDraft();
    /// Fixes the default folder in the panel the way the store does when folders change.
    void fixBaseDirFromInitial();

    WorkspaceEditPanelInputs m_inputs;
    WorkspaceFolderChooser m_chooseFolder;
    QSet<QString> m_expandedSources;
    bool m_baseExpanded = false;
    bool m_monitoredExpanded = true;
    bool m_ignoredExpanded = false;
    std::optional<QString> m_color;
    std::optional<QString> m_baseDir;
    QStringList m_sourcePaths;
    QMap<QString, QSet<FileType>> m_sourceFileTypes;
    bool m_sourceFileTypesSaveFailed = false;
    QStringList m_ignoredDirectories;
    bool m_ignoredDirectoryRemovalFailed = false;
    QStringList m_ignoredFiles;
    bool m_ignoredFileRemovalFailed = false;
    bool m_sectionsPending = false;
    /// Moves on with every rebuild of the sections: a later turn of an older rebuild builds nothing.
    qint64 m_sectionsGeneration = 0;
    /// The folders whose rows a later turn builds, in order, into `m_sourceRows` before `m_addSource`.
    QStringList m_sourceRowsToBuild;
    QWidget *m_sourceRowsParent = nullptr;
    QVBoxLayout *m_sourceRows = nullptr;
    QWidget *m_addSource = nullptr;
    bool m_tailSectionsPending = false;
    /// Moves on with every new input from the host.
    qint64 m_inputsGeneration = 0;

    QLabel *m_unavailable = nullptr;
    QWidget *m_content = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_descriptionField = nullptr;
    ColorPaletteRow *m_palette = nullptr;
    QVBoxLayout *m_sections = nullptr;
    QWidget *m_banner = nullptr;
};

} // namespace zelvo
