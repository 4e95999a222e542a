/*
 * Works out the put-back menu state for a list of shelf entries. The ids are collected first,
 * their destinations are looked up together, and the policy then judges them one id at a time.
 */
#include "app/shelf/shelf_put_back_states.h"

#include "app/shelf/shelf_log.h"
#include "kit/base/caught_exception.h"

#include <QStringList>

namespace zelvo {

QHash<QString, ShelfPutBackPolicy::MenuState> readShelfPutBackStates(const std::shared_ptr<DatabaseQueue> &db,
                                                                     const std::vector<ShelfStore::Entry> &entries)
{
    QStringList ids;
    ids.reserve(qsizetype(entries.size()));
    for (const ShelfStore::Entry &entry : entries)
        ids.append(entry.item.id);
    QHash<QString, ShelfStore::PutBackDestination> destinations;
    try {
        // An empty shelf skips the query.
        if (!ids.isEmpty())
            destinations = ShelfStore(db).putBackDestinations(ids);
    } catch (...) {
        // The assignment did not happen if the lookup threw, so `destinations` is still empty and
        // the loop below yields hidden for each id.
        logCaughtException(lcShelfPanel(), "ShelfPanelModel", QStringLiteral("put back destination lookup failed"));
    }
    QHash<QString, ShelfPutBackPolicy::MenuState> states;
    states.reserve(ids.size());
    // Walks the ids and not the destinations, so an entry without a destination still gets a
    // state.
    for (const QString &id : std::as_const(ids)) {
        const auto found = destinations.constFind(id);
        states.insert(id, ShelfPutBackPolicy::menuState(found == destinations.cend()
                                                            ? std::nullopt
                                                            : std::optional<ShelfStore::PutBackDestination>(*found)));
    }
    return states;
}

} // namespace zelvo
