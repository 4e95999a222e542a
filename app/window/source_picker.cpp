/*
 * Asks the user for files or folders in panels that do not block, and passes the answers to
 * operations supplied by the owner or, for a group's destination, to the space's audit. Panels
 * open through a replaceable function, for which fileDialogs() supplies the QFileDialog version.
 * An answer may arrive after the picker or the space is gone, so callbacks hold both weakly and
 * check them first; an empty answer counts as cancelled and changes nothing. An export
 * additionally needs subfolder names before it starts.
 */
#include "app/window/source_picker.h"

#include "kit/coordinator/space_parts.h"
#include "kit/canvas_view/folder_picker_dialog.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QWidget>

namespace zelvo {

namespace {

constexpr const char *addFilesSource = QT_TRANSLATE_NOOP("Kit", "添加文件…");
constexpr const char *addFolderSource = QT_TRANSLATE_NOOP("Kit", "添加文件夹…");
// Shown when the export cannot name the subfolders its cards go to: the user picked a folder and nothing was written.
constexpr const char *exportNamesUnavailableSource =
    QT_TRANSLATE_NOOP("Kit", "无法为导出的卡片确定子文件夹名称，未导出任何文件。");

// Returns at once; the answer comes later, from the dialog's finished signal.
void openFileDialog(QWidget *parent, SourcePanelClient::Panel panel, SourcePanelClient::Answer answer)
{
    auto *dialog = new QFileDialog(parent);
    // Blocks input to the parent window only, so the rest of the application goes on while the
    // dialog is open.
    dialog->setWindowModality(Qt::WindowModal);
    // Files is the one panel that selects files; the other kinds share the folder set-up of the
    // else branch.
    if (panel == SourcePanelClient::Panel::Files) {
        dialog->setFileMode(QFileDialog::ExistingFiles);
    } else {
        FolderPickerDialog::prepare(*dialog);
    }
    dialog->setObjectName(QStringLiteral("sourcePicker.panel"));
    // One answer per dialog: accepted with its URLs, or empty for every other way of closing it.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer, answered](int result) {
        // exchange returns the old value while setting the flag, so the first signal passes and a
        // repeated one stops here. The flag lives behind a shared pointer because a lambda that is
        // not mutable could not change a bool captured by value.
        if (std::exchange(*answered, true))
            return;
        // Only schedules the deletion, so selectedUrls() on the next line still reads a live
        // dialog.
        dialog->deleteLater();
        answer(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
    });
    dialog->open();
}

} // namespace

SourcePanelClient SourcePanelClient::fileDialogs()
{
    return {.open = openFileDialog};
}

SourcePicker::SourcePicker(QWidget *window, SourcePanelClient panels, SourcePickerOperations operations,
                           QObject *parent)
    : QObject(parent), m_window(window), m_panels(std::move(panels)), m_operations(std::move(operations))
{
    // The panel function is mandatory, whereas the operations may be left empty: each is tested
    // before it is called.
    Q_ASSERT(m_panels.open);
}

SourcePicker::~SourcePicker() = default;

QString SourcePicker::exportNamesUnavailableText()
{
    // Looked up at each call, so the text follows the context that is current at that moment.
    return KitTextContext::current().text(exportNamesUnavailableSource);
}

QString SourcePicker::addFilesText()
{
    return KitTextContext::current().text(addFilesSource);
}

QString SourcePicker::addFolderText()
{
    return KitTextContext::current().text(addFolderSource);
}

void SourcePicker::chooseSource()
{
    // Turns null when the picker is destroyed, which the callback tests before it touches any
    // member.
    const QPointer<SourcePicker> self(this);
    m_panels.open(m_window, SourcePanelClient::Panel::SourceFolder, [self](const QList<QUrl> &urls) {
        // Only a local folder can hold a space's files.
        if (!self || urls.isEmpty() || !urls.first().isLocalFile() || !self->m_operations.newWorkspace)
            return;
        // Just the first URL counts, handed on as a plain path.
        self->m_operations.newWorkspace(urls.first().toLocalFile());
    });
}

void SourcePicker::addFilesToCurrent(const std::shared_ptr<SessionCoordinator> &coordinator)
{
    addToCurrent(coordinator, SourcePanelClient::Panel::Files);
}

void SourcePicker::addFolderToCurrent(const std::shared_ptr<SessionCoordinator> &coordinator)
{
    addToCurrent(coordinator, SourcePanelClient::Panel::Folder);
}

// Common path of the two public add methods, which differ only in the panel they ask for.
void SourcePicker::addToCurrent(const std::shared_ptr<SessionCoordinator> &coordinator, SourcePanelClient::Panel panel)
{
    Q_ASSERT(coordinator);
    const QPointer<SourcePicker> self(this);
    // A shared pointer in the callback would keep a closed space alive for as long as the panel is
    // open. Locking it on arrival keeps the space alive while the operation runs.
    const std::weak_ptr<SessionCoordinator> weak = coordinator;
    m_panels.open(m_window, panel, [self, weak](const QList<QUrl> &urls) {
        // The panel does not block the application: the space may have been closed while it was open.
        const std::shared_ptr<SessionCoordinator> open = weak.lock();
        if (!self || !open || urls.isEmpty() || !self->m_operations.addFilesByURLs)
            return;
        self->m_operations.addFilesByURLs(*open, urls);
    });
}

void SourcePicker::populateAddMenu(QMenu *menu, const std::shared_ptr<SessionCoordinator> &coordinator)
{
    Q_ASSERT(menu);
    const QPointer<SourcePicker> self(this);
    const std::weak_ptr<SessionCoordinator> weak = coordinator;
    // The menu is both the action's parent and the connection's context, so the entry ends with
    // the menu. Picker and space are checked on the click as well, since the menu may outlive
    // either of them.
    QAction *files = menu->addAction(addFilesText(), menu, [self, weak] {
        if (const auto open = weak.lock(); self && open)
            self->addFilesToCurrent(open);
    });
    files->setObjectName(QStringLiteral("sourcePicker.addFiles"));
    QAction *folder = menu->addAction(addFolderText(), menu, [self, weak] {
        if (const auto open = weak.lock(); self && open)
            self->addFolderToCurrent(open);
    });
    folder->setObjectName(QStringLiteral("sourcePicker.addFolder"));
}

void SourcePicker::pickExportRoot(const std::shared_ptr<SessionCoordinator> &coordinator,
                                  const std::optional<QSet<QString>> &cardIds)
{
    Q_ASSERT(coordinator);
    const QPointer<SourcePicker> self(this);
    const std::weak_ptr<SessionCoordinator> weak = coordinator;
    // cardIds is captured by value, so the selection is the one made when the panel opened, and it
    // reaches both operations unchanged.
    m_panels.open(m_window, SourcePanelClient::Panel::ExportRoot, [self, weak, cardIds](const QList<QUrl> &urls) {
        const std::shared_ptr<SessionCoordinator> open = weak.lock();
        if (!self || !open || urls.isEmpty())
            return;
        const QUrl root = urls.first();
        const SourcePickerOperations &operations = self->m_operations;
        // A missing operation and one that returns no value are treated alike: there are no names,
        // so nothing is exported. An empty hash is a value and does go on to the export.
        const std::optional<QHash<QString, QString>> names =
            operations.suggestedSubdirNames ? operations.suggestedSubdirNames(*open, cardIds, root) : std::nullopt;
        if (!names) {
            // The user chose a folder and would otherwise see nothing happen.
            SpaceParts(open).showCanvasUndoHint(exportNamesUnavailableText());
            // Leaves before exportSelection, which keeps the hint's statement true that no file
            // was exported.
            return;
        }
        // Gets the same root and cards the names were suggested for, so names and export belong
        // together.
        if (operations.exportSelection)
            operations.exportSelection(*open, cardIds, root, *names);
    });
}

void SourcePicker::pickGroupDestination(const std::shared_ptr<SessionCoordinator> &coordinator,
                                        const QString &groupId)
{
    Q_ASSERT(coordinator);
    const QPointer<SourcePicker> self(this);
    const std::weak_ptr<SessionCoordinator> weak = coordinator;
    m_panels.open(m_window, SourcePanelClient::Panel::GroupDestination, [self, weak, groupId](const QList<QUrl> &urls) {
        // The space may have closed, or stopped taking changes, while the panel was open: the audit refuses then.
        const std::shared_ptr<SessionCoordinator> open = weak.lock();
        if (!self || !open || urls.isEmpty() || !urls.first().isLocalFile())
            return;
        // cleanPath settles the spelling before the path is handed over: "/a/b/../c/" becomes
        // "/a/c". It works on the text alone and does not resolve symbolic links.
        SpaceParts(open).audit().setGroupDestination(groupId, QDir::cleanPath(urls.first().toLocalFile()));
    });
}

} // namespace zelvo
