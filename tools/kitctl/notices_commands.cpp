// `kitctl notices list|text ID|label VALUE [--dir DIR]`: the open-source notices the application carries (or those
// of another resource folder holding an "OpenSourceLicenses" folder).

#include "tools/kitctl/kitctl.h"

#include "kit/notices/open_source_license_catalog.h"
#include "kit/notices/open_source_license_copy.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

// Serves three subcommands over the catalog of open-source notices, each printing one line of
// JSON. `runNotices` hands the words to `dispatchSubcommand`, which picks the handler. Listing and
// text first go through `noticesCatalog` for parsing and loading, while the label handler parses
// for itself and needs no catalog. Catalog errors are rethrown as `CommandError` with a code from
// `noticesCaseName`, so a script can tell the causes apart.
constexpr const char *noticesUsage = "usage: kitctl notices list|text ID|label VALUE [--dir DIR]";

// These names become the error codes of the command, so renaming one changes what callers see.
QString noticesCaseName(OpenSourceLicenseError::Case errorCase)
{
    switch (errorCase) {
    case OpenSourceLicenseError::Case::NoSuchFile:
        return QStringLiteral("noSuchFile");
    case OpenSourceLicenseError::Case::InvalidFileName:
        return QStringLiteral("invalidFileName");
    case OpenSourceLicenseError::Case::ReadFailed:
        return QStringLiteral("readFailed");
    case OpenSourceLicenseError::Case::NotUTF8:
        return QStringLiteral("notUTF8");
    // Leaves the switch for the final return, which also gives a value outside the listed cases a
    // name.
    case OpenSourceLicenseError::Case::DecodeFailed:
        break;
    }
    return QStringLiteral("decodeFailed");
}

/// Parses the words after the subcommand and loads the catalog named by `--dir` (the embedded one without it).
std::pair<ParsedArguments, OpenSourceLicenseCatalog> noticesCatalog(const QStringList &args, qsizetype positional)
{
    // The count is passed as both least and most, so it is exact: 0 for `list`, 1 for `text`.
    // Parsing stays outside the `try`, because only the loading of the catalog throws the error
    // translated below.
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(noticesUsage), {QStringLiteral("dir")}, {}, positional, positional, DatabaseUse::None});
    try {
        // The argument of `value_or` is evaluated even when `--dir` is given, so
        // `applicationResourceFolder()` runs either way.
        return {arguments, OpenSourceLicenseCatalog::bundled(arguments.option(QStringLiteral("dir"))
                                                                 .value_or(OpenSourceLicenseCatalog::applicationResourceFolder()))};
    } catch (const OpenSourceLicenseError &error) {
        throw CommandError(noticesCaseName(error.errorCase()), QString::fromUtf8(error.what()));
    }
}

int runNoticesList(const QStringList &args)
{
    const auto [arguments, catalog] = noticesCatalog(args, 0);
    // Starts as an array so that a catalog without entries prints [] and not null.
    nlohmann::json entries = nlohmann::json::array();
    for (const auto &entry : catalog.entries) {
        // "license" is the value as the catalog holds it and "label" is derived from it by the
        // same call that `notices label` uses, so the two subcommands agree.
        entries.push_back({{"id", entry.id.toStdString()},
                           {"name", entry.name.toStdString()},
                           {"version", entry.version.toStdString()},
                           {"license", entry.license.toStdString()},
                           {"label", OpenSourceLicenseCopy::licenseType(entry.license).toStdString()},
                           {"file", entry.file.toStdString()}});
    }
    printLine(entries.dump());
    return kExitSuccess;
}

int runNoticesText(const QStringList &args)
{
    const auto [arguments, catalog] = noticesCatalog(args, 1);
    // A null pointer means that the id is unknown. It has to be ruled out before the entry is
    // dereferenced below.
    const auto *entry = catalog.entry(arguments.positional.first());
    if (!entry)
        throw CommandError(QStringLiteral("unknownEntry"),
                           QStringLiteral("no notice has the id %1").arg(arguments.positional.first()));
    // The text is fetched only now, after the `try` in `noticesCatalog` has ended, so its errors
    // need a translation of their own.
    try {
        printLine(nlohmann::json{{"id", entry->id.toStdString()}, {"text", catalog.text(*entry).toStdString()}}.dump());
    } catch (const OpenSourceLicenseError &error) {
        throw CommandError(noticesCaseName(error.errorCase()), QString::fromUtf8(error.what()));
    }
    return kExitSuccess;
}

int runNoticesLabel(const QStringList &args)
{
    // The label follows from the one positional word alone; no catalog is loaded, so none of the
    // catalog errors can occur here.
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(noticesUsage), {QStringLiteral("dir")}, {}, 1, 1, DatabaseUse::None});
    printLine(nlohmann::json{{"label", OpenSourceLicenseCopy::licenseType(arguments.positional.first()).toStdString()}}
                  .dump());
    return kExitSuccess;
}

int runNotices(const QStringList &args)
{
    // The handlers get the words after the subcommand: for `notices text abc`, `runNoticesText`
    // sees only "abc". A name not in this table is still looked up among the subcommands other
    // files added to the "notices" group, so an entry here takes precedence over an added one of
    // the same name.
    return dispatchSubcommand("notices", noticesUsage,
                              {{QStringLiteral("list"), runNoticesList},
                               {QStringLiteral("text"), runNoticesText},
                               {QStringLiteral("label"), runNoticesLabel}},
                              args);
}

// The name given here is the key under which `main` finds the command, and the second text is its
// line in the usage list.
const Registrar noticesCommand({"notices", "lists the open-source notices, prints one text or a licence label",
                                runNotices});

} // namespace

} // namespace zelvo::kitctl
