/*
 * Reduces a text of any length to a fixed-length key that depends on nothing else.
 */
#include "kit/relations/relation_key_hash.h"

#include <QCryptographicHash>

namespace zelvo {

QString RelationKeyHash::stable(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

} // namespace zelvo
