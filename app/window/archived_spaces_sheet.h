#pragma once

#include "kit/database/session_record.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zelvo {

class ConfirmationDialog;

/// What the archived-spaces sheet reads and calls; the window binds them to the application model.
struct ArchivedSpacesSheetBindings
{
    /// The archived spaces in list order as last read; an empty list when the read fails. Answers at once.
    std::function<std::vector<SessionRecord>()> archivedSpaces;
    /// Reads the list and the undoability again off the GUI thread; the task ends once `archivedSpaces` and
    /// `canUndo` answer from the new read. None: what they answer is always current.
    std::function<QCoro::Task<void>()> refresh;
    /// Whether undo and restore are possible now (not while the open space places imported files).
    std::function<bool()> canModify = [] { return true; };
    /// The help of undo and restore while they are disabled.
    std::function<std::optional<QString>()> modifyUnavailableReason = [] { return std::optional<QString>(); };
    /// Whether the space has an applied plan to undo, as last read. Answers at once.
    std::function<bool(const QString &spaceId)> canUndo;
    /// Undoes the space's last applied plan; the task answers whether it was undone (the files move meanwhile).
    std::function<QCoro::Task<bool>(const QString &spaceId)> onUndo;
    /// Makes the space active again; the task answers whether it was (the status is written meanwhile).
    std::function<QCoro::Task<bool>(const QString &spaceId)> onReactivate;
    /// Removes the space; the task answers whether it was removed.
    std::function<QCoro::Task<bool>(const QString &spaceId)> onRemove;
    /// The removal confirmation's text; read when the removal is asked for.
    std::function<QCoro::Task<QString>(const QString &spaceId)> removalMessage;
};

/// The window-modal sheet that lists the archived spaces with undo, restore and remove per space. It reads the list
/// when shown and after each action: the rows last read show at once, and again once the read off the GUI thread
/// came back. A failure stays under its row until another replaces it. Escape or the close button dismisses it; a
/// successful undo or restore does too.
class ArchivedSpacesSheet final : public QDialog
{
    Q_OBJECT

public:
    ArchivedSpacesSheet(ArchivedSpacesSheetBindings bindings, QWidget *parent = nullptr);
    ~ArchivedSpacesSheet() override;

    /// Rebuilds the rows from the list as last read and asks for it to be read again; the rows are rebuilt once more
    /// when the read came back (the window calls it when what the bindings answer changes).
    void reload();
    /// Whether a read asked for by `reload` has not come back yet.
    bool isRefreshing() const { return m_refreshesRunning > 0; }
    /// The spaces shown now.
    const std::vector<SessionRecord> &shownSpaces() const { return m_spaces; }
    /// The removal confirmation while one is open.
    ConfirmationDialog *removalConfirmation() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct RowFailure
    {
        QString id;
        QString message;
    };
    class Row;

    /// Takes the list as last read and rebuilds the rows.
    void showLastRead();
    void rebuild();
    void undo(const QString &id);
    void reactivate(const QString &id);
    void requestRemoval(const SessionRecord &record);
    void openRemovalConfirmation(const SessionRecord &record, const QString &message);
    void refreshColors();

    ArchivedSpacesSheetBindings m_bindings;
    std::vector<SessionRecord> m_spaces;
    std::optional<RowFailure> m_failure;
    QString m_pendingRemovalMessage;
    QPointer<ConfirmationDialog> m_confirmation;
    /// The confirmation's text is being read; a second request waits for nothing.
    bool m_readingRemovalMessage = false;
    /// Reads asked for by `reload` that have not come back.
    int m_refreshesRunning = 0;
    /// A read asked for by `reload` came back once: an empty list is then the empty state, not a list still unread.
    bool m_readOnce = false;

    QStackedLayout *m_content = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_waiting = nullptr;
    QLabel *m_emptySymbol = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listPanel = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace zelvo
