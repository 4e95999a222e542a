// `kitctl meta FILE`: the native metadata JSON of one file, read through the metadata helper.

#include "tools/kitctl/kitctl.h"

#include "kit/database/file_type.h"
#include "kit/fileref/native_metadata_extractor.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::kitctl {

namespace {

/// Refuses a file that is missing or cannot be read, in words; the helper would only answer "nothing" for it, which
/// reads like a file without metadata.
void requireReadableFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info{};
    if (::stat(encoded.constData(), &info) != 0) {
        const int code = errno;
        throw CommandError(code == ENOENT ? QStringLiteral("missingFile") : QStringLiteral("unreadableFile"),
                           QStringLiteral("cannot read %1: %2").arg(path, fileErrorInWords(code)));
    }
    // Folders and devices have no native metadata; only regular files are opened (a FIFO could block).
    if (!S_ISREG(info.st_mode))
        return;
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        throw CommandError(QStringLiteral("unreadableFile"),
                           QStringLiteral("cannot read %1: %2").arg(path, fileErrorInWords(code)));
    }
    ::close(fd);
}

int runMeta(const QStringList &args)
{
    const ParsedArguments arguments
        = parseArguments(args, {QStringLiteral("usage: kitctl meta FILE"), {}, {}, 1, 1, DatabaseUse::None});
    if (arguments.positional.first().isEmpty())
        throw UsageError(QStringLiteral("usage: kitctl meta FILE"));
    const QString path = QFileInfo(arguments.positional.first()).absoluteFilePath();
    requireReadableFile(path);
    const auto result = NativeMetaExtractor::extractReportingOutcome(path, inferFileType(path));
    switch (result.outcome) {
    case NativeMetaExtractor::Outcome::Extracted:
        if (const auto text = result.meta->encodedJSON()) {
            printLine(*text);
            return kExitSuccess;
        }
        throw CommandError(QStringLiteral("failed"), QStringLiteral("the metadata cannot be encoded"));
    case NativeMetaExtractor::Outcome::Nothing:
        // A readable file without native metadata (or of a type that has none): not an error.
        printLine(std::string("null"));
        return kExitSuccess;
    case NativeMetaExtractor::Outcome::TimedOut:
        throw CommandError(QStringLiteral("timed-out"),
                           QStringLiteral("the metadata helper did not finish in time: %1").arg(result.detail));
    case NativeMetaExtractor::Outcome::Failed:
        break;
    }
    throw CommandError(QStringLiteral("extraction-failed"),
                       QStringLiteral("the metadata helper failed: %1").arg(result.detail));
}

const Registrar metaCommand({"meta", "prints the native metadata JSON of one file", runMeta});

} // namespace

} // namespace zelvo::kitctl
