#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace zelvo {

class SessionCoordinator;

/// The open panels of the window, asked without blocking: a panel is shown window-modal and its answer arrives
/// later through the callback. Tests replace `open` with a recorder.
struct SourcePanelClient
{
    enum class Panel {
        /// One folder: the source of a new space.
        SourceFolder,
        /// Several files to add to the open space.
        Files,
        /// One folder to add to the open space (a file dialog picks either files or folders, never both).
        Folder,
        /// One folder: the root of an export.
        ExportRoot,
        /// One folder: the destination folder of a group.
        GroupDestination,
    };
    /// Receives the chosen locations; empty when the user cancelled.
    using Answer = std::function<void(const QList<QUrl> &)>;

    std::function<void(QWidget *parent, Panel panel, Answer answer)> open;

    /// `QFileDialog`s opened with `open()` over the parent window, each deleted after its answer.
    static SourcePanelClient fileDialogs();
};

/// What the pickers hand the user's choice to. The window binds these to the application model and to the open
/// space's coordinator.
struct SourcePickerOperations
{
    /// Creates a space over the folder (the application model's `newWorkspace`).
    std::function<void(const QString &folderPath)> newWorkspace;
    std::function<void(SessionCoordinator &, const QList<QUrl> &)> addFilesByURLs;
    /// The subfolder name of each exported card under the root; none when it cannot be suggested.
    std::function<std::optional<QHash<QString, QString>>(SessionCoordinator &, const std::optional<QSet<QString>> &,
                                                         const QUrl &)>
        suggestedSubdirNames;
    std::function<void(SessionCoordinator &, const std::optional<QSet<QString>> &, const QUrl &,
                       const QHash<QString, QString> &)>
        exportSelection;
};

/// The source chooser of the empty state, the add action and the export action of the open space. Each opens a
/// panel and acts when it answers; a space closed meanwhile is left alone.
class SourcePicker final : public QObject
{
    Q_OBJECT

public:
    SourcePicker(QWidget *window, SourcePanelClient panels, SourcePickerOperations operations,
                 QObject *parent = nullptr);
    ~SourcePicker() override;

    /// Asks for the source folder of a new space.
    void chooseSource();
    /// Asks for files to add to the space.
    void addFilesToCurrent(const std::shared_ptr<SessionCoordinator> &coordinator);
    /// Asks for a folder to add to the space.
    void addFolderToCurrent(const std::shared_ptr<SessionCoordinator> &coordinator);
    /// Adds the two entries of the add action, "添加文件…" and "添加文件夹…", to the menu.
    void populateAddMenu(QMenu *menu, const std::shared_ptr<SessionCoordinator> &coordinator);
    /// Asks for the export root; `cardIds` (none: every card) goes to the coordinator unchanged.
    void pickExportRoot(const std::shared_ptr<SessionCoordinator> &coordinator,
                        const std::optional<QSet<QString>> &cardIds);
    /// Asks for the group's destination folder and sets it as the group's own (one undoable step).
    void pickGroupDestination(const std::shared_ptr<SessionCoordinator> &coordinator, const QString &groupId);

    /// What the space shows when no subfolder names could be suggested for an export.
    static QString exportNamesUnavailableText();
    static QString addFilesText();
    static QString addFolderText();

private:
    void addToCurrent(const std::shared_ptr<SessionCoordinator> &coordinator, SourcePanelClient::Panel panel);

    QPointer<QWidget> m_window;
    SourcePanelClient m_panels;
    SourcePickerOperations m_operations;
};

} // namespace zelvo
