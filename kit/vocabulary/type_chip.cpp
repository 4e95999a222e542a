/*
 * Chooses the text and colour style of a file's chip, and separately maps a text to a repeatable
 * index. The chip is decided by the path's extension, tested against fixed sets and special cases
 * in turn; the file type matters only when there is no extension. The sets are built on first use
 * and shared by later calls.
 */
#include "kit/vocabulary/type_chip.h"

#include "kit/vocabulary/path_extension.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <stdexcept>

namespace zelvo {
namespace {

QSet<QString> latin1Set(std::initializer_list<const char *> items)
{
    QSet<QString> set;
    for (const char *item : items)
        set.insert(QString::fromLatin1(item));
    return set;
}

const QSet<QString> &docExtensions()
{
    static const QSet<QString> set = latin1Set({"doc", "docx", "pages", "rtf", "odt"});
    return set;
}

// Entries must be lower-case, because label() lower-cases the extension before the lookup.
const QSet<QString> &codeExtensions()
{
    static const QSet<QString> set = latin1Set({"swift", "js",   "jsx",  "ts",   "tsx",  "py",   "rb",  "go",  "rs",
                                                "java",  "kt",   "c",    "h",    "cpp",  "hpp",  "m",   "mm",  "cs",
                                                "sh",    "zsh",  "bash", "pl",   "css",  "scss", "html", "htm", "xml",
                                                "json",  "yml",  "yaml", "toml", "sql",  "code-workspace"});
    return set;
}

// The first `count` user-perceived characters, so a chip never ends inside a surrogate pair or an accented letter.
QString graphemePrefix(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 once the text is used up, so "ABC" with a count of 5 comes back
        // whole.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

TypeChip::Label TypeChip::label(const QString &path, FileType fileType)
{
    namespace Colors = DesignTokens::Colors;
    const QString extension = pathExtension(path).toLower();
    if (!extension.isEmpty()) {
        if (docExtensions().contains(extension))
            return {extension.toUpper(), Colors::chipDoc()};
        if (extension == u"pdf")
            return {QStringLiteral("PDF"), Colors::chipPdf()};
        // Gives the long spelling the same chip that "md" gets from the fallback below.
        if (extension == u"markdown")
            return {QStringLiteral("MD"), Colors::chipEtc()};
        if (codeExtensions().contains(extension))
            return {QStringLiteral("CODE"), Colors::chipEtc()};
        // Upper-casing comes before the cut because it can lengthen a text ("ß" becomes "SS");
        // "numbers" ends up as "NUMBE".
        return {graphemePrefix(extension.toUpper(), 5), Colors::chipEtc()};
    }
    switch (fileType) {
    case FileType::Doc:
        return {QStringLiteral("DOC"), Colors::chipDoc()};
    case FileType::Archive:
        return {QStringLiteral("ZIP"), Colors::chipEtc()};
    default:
        return {QStringLiteral("FILE"), Colors::chipEtc()};
    }
}

qint64 TypeChip::stableIndex(const QString &text, qint64 n)
{
    // Zero would divide by zero below, and a negative value would turn into a huge unsigned
    // divisor.
    if (n < 1)
        throw std::invalid_argument("stableIndex needs at least one variant");
    quint64 hash = 0xcbf29ce484222325ull;
    for (const char byte : text.toUtf8()) {
        // Where char is signed, a byte above 0x7F would otherwise be sign-extended and flip the
        // upper bits of the hash too, giving other indexes on other platforms. The multiplication
        // is meant to wrap at 64 bits, which unsigned arithmetic defines.
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ull;
    }
    return qint64(hash % quint64(n));
}

} // namespace zelvo
