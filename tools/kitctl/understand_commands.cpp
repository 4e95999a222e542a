// `kitctl understand …`: file understanding without a window. This file holds the group's table and the verbs of
// extraction and presentation: a file's text as the understanding pipeline receives it, the text shown for a stored
// error, and the display state of a file's understanding. Other files add verbs to the group through
// `SubcommandRegistrar("understand", …)`.

#include "tools/kitctl/kitctl.h"

#include "kit/database/file_type.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_display_state.h"
#include "kit/understanding/understanding_error_presentation.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// The verbs run and analyze-reply are described here but registered from another source file, so a
// change to their options has to be carried over to this text by hand.
const char *const kUnderstandUsage =
    "usage: kitctl understand <subcommand> ...\n\n"
    "subcommands:\n"
    "  extract FILE --type T [--vision-jpeg OUT]    the text understanding reads from the file (T: image, doc, video,\n"
    "                                               audio, installer, archive, other); OUT receives the picture a\n"
    "                                               vision model is sent\n"
    "  present TEXT [--localization L]              the text shown for a stored understanding error (L: zh-Hans, en;\n"
    "                                               default the interface's)\n"
    "  derive --active true|false [--purpose P] [--error E]\n"
    "                                               the display state of a file's understanding\n"
    "  run --db FILE --refs ID,... [--force] [--pending-only] --base-url URL --model M --key-env VAR\n"
    "      [--vision-base-url URL --vision-model M --vision-key-env VAR]\n"
    "                                               understands files, one after another\n"
    "  analyze-reply < reply.txt                    the analysis stored for a model reply\n";

// Keeps "no text" apart from "empty text": a missing value becomes null, an empty one stays "".
json understandOptionalText(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

// Prints one JSON line. When the extractor yields no text, "text" is null and "characters" is left
// out; the command still ends with success, so a caller has to look at the line and not only at
// the exit code.
int understandExtract(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl understand extract FILE --type T [--vision-jpeg OUT]"),
               {QStringLiteral("type"), QStringLiteral("vision-jpeg")}, {}, 1, 1, DatabaseUse::None});
    const std::optional<QString> typeText = arguments.option(QStringLiteral("type"));
    // The type is asked for rather than inferred from the file name, so a file can be read as
    // whichever type the caller names.
    if (!typeText)
        throw UsageError(QStringLiteral("--type is required"));
    const std::optional<FileType> type = fileTypeFromRawValue(*typeText);
    if (!type)
        throw UsageError(
            QStringLiteral("unknown type: %1 (image, doc, video, audio, installer, archive, other)").arg(*typeText));
    const QString path = arguments.positional.first();
    const FileContentExtractor extractor;
    const std::optional<QString> text = extractor.extract(path, *type);
    json answer{{"text", understandOptionalText(text)}};
    // Counts UTF-16 code units, as QString does: a character outside the basic plane, such as an
    // emoji, adds 2.
    if (text)
        answer["characters"] = text->size();
    // Independent of the text: the picture is requested for the path whatever the type, and even
    // when no text was found. "visionJpegBytes" appears only if the option was given, and is null
    // when no picture could be made.
    if (const std::optional<QString> out = arguments.option(QStringLiteral("vision-jpeg"))) {
        const std::optional<QByteArray> jpeg = extractor.downscaledJPEG(path);
        if (jpeg) {
            QFile file(*out);
            // Opening for writing empties an existing OUT, which is why it happens only once there
            // is a picture. A short write counts as a failure too, and either failure ends the
            // command before the answer line is printed.
            if (!file.open(QIODevice::WriteOnly) || file.write(*jpeg) != jpeg->size())
                throw UsageError(QStringLiteral("cannot write %1: %2").arg(*out, file.errorString()));
        }
        answer["visionJpegBytes"] = jpeg ? json(jpeg->size()) : json(nullptr);
    }
    printLine(QString::fromStdString(answer.dump()));
    return kExitSuccess;
}

/// The context of one localization of the kit catalogs, or the interface's when none is named.
KitTextContext understandContext(const std::optional<QString> &localization)
{
    if (!localization)
        return KitTextContext::current();
    // Used only as a check, so that an unknown name is reported as a usage error before a catalog
    // is looked up.
    if (!KitLocalization::localizationForLanguage(*localization))
        throw UsageError(QStringLiteral("unknown localization: %1 (zh-Hans or en)").arg(*localization));
    const std::shared_ptr<const KitTextBundle> bundle = KitLocalization::bundle()->subBundle(*localization);
    if (!bundle)
        throw UsageError(QStringLiteral("no catalog for %1").arg(*localization));
    // Takes the name the bundle itself lists, which then serves both the locale and the lookups.
    // value(0) gives an empty string if the list is empty, where first() would not be allowed.
    const QString name = bundle->localizations().value(0);
    // The lambda outlives this function inside the returned context. It holds its own share of the
    // bundle, which keeps the catalog alive for as long as the context can look texts up.
    return {QLocale(name), [bundle, name](const char *sourceText, std::optional<qint64> count) {
                return bundle->lookup(name, sourceText, count);
            }};
}

int understandPresent(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl understand present TEXT [--localization zh-Hans|en]"),
               {QStringLiteral("localization")}, {}, 1, 1, DatabaseUse::None});
    // Resolved before anything is printed, so a bad localization leaves no output line behind.
    const KitTextContext context = understandContext(arguments.option(QStringLiteral("localization")));
    const QString stored = arguments.positional.first();
    // The stored text is echoed beside the shown one, so each line can be understood on its own.
    printLine(QString::fromStdString(
        json{{"stored", stored.toStdString()},
             {"shown", UnderstandingErrorPresentation::localized(stored, context).toStdString()}}
            .dump()));
    return kExitSuccess;
}

int understandDerive(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl understand derive --active true|false [--purpose P] [--error E]"),
               {QStringLiteral("active"), QStringLiteral("purpose"), QStringLiteral("error")}, {}, 0, 0,
               DatabaseUse::None});
    const std::optional<QString> active = arguments.option(QStringLiteral("active"));
    // There is no default, and only the two exact words pass: "True" and "1" are refused. The
    // comparison in the call below can therefore treat anything other than "true" as false.
    if (!active || (*active != QLatin1String("true") && *active != QLatin1String("false")))
        throw UsageError(QStringLiteral("--active true or --active false is required"));
    // An option that was not given is passed on as no value, which is distinct from an option
    // given as an empty string.
    const UnderstandingDisplayState state =
        UnderstandingDisplayState::derive(*active == QLatin1String("true"), arguments.option(QStringLiteral("purpose")),
                                          arguments.option(QStringLiteral("error")));
    json answer{{"state", UnderstandingDisplayState::kindName(state.kind()).toStdString()}};
    // Only a failed state adds "message", the text the state carries, and "shown", its
    // presentation. This verb takes no localization, so the presentation is called without a
    // context.
    if (state.kind() == UnderstandingDisplayState::Kind::Failed) {
        answer["message"] = state.message().toStdString();
        answer["shown"] = UnderstandingErrorPresentation::localized(state.message()).toStdString();
    }
    printLine(QString::fromStdString(answer.dump()));
    return kExitSuccess;
}

int understandDispatch(const QStringList &args)
{
    // Holds only the verbs of this source file and is built once, on the first call. The other
    // verbs of the group join under the name "understand", which must match the one passed to
    // dispatchSubcommand.
    static const Subcommands subcommands = {
        {QStringLiteral("extract"), understandExtract},
        {QStringLiteral("present"), understandPresent},
        {QStringLiteral("derive"), understandDerive},
    };
    return dispatchSubcommand("understand", kUnderstandUsage, subcommands, args);
}

// Constructing this object at program start is what makes the command known; nothing refers to it
// by name.
const Registrar understandCommand({"understand", "file understanding: extraction, error texts, display state, runs",
                                   understandDispatch});

} // namespace

} // namespace zelvo::kitctl
