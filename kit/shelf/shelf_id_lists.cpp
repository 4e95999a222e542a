/*
 * Packs ids into one JSON text and drops repeats, with a set to test for earlier ids and a list to
 * keep order: b, a, b gives b, a.
 */
#include "kit/shelf/shelf_id_lists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace zelvo {

QString shelfJsonIdList(const QStringList &ids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

QStringList shelfDistinctIds(const QStringList &ids)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.append(id);
        }
    }
    return distinct;
}

} // namespace zelvo
