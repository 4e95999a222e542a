/*
 * Walks the template once, copying the text before each placeholder and then its argument; the
 * search resumes in the template, never in the result, and surplus arguments are dropped.
 */
#include "kit/base/placeholder_fill.h"

#include <QStringView>

namespace zelvo {

QString fillPlaceholdersInOrder(const QString &templateText, const QStringList &arguments)
{
    QString result;
    qsizetype from = 0;
    for (const QString &argument : arguments) {
        const qsizetype at = templateText.indexOf(QStringLiteral("%@"), from);
        if (at < 0)
            break;
        result += QStringView(templateText).mid(from, at - from);
        result += argument;
        from = at + 2;
    }
    result += QStringView(templateText).mid(from);
    return result;
}

} // namespace zelvo
