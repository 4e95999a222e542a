#include "kit/coordinator/core/canvas_row_sharing.h"

#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <optional>

namespace zelvo {

namespace {

/// `text` takes `shared`'s storage when the two are equal.
void rowSharingShareEqual(QString &text, const QString &shared)
{
    if (text == shared)
        text = shared;
}
void rowSharingShareEqual(std::optional<QString> &text, const std::optional<QString> &shared)
{
    if (text && shared && *text == *shared)
        *text = *shared;
}

/// The ids and names a row holds in common with the published row of its id, where the row itself changed since.
void rowSharingShareParts(CardRecord &row, const CardRecord &published)
{
    rowSharingShareEqual(row.id, published.id);
    rowSharingShareEqual(row.sessionId, published.sessionId);
    rowSharingShareEqual(row.fileRefId, published.fileRefId);
    rowSharingShareEqual(row.groupId, published.groupId);
    rowSharingShareEqual(row.slot, published.slot);
}
void rowSharingShareParts(GroupRecord &row, const GroupRecord &published)
{
    rowSharingShareEqual(row.id, published.id);
    rowSharingShareEqual(row.sessionId, published.sessionId);
    rowSharingShareEqual(row.name, published.name);
    rowSharingShareEqual(row.parentId, published.parentId);
    rowSharingShareEqual(row.slot, published.slot);
}
void rowSharingShareParts(AssociationRecord &row, const AssociationRecord &published)
{
    rowSharingShareEqual(row.id, published.id);
    rowSharingShareEqual(row.sessionId, published.sessionId);
}

/// The published rows of one table, found by id: most often at the same place in the list, else through a table made
/// the first time one is not.
template<typename Record>
class RowSharingPublishedRows
{
public:
    explicit RowSharingPublishedRows(const QList<Record> &rows) : m_rows(rows) {}

    const Record *find(const QString &id, qsizetype position)
    {
        if (position < m_rows.size() && m_rows.at(position).id == id)
            return &m_rows.at(position);
        if (m_rows.isEmpty())
            return nullptr;
        if (m_byId.isEmpty()) {
            m_byId.reserve(m_rows.size());
            for (qsizetype i = 0; i < m_rows.size(); ++i)
                m_byId.insert(m_rows.at(i).id, i);
        }
        const auto found = m_byId.constFind(id);
        return found != m_byId.cend() ? &m_rows.at(*found) : nullptr;
    }

private:
    const QList<Record> &m_rows;
    QHash<QString, qsizetype> m_byId;
};

template<typename Record>
void rowSharingShareList(QList<Record> &rows, const QList<Record> &published, const QString &sessionId)
{
    // Commonly the snapshot shows every row as stored: the list itself is then shared, and costs nothing twice.
    if (rows == published) {
        rows = published;
        return;
    }
    RowSharingPublishedRows<Record> publishedRows(published);
    for (qsizetype position = 0; position < rows.size(); ++position) {
        Record &row = rows[position];
        if (const Record *before = publishedRows.find(row.id, position)) {
            if (row == *before) {
                row = *before;
                continue;
            }
            rowSharingShareParts(row, *before);
        }
        rowSharingShareEqual(row.sessionId, sessionId);
    }
}

} // namespace

void shareCanvasRowsWithSnapshot(CanvasUndoSnapshot &rows, const CanvasSnapshot &snapshot)
{
    // One string of the space's id for the rows the snapshot does not hold (trashed files' cards, say).
    QString sessionId;
    if (!snapshot.cards.isEmpty())
        sessionId = snapshot.cards.first().sessionId;
    else if (!snapshot.groups.isEmpty())
        sessionId = snapshot.groups.first().sessionId;
    rowSharingShareList(rows.groups, snapshot.groups, sessionId);
    rowSharingShareList(rows.cards, snapshot.cards, sessionId);
    rowSharingShareList(rows.associations, snapshot.associations, sessionId);
}

CanvasUndoSnapshot readCanvasRowsSharingWith(DatabaseQueue &db, const QString &sessionId,
                                             const CanvasSnapshot &sharingWith)
{
    CanvasUndoSnapshot rows =
        db.read([&](Database &database) { return readCanvasUndoSnapshot(database, sessionId, QDateTime()); });
    shareCanvasRowsWithSnapshot(rows, sharingWith);
    return rows;
}

} // namespace zelvo
