#pragma once

// Which groups show their cards as themselves, at their own places, worked out from the stored shape of the groups
// alone: the same answer for a read that decodes only a few columns and for one that holds whole records.

#include "kit/database/group_record.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

/// The stored shape of a group, as far as whether its cards show as themselves.
struct GroupShowingRow
{
    std::optional<QString> parentId;
    /// Whether the group itself draws its members as cards (see `groupDrawsItsCards`).
    bool showsCards = false;
};

/// Whether a group of this kind, style and state draws its members as cards: an open plain group drawn as cards.
inline bool groupDrawsItsCards(GroupRecord::Kind kind, GroupRecord::DisplayStyle style, bool collapsed)
{
    return kind == GroupRecord::Kind::Plain && style == GroupRecord::DisplayStyle::Cards && !collapsed;
}

/// The groups whose cards show as themselves at their own places: groups that draw their cards, inside such groups
/// all the way up (a parent that is not among `groups` ends the walk). A cycle in damaged rows counts as hidden.
QSet<QString> groupsShowingCards(const QHash<QString, GroupShowingRow> &groups);

} // namespace zelvo
