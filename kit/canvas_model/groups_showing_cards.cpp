/*
 * Walks from each group up its parents and keeps the group only if it and every ancestor found in
 * the map show their cards.
 */
#include "kit/canvas_model/groups_showing_cards.h"

namespace zelvo {

QSet<QString> groupsShowingCards(const QHash<QString, GroupShowingRow> &groups)
{
    QSet<QString> showing;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        bool shows = true;
        const GroupShowingRow *group = &it.value();
        // A cycle in damaged rows ends the walk: its groups count as hidden.
        for (qsizetype steps = 0;; ++steps) {
            // A walk without a cycle visits each group at most once, so its step count stays below
            // the number of groups; exceeding that number proves a repeat.
            if (!group->showsCards || steps > groups.size()) {
                shows = false;
                break;
            }
            if (!group->parentId)
                break;
            const auto parent = groups.constFind(*group->parentId);
            if (parent == groups.cend())
                break;
            group = &parent.value();
        }
        if (shows)
            showing.insert(it.key());
    }
    return showing;
}

} // namespace zelvo
