/*
 * Answers the version text that the build passes in as ZELVO_VERSION.
 */
#include "kit/base/version.h"

#include <QString>

namespace zelvo {

QString applicationVersion()
{
    return QStringLiteral(ZELVO_VERSION);
}

} // namespace zelvo
