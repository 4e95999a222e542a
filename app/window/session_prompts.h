#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace zelvo {

class ConfirmationDialog;
class GroupRenameDialog;
class SessionCoordinator;
class SpaceParts;
class SessionPromptOperations;
struct GroupEdit;
struct GroupRecord;

/// The prompts an open space raises over its window: the group rename, the trash, dissolve and remove
/// confirmations and the dock's open confirmation. Each exists exactly while its pending value is set in the
/// coordinator; its buttons (and Escape) call the matching operation. Titles and counts are read afresh on every
/// change of the space.
class SessionPrompts final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *trashIdentifier = "sessionWindow.trashConfirmation";
    static constexpr const char *dissolveIdentifier = "sessionWindow.dissolveGroupConfirmation";
    static constexpr const char *removeIdentifier = "sessionWindow.removeGroupConfirmation";
    static constexpr const char *appDockOpenIdentifier = "sessionWindow.appDockOpenConfirmation";

    SessionPrompts(QWidget *window, const std::shared_ptr<SessionCoordinator> &coordinator,
                   std::shared_ptr<SessionPromptOperations> operations);
    ~SessionPrompts() override;

    /// The name of the group with that id; "组" for no id or a group that is gone.
    static QString groupName(const QList<GroupRecord> &groups, const std::optional<QString> &groupId);

    /// Reads the coordinator again and shows, updates or withdraws the prompts.
    void sync();

    GroupRenameDialog *renameDialog() const { return m_rename; }
    ConfirmationDialog *trashDialog() const { return m_trash; }
    ConfirmationDialog *dissolveDialog() const { return m_dissolve; }
    ConfirmationDialog *removeDialog() const { return m_remove; }
    ConfirmationDialog *appDockOpenDialog() const { return m_appDockOpen; }
    /// The text the rename field starts with.
    QString renameText() const { return m_renameText; }

private:
    void syncRename(const SpaceParts &space);
    void syncTrash(const SpaceParts &space);
    void syncDissolve(const SpaceParts &space);
    void syncRemove(const SpaceParts &space);
    void syncAppDockOpen(const SpaceParts &space);
    ConfirmationDialog *makeConfirmation(const QString &identifier, bool destructive, void (SessionPromptOperations::*
                                         confirm)(), void (SessionPromptOperations::*cancel)());
    static void present(QDialog *dialog);

    QPointer<QWidget> m_window;
    std::weak_ptr<SessionCoordinator> m_coordinator;
    std::shared_ptr<SessionPromptOperations> m_operations;
    std::optional<QString> m_lastRenameGroupId;
    QString m_renameText;
    QPointer<GroupRenameDialog> m_rename;
    QPointer<ConfirmationDialog> m_trash;
    QPointer<ConfirmationDialog> m_dissolve;
    QPointer<ConfirmationDialog> m_remove;
    QPointer<ConfirmationDialog> m_appDockOpen;
};

} // namespace zelvo
