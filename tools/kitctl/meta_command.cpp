// `kitctl meta FILE`: the native metadata JSON of one file, read through the metadata helper.

#include "tools/kitctl/kitctl.h"

#include "kit/database/file_type.h"
#include "kit/fileref/native_metadata_extractor.h"

#include <QFileInfo>

namespace zelvo::kitctl {

namespace {

int runMeta(const QStringList &args)
{
    if (args.size() != 1 || args.first().isEmpty())
        return failWith(QStringLiteral("usage: kitctl meta FILE"), QStringLiteral("usage"));
    const QString path = QFileInfo(args.first()).absoluteFilePath();
    const auto result = NativeMetaExtractor::extractReportingOutcome(path, inferFileType(path));
    switch (result.outcome) {
    case NativeMetaExtractor::Outcome::Extracted:
        if (const auto text = result.meta->encodedJSON()) {
            printLine(*text);
            return 0;
        }
        return failWith(QStringLiteral("the metadata cannot be encoded"));
    case NativeMetaExtractor::Outcome::Nothing:
        // The file has no native metadata (or its type has none): not an error.
        printLine(std::string("null"));
        return 0;
    case NativeMetaExtractor::Outcome::TimedOut:
        return failWith(result.detail, QStringLiteral("timed-out"));
    case NativeMetaExtractor::Outcome::Failed:
        break;
    }
    return failWith(result.detail, QStringLiteral("extraction-failed"));
}

const Registrar metaCommand({"meta", "prints the native metadata JSON of one file", runMeta});

} // namespace

} // namespace zelvo::kitctl
