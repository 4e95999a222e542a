#pragma once

// Where the cards of each file stand, for the edges: an edge joins two files, and is drawn from the topmost card of
// each. Plain data, so a large space's first application can have it made on a worker while the snapshot is read.

#include "kit/database/card_record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo {

struct CanvasCardsByFile
{
    /// The cards of each file, by stacking order then by id, both descending.
    QHash<QString, QStringList> cardIdsByRefId;
    QHash<QString, QString> refIdByCardId;
    /// The stacking order each card was placed in its file's list by.
    QHash<QString, qint64> zOrderByCardId;
    /// How many files have more than one card.
    qsizetype multiPlacementRefCount = 0;

    /// Made from the cards (each id once). Any thread.
    static CanvasCardsByFile of(const QList<CardRecord> &cards);
};

/// The indexes made ahead, with the cards they were made from.
struct PreparedCanvasCardsByFile
{
    QList<CardRecord> cards;
    CanvasCardsByFile index;
};

} // namespace zelvo
