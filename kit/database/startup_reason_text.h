#pragma once

#include <QString>
#include <QStringList>

namespace zelvo::DatabaseManager {

/// A start-up failure reason in the interface language: `sourceText` is its Chinese source, marked with
/// QT_TRANSLATE_NOOP("Kit", …) so that it is kept in the core catalogs, and its "%@" placeholders take `arguments` in
/// order. Returns the filled text.
using StartupReasonLookup = QString (*)(const char *sourceText, const QStringList &arguments);

/// The database library sits below the text catalogs, so whoever shows start-up failures installs the catalogs'
/// lookup here before the database opens. `nullptr` restores the default, which fills the source text as it stands.
/// Safe from any thread.
void installStartupReasonLookup(StartupReasonLookup lookup);

/// The reason through the installed lookup.
QString startupReasonText(const char *sourceText, const QStringList &arguments = {});

} // namespace zelvo::DatabaseManager
