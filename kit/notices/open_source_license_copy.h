#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// The labels the notices viewer shows for a component's licence value.
class OpenSourceLicenseCopy final
{
public:
    OpenSourceLicenseCopy() = delete;
    using Context = KitTextContext;

    /// The translated label of three licence values ("MIT + bundled notices", "BSD + bundled notices",
    /// "MIT (modified)", compared exactly); any other value comes back unchanged.
    static QString licenseType(const QString &license, const Context &context = Context::current());

    /// Every source text of this table, for the catalog checks.
    static QList<const char *> sourceTexts();
};

} // namespace zelvo
