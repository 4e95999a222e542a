/*
 * Looks up a licence value in one fixed table to find its translated label, and lists that table's
 * labels for checking.
 */
#include "kit/notices/open_source_license_copy.h"

#include <QtGlobal>

namespace zelvo {
namespace {

struct LicenseLabel
{
    const char *value;
    // `QT_TRANSLATE_NOOP` only marks the text for extraction; `licenseType` asks the context for
    // the translation at each call.
    const char *label;
};

// The label's parentheses are full-width, the manifest value's ASCII.
constexpr LicenseLabel licenseLabels[] = {
    {"MIT + bundled notices", QT_TRANSLATE_NOOP("Kit", "MIT 及附带声明")},
    {"BSD + bundled notices", QT_TRANSLATE_NOOP("Kit", "BSD 及附带声明")},
    {"MIT (modified)", QT_TRANSLATE_NOOP("Kit", "MIT（修改版）")},
};

} // namespace

QString OpenSourceLicenseCopy::licenseType(const QString &license, const Context &context)
{
    for (const LicenseLabel &entry : licenseLabels) {
        if (license == QLatin1String(entry.value))
            return context.text(entry.label);
    }
    return license;
}

// Built from the same table as the lookup, so a new row appears in both.
QList<const char *> OpenSourceLicenseCopy::sourceTexts()
{
    QList<const char *> texts;
    for (const LicenseLabel &entry : licenseLabels)
        texts.append(entry.label);
    return texts;
}

} // namespace zelvo
