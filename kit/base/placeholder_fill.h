#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

/// The template with each "%@" replaced, in order, by the next argument, in one pass: an argument is inserted as it
/// is, so a "%@" inside it stays. Placeholders beyond the arguments stay as written.
QString fillPlaceholdersInOrder(const QString &templateText, const QStringList &arguments);

} // namespace zelvo
