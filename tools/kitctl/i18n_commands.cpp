// `kitctl i18n catalogs [--dir DIR]`: per text catalog of the translation files (resources/i18n of the source tree,
// or DIR), its entry count and the entries without a finished English form, without a Chinese display form, or with
// placeholders that differ from their source's. One JSON line a catalog.

#include "tools/kitctl/kitctl.h"

#include "kit/vocabulary/translation_catalog_audit.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

constexpr const char *i18nUsage = "usage: kitctl i18n catalogs [--dir DIR]\n";

nlohmann::json i18nTexts(const QStringList &texts)
{
    nlohmann::json list = nlohmann::json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

int runI18nCatalogs(const QStringList &args)
{
    const ParsedArguments arguments =
        parseArguments(args, {QString::fromLatin1(i18nUsage), {QStringLiteral("dir")}, {}, 0, 0, DatabaseUse::None});
    const QString folder = arguments.option(QStringLiteral("dir")).value_or(QStringLiteral(ZELVO_I18N_SOURCE_FOLDER));
    const QStringList names = TranslationCatalogAudit::catalogNames(folder);
    if (names.isEmpty())
        throw CommandError(QStringLiteral("noCatalogs"), QStringLiteral("%1 holds no translation files").arg(folder));
    for (const QString &name : names) {
        const TranslationCatalogAudit::Report report = [&] {
            try {
                return TranslationCatalogAudit::audit(folder, name);
            } catch (const TranslationCatalogAudit::ReadError &error) {
                throw CommandError(QStringLiteral("unreadableCatalog"), QString::fromUtf8(error.what()));
            }
        }();
        printLine(nlohmann::json{{"catalog", report.catalog.toStdString()},
                                 {"entries", report.entries},
                                 {"withoutEnglish", i18nTexts(report.withoutEnglish)},
                                 {"withoutChinese", i18nTexts(report.withoutChinese)},
                                 {"placeholdersDiffer", i18nTexts(report.placeholdersDiffer)}}
                      .dump());
    }
    return kExitSuccess;
}

int runI18n(const QStringList &args)
{
    return dispatchSubcommand("i18n", i18nUsage, {{QStringLiteral("catalogs"), runI18nCatalogs}}, args);
}

const Registrar i18nCommand({"i18n", "audits the text catalogs: entries without English or Chinese forms", runI18n});

} // namespace

} // namespace zelvo::kitctl
