// `kitctl preview html FILE` and `kitctl preview resource --document FILE URL`: the page the document preview shows
// for a file, and what the document scheme answers for one address of that document (the bytes, or why not), without
// a web engine.

#include "tools/kitctl/kitctl.h"

#include "kit/preview/document_preview.h"
#include "kit/preview/document_preview_error.h"
#include "kit/preview/document_resources.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Printed by dispatchPreview for the whole command; html and resource each hold their own one-line
// usage for argument errors, so a changed option has to be edited in both places.
const char *const kPreviewUsage =
    "usage: kitctl preview <subcommand> ...\n\n"
    "subcommands:\n"
    "  html FILE                                  the page of a Markdown or HTML file, with its content policy\n"
    "  resource --document FILE [--body] URL      what the document scheme answers for URL: its type, size and\n"
    "                                             digest (and the bytes in base64 with --body), or the refusal\n";

/// The absolute path of a file argument; an empty one is a usage error.
QString documentPath(const QString &argument, const char *usage)
{
    // Checked before the path is made absolute, so that an argument such as "" is answered with
    // the subcommand's usage line.
    if (argument.isEmpty())
        throw UsageError(QString::fromLatin1(usage));
    // A relative argument is resolved against the working directory. Whether the file exists is
    // not checked here.
    return QFileInfo(argument).absoluteFilePath();
}

/// Runs `body`, turning a refusal of the preview into a command error of the same kind.
template<typename Body>
auto refusalsAsCommandErrors(Body &&body)
{
    // The result of body is returned by value. Only DocumentPreviewError is translated; any other
    // exception passes through unchanged.
    try {
        return body();
    } catch (const DocumentPreviewError &error) {
        // The name of the error case becomes the first argument of the command error, so renaming
        // a case changes what the command reports.
        throw CommandError(DocumentPreviewError::caseName(error.errorCase()), QString::fromUtf8(error.what()));
    }
}

// Renders the page before anything is printed, so a refusal leaves through the exception with no
// partial output.
int html(const QStringList &args)
{
    const char *usage = "usage: kitctl preview html FILE";
    const ParsedArguments arguments
        = parseArguments(args, {QString::fromLatin1(usage), {}, {}, 1, 1, DatabaseUse::None});
    const QString path = documentPath(arguments.positional.first(), usage);
    const QString page = refusalsAsCommandErrors([&] { return DocumentPreview::html(path); });
    // nlohmann::json keeps object keys sorted, so the line starts with contentSecurityPolicy
    // whatever the order written here.
    printLine(json{{"file", path.toStdString()},
                   {"kind", DocumentPreview::kind(path) == DocumentPreview::Kind::Markdown ? "markdown" : "raw"},
                   {"contentSecurityPolicy", DocumentPreview::contentPolicy(path).toStdString()},
                   {"html", page.toStdString()}}
                  .dump());
    return kExitSuccess;
}

// Resolves one URL against the document and prints the answer's metadata; the bytes themselves are
// added only on request.
int resource(const QStringList &args)
{
    const char *usage = "usage: kitctl preview resource --document FILE [--body] URL";
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(usage), {QStringLiteral("document")}, {QStringLiteral("body")}, 1, 1,
               DatabaseUse::None});
    const std::optional<QString> document = arguments.option(QStringLiteral("document"));
    // The option must be given exactly once: the size check turns a repeated --document into a
    // usage error instead of silently picking one.
    if (!document || arguments.values(QStringLiteral("document")).size() != 1)
        throw UsageError(QString::fromLatin1(usage));
    const QString path = documentPath(*document, usage);
    // StrictMode makes QUrl reject a malformed address instead of repairing it. Validity is not
    // tested here, so answer() receives the URL as parsed.
    const QUrl url(arguments.positional.first(), QUrl::StrictMode);
    const DocumentResources resources(path);
    const DocumentResources::Answer answer = refusalsAsCommandErrors([&] { return resources.answer(url); });
    // Size and digest describe the raw bytes, not their base64 form: a 3-byte answer has size 3
    // although its body text has 4 characters.
    json result{{"url", url.toString().toStdString()},
                {"mimeType", answer.mimeType.toStdString()},
                {"contentSecurityPolicy", DocumentPreview::contentPolicy(path).toStdString()},
                {"size", answer.data.size()},
                {"sha256", QCryptographicHash::hash(answer.data, QCryptographicHash::Sha256).toHex().toStdString()}};
    // The file path is added only when the URL maps to a resource and its path is not that of the
    // document page itself. Both sides compare in decoded form, so %20 and a space count as equal.
    if (const std::optional<DocumentResources::Resource> served = resources.resourceURL(url);
        served && url.path(QUrl::FullyDecoded) != DocumentResources::documentURL().path())
        result["path"] = served->path.toStdString();
    if (arguments.flag(QStringLiteral("body")))
        result["body"] = answer.data.toBase64().toStdString();
    printLine(result.dump());
    return kExitSuccess;
}

int dispatchPreview(const QStringList &args)
{
    // Subcommand names map to their handlers here; a new handler also needs a line in
    // kPreviewUsage.
    static const Subcommands subcommands = {
        {QStringLiteral("html"), html},
        {QStringLiteral("resource"), resource},
    };
    return dispatchSubcommand("preview", kPreviewUsage, subcommands, args);
}

// Constructing this object during static initialisation is what registers the command; nothing
// else in the file refers to it.
const Registrar previewCommand(
    {"preview", "renders a document page and answers its scheme's addresses", dispatchPreview});

} // namespace

} // namespace zelvo::kitctl
