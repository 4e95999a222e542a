#pragma once

#include "kit/vocabulary/kit_text_argument.h"

#include <QList>
#include <QString>

namespace zelvo {

/// The printf forms of the core texts, filled in one pass: "%@" (a text), "%d", "%ld", "%lld" (an integer), the
/// positional forms "%1$@", "%2$lld", … and "%%". Substituted text is never scanned again, so a name that contains
/// "%1" or "%@" stays as it is (chained QString::arg() would substitute inside it).
class KitTextFormatter final
{
public:
    KitTextFormatter() = delete;

    /// Placeholders without a position take the arguments in order; a positional one takes the argument at that
    /// (1-based) position. A placeholder without a matching argument, and any other '%' form, stays as written.
    static QString format(QStringView format, const QList<KitTextArgument> &arguments);
};

} // namespace zelvo
