/*
 * Composes the message of each import error in its constructor, from a case name, a path or the
 * description of an errno.
 */
#include "kit/apply/external_import_failure.h"

#include "kit/fileops/file_system.h"

namespace zelvo {
namespace {

QString externalImportFailureName(ExternalImportFailure::Case failureCase)
{
    switch (failureCase) {
    case ExternalImportFailure::Case::TemporaryDestination:
        return QStringLiteral("temporaryDestination");
    case ExternalImportFailure::Case::ChangedSource:
        return QStringLiteral("changedSource");
    case ExternalImportFailure::Case::UnsupportedItem:
        return QStringLiteral("unsupportedItem");
    case ExternalImportFailure::Case::IncompleteCopy:
        return QStringLiteral("incompleteCopy");
    case ExternalImportFailure::Case::BusyReference:
        return QStringLiteral("busyReference");
    }
    // Reached only by a value that is none of the cases above, such as a cast integer.
    return QStringLiteral("unknown");
}

} // namespace

ExternalImportFailure::ExternalImportFailure(Case failureCase, QString path)
    : m_case(failureCase), m_path(std::move(path))
{
    // Reads m_path because `path` has been moved from by now. ChangedSource with "/a/b" gives
    // "changedSource: /a/b", and without a path just "changedSource".
    setMessage(m_path.isEmpty() ? externalImportFailureName(m_case)
                                : externalImportFailureName(m_case) + QStringLiteral(": ") + m_path);
}

ExternalImportFileError::ExternalImportFileError(QString path, int code) : m_path(std::move(path)), m_code(code)
{
    setMessage(m_path + QStringLiteral(": ") + fileErrorDescription(m_code));
}

ExternalImportCancelled::ExternalImportCancelled() : Error(std::string("import cancelled")) {}

} // namespace zelvo
