/*
 * Finds the symbol in two steps. A table from extension to symbol, built once and shared by later
 * calls, is asked first; on a miss the overload that knows only the type decides. That overload
 * has an answer for every input, so a caller of either one gets a non-empty symbol name.
 */
#include "kit/vocabulary/file_type_symbol.h"

#include "kit/vocabulary/path_extension.h"

#include <QHash>

namespace zelvo {
namespace {

const QHash<QString, QString> &symbolByExtension()
{
    // Built on the first call and only read afterwards, so the reference handed out stays valid
    // for later lookups.
    static const QHash<QString, QString> table = [] {
        struct Row
        {
            const char *symbol;
            std::initializer_list<const char *> extensions;
        };
        const Row rows[] = {
            {"doc.richtext", {"pdf"}},
            {"doc.text", {"doc", "docx", "pages", "rtf", "rtfd", "odt"}},
            {"doc.plaintext", {"txt", "text", "log"}},
            {"number", {"md", "markdown", "mdown", "mkd"}},
            {"tablecells", {"xls", "xlsx", "numbers", "csv", "tsv", "ods"}},
            {"play.rectangle.on.rectangle", {"ppt", "pptx", "key", "odp"}},
            {"chevron.left.forwardslash.chevron.right",
             {"html", "htm", "json", "xml", "yaml", "yml", "toml", "swift", "py", "js", "ts", "tsx",
              "jsx", "sh", "css", "c", "h", "cpp", "m", "java", "go", "rs", "rb"}},
            {"book.closed", {"epub", "mobi", "azw3"}},
        };
        QHash<QString, QString> byExtension;
        for (const Row &row : rows) {
            // Flattens the rows to one entry per extension. Keys must be written in lower case,
            // because the lookup lowers its input; an extension listed in two rows would take the
            // symbol of the later one.
            for (const char *extension : row.extensions)
                byExtension.insert(QString::fromLatin1(extension), QString::fromLatin1(row.symbol));
        }
        return byExtension;
    }();
    return table;
}

} // namespace

QString FileTypeSymbol::name(const QString &fileName, std::optional<FileType> fileType)
{
    const QString extension = pathExtension(fileName).toLower();
    const auto found = symbolByExtension().constFind(extension);
    // A known extension wins even over a type that disagrees: "notes.md" passed as an Image gives
    // "number".
    if (found != symbolByExtension().cend())
        return *found;
    return name(fileType);
}

QString FileTypeSymbol::name(std::optional<FileType> fileType)
{
    if (!fileType)
        return QStringLiteral("doc");
    switch (*fileType) {
    case FileType::Image:
        return QStringLiteral("photo");
    case FileType::Doc:
        return QStringLiteral("doc.text");
    case FileType::Video:
        return QStringLiteral("film");
    case FileType::Audio:
        return QStringLiteral("music.note");
    case FileType::Installer:
        return QStringLiteral("shippingbox");
    case FileType::Archive:
        return QStringLiteral("archivebox");
    case FileType::Other:
        break;
    }
    return QStringLiteral("doc");
}

} // namespace zelvo
