/*
 * Stores QString messages as UTF-8, so what() can return a pointer without converting.
 */
#include "kit/base/error.h"

#include <QString>

namespace zelvo {

Error::Error(const QString &message)
    : m_what(message.toStdString())
{
}

void Error::setMessage(const QString &message)
{
    m_what = message.toStdString();
}

} // namespace zelvo
