#pragma once

// Finding the rows of an earlier reading by id, for a reading of the same rows that shares their storage.

#include <QHash>
#include <QList>
#include <QString>

namespace zelvo {

/// Each row's place in `rows`, by id.
template<typename Record>
QHash<QString, qsizetype> positionsById(const QList<Record> &rows)
{
    QHash<QString, qsizetype> positions;
    positions.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        positions.insert(rows.at(i).id, i);
    return positions;
}

/// The rows of one table (cards, groups, links) of an earlier reading, found by id: most often at the same place in
/// the list as in the reading that looks for them, else through a table made the first time one is not. Holds
/// `rows` by reference: they must outlive it.
template<typename Record>
class RowsById
{
public:
    explicit RowsById(const QList<Record> &rows) : m_rows(rows) {}

    /// The row of `id`, looked for first at `position`; null when there is none.
    const Record *find(const QString &id, qsizetype position)
    {
        if (position < m_rows.size() && m_rows.at(position).id == id)
            return &m_rows.at(position);
        if (m_rows.isEmpty())
            return nullptr;
        if (m_byId.isEmpty())
            m_byId = positionsById(m_rows);
        const auto found = m_byId.constFind(id);
        return found != m_byId.cend() ? &m_rows.at(*found) : nullptr;
    }

private:
    const QList<Record> &m_rows;
    QHash<QString, qsizetype> m_byId;
};

} // namespace zelvo
