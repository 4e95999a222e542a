/*
 * Puts the exception being handled into words, and logs those words under a category.
 */
#include "kit/base/caught_exception.h"

#include <QLoggingCategory>

#include <exception>

namespace zelvo {

QString describeCaughtException()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return QStringLiteral("no exception");
    // An exception_ptr cannot be asked for its type, so it is thrown again and sorted by the
    // handlers, which let nothing escape.
    try {
        std::rethrow_exception(current);
    } catch (const std::exception &error) {
        // Our own errors derive from std::exception through zelvo::Error; what() is UTF-8 for both.
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("an exception of an unknown type");
    }
}

void logCaughtException(const QLoggingCategory &category, const char *sourceTag, const QString &context)
{
    const QString text = describeCaughtException();
    // A QMessageLogger used directly does not check the category, so a disabled one would still
    // print without this test.
    if (category.isWarningEnabled()) {
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote()
            << QStringLiteral("[%1] %2: %3").arg(QLatin1String(sourceTag), context, text);
    }
}

} // namespace zelvo
