/*
 * Turns a failure case, a path and an errno into an exception. The constructor has describe build
 * the sentence that goes to the Error base class and keeps the three values for the accessors,
 * while caseName gives a fixed identifier that does not depend on the path.
 */
#include "kit/preview/document_preview_error.h"

#include <system_error>

namespace zelvo {

namespace {

// `path` plays no part for BadRequest, and `code` is read only for Unreadable.
QString describe(DocumentPreviewError::Case errorCase, const QString &path, int code)
{
    using Case = DocumentPreviewError::Case;
    switch (errorCase) {
    case Case::BadRequest:
        return QStringLiteral("the request has no usable address");
    case Case::Refused:
        return QStringLiteral("not served: %1 is not a file of the document's folder").arg(path);
    case Case::Missing:
        return QStringLiteral("%1 does not exist").arg(path);
    case Case::NotRegularFile:
        return QStringLiteral("%1 is not a regular file").arg(path);
    case Case::TooLarge:
        return QStringLiteral("%1 is too large to preview").arg(path);
    case Case::Changed:
        return QStringLiteral("%1 changed while it was opened").arg(path);
    case Case::Unreadable:
        // Both values go into one arg call, so a "%2" within the path is not taken for a
        // placeholder.
        return QStringLiteral("%1 cannot be read: %2")
            .arg(path, QString::fromStdString(std::error_code(code, std::generic_category()).message()));
    case Case::NotText:
        return QStringLiteral("%1 is not text in UTF-8 or UTF-16").arg(path);
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace

// The base is initialised before the members, so describe sees `path` before it is moved into
// m_path.
DocumentPreviewError::DocumentPreviewError(Case errorCase, QString path, int code)
    : Error(describe(errorCase, path, code))
    , m_case(errorCase)
    , m_path(std::move(path))
    , m_code(code)
{
}

QString DocumentPreviewError::caseName(Case errorCase)
{
    switch (errorCase) {
    case Case::BadRequest:
        return QStringLiteral("badRequest");
    case Case::Refused:
        return QStringLiteral("refused");
    case Case::Missing:
        return QStringLiteral("missing");
    case Case::NotRegularFile:
        return QStringLiteral("notRegularFile");
    case Case::TooLarge:
        return QStringLiteral("tooLarge");
    case Case::Changed:
        return QStringLiteral("changed");
    case Case::Unreadable:
        return QStringLiteral("unreadable");
    case Case::NotText:
        return QStringLiteral("notText");
    }
    return {};
}

} // namespace zelvo
