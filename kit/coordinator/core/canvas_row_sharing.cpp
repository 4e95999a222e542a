#include "kit/coordinator/core/canvas_row_sharing.h"

#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/rows_by_id.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QList>

#include <algorithm>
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
template<typename Record>
void rowSharingShareIds(Record &row, const Record &published)
{
    rowSharingShareEqual(row.id, published.id);
    rowSharingShareEqual(row.sessionId, published.sessionId);
}
void rowSharingShareParts(CardRecord &row, const CardRecord &published)
{
    rowSharingShareIds(row, published);
    rowSharingShareEqual(row.fileRefId, published.fileRefId);
    rowSharingShareEqual(row.groupId, published.groupId);
    rowSharingShareEqual(row.slot, published.slot);
}
void rowSharingShareParts(GroupRecord &row, const GroupRecord &published)
{
    rowSharingShareIds(row, published);
    rowSharingShareEqual(row.name, published.name);
    rowSharingShareEqual(row.parentId, published.parentId);
    rowSharingShareEqual(row.slot, published.slot);
}
void rowSharingShareParts(AssociationRecord &row, const AssociationRecord &published)
{
    rowSharingShareIds(row, published);
}

/// A row read again takes the storage of its published row: the whole row when it holds the same values, else the
/// ids and names the two have in common; the space's id in any case.
template<typename Record>
void rowSharingShareRow(Record &row, const Record *published, const QString &sessionId)
{
    if (published) {
        if (row == *published) {
            row = *published;
            return;
        }
        rowSharingShareParts(row, *published);
    }
    rowSharingShareEqual(row.sessionId, sessionId);
}

/// Collects the rows of one table as they are read, sharing the published rows' storage. While the rows read are the
/// published rows at the same places nothing is kept but their count, and when the read ends there the published
/// list itself is the answer: the common read allocates nothing that lasts, and frees each row's texts before the
/// next row's are made, so that it leaves no litter of freed blocks in its worker's arena either.
template<typename Record>
class RowSharingCollector
{
public:
    RowSharingCollector(const QList<Record> &published, const QString &sessionId)
        : m_published(published), m_finder(published), m_sessionId(sessionId)
    {
    }

    void take(Record row)
    {
        if (m_asPublished) {
            if (m_count < m_published.size() && m_published.at(m_count) == row) {
                ++m_count;
                return;
            }
            // The first row that differs: the rows so far are the published ones, and the rest are collected.
            m_asPublished = false;
            m_rows.reserve(std::max(m_published.size(), m_count) + rowSharingRoom);
            m_rows.append(m_published.cbegin(), m_published.cbegin() + m_count);
        }
        rowSharingShareRow(row, m_finder.find(row.id, m_rows.size()), m_sessionId);
        m_rows.append(std::move(row));
    }

    QList<Record> finish()
    {
        if (m_asPublished) {
            if (m_count == m_published.size())
                return m_published;
            return QList<Record>(m_published.cbegin(), m_published.cbegin() + m_count);
        }
        // Room left over from a read that outgrew its guess is given back: the rows are kept while the space is open.
        if (m_rows.capacity() - m_rows.size() > rowSharingRoom + m_rows.size() / 8)
            m_rows.squeeze();
        return std::move(m_rows);
    }

private:
    /// Room for a few rows written since the snapshot was read, so that they do not make the list grow by half.
    static constexpr qsizetype rowSharingRoom = 64;

    const QList<Record> &m_published;
    RowsById<Record> m_finder;
    const QString &m_sessionId;
    bool m_asPublished = true;
    qsizetype m_count = 0;
    QList<Record> m_rows;
};

template<typename Record>
void rowSharingShareList(QList<Record> &rows, const QList<Record> &published, const QString &sessionId)
{
    RowSharingCollector<Record> collector(published, sessionId);
    for (Record &row : rows)
        collector.take(std::move(row));
    rows = collector.finish();
}

/// One string of the space's id, for the rows the snapshot does not hold (trashed files' cards, say).
QString rowSharingSessionId(const CanvasSnapshot &snapshot)
{
    if (!snapshot.cards.isEmpty())
        return snapshot.cards.first().sessionId;
    if (!snapshot.groups.isEmpty())
        return snapshot.groups.first().sessionId;
    return {};
}

} // namespace

CanvasUndoSnapshot readCanvasRowsSharingWith(DatabaseQueue &db, const QString &sessionId,
                                             const CanvasSnapshot &sharingWith)
{
    const QString spaceId = rowSharingSessionId(sharingWith);
    const DatabaseQueue::SinglePassReads singlePass;
    return db.read([&](Database &database) {
        // Each row is shared or kept as it is decoded: the read never holds the space's rows twice.
        RowSharingCollector<GroupRecord> groups(sharingWith.groups, spaceId);
        RowSharingCollector<CardRecord> cards(sharingWith.cards, spaceId);
        readCanvasRowsEach(
            database, sessionId, [&groups](GroupRecord group) { groups.take(std::move(group)); },
            [&cards](CardRecord card) { cards.take(std::move(card)); });
        CanvasUndoSnapshot rows;
        rows.groups = groups.finish();
        rows.cards = cards.finish();
        rows.associations = readCanvasAssociations(database, sessionId);
        rowSharingShareList(rows.associations, sharingWith.associations, spaceId);
        return rows;
    });
}

} // namespace zelvo
