#include "kit/base/ids.h"

#include <QString>
#include <QUuid>

namespace zelvo {

QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace zelvo
