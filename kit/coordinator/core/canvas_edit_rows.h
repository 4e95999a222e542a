#pragma once

// Reads of the stored canvas rows that the editing steps share.

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/store/session_store.h"

#include <QList>

#include <optional>
#include <utility>

namespace zelvo::canvas_edit_rows {

/// The first row (card or group) with the id; null when none has it.
template<typename Row>
const Row *findById(const QList<Row> &rows, const QString &id)
{
    for (const Row &row : rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

/// The stored group with the id; none when there is none. Throws the store's error.
inline std::optional<GroupRecord> storedGroup(const SessionStore &store, const QString &sessionId,
                                              const QString &groupId)
{
    for (const GroupRecord &group : store.groups(sessionId)) {
        if (group.id == groupId)
            return group;
    }
    return std::nullopt;
}

/// The space's stored groups and cards, each in one read. Throws the store's error.
inline std::pair<QList<GroupRecord>, QList<CardRecord>> storedRows(const SessionStore &store, const QString &sessionId)
{
    const std::vector<GroupRecord> groups = store.groups(sessionId);
    const std::vector<CardRecord> cards = store.cards(sessionId);
    return {QList<GroupRecord>(groups.begin(), groups.end()), QList<CardRecord>(cards.begin(), cards.end())};
}

} // namespace zelvo::canvas_edit_rows
