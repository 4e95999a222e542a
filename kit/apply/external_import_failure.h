#pragma once

#include "kit/base/error.h"

#include <QString>

namespace zelvo {

/// Why files from another application could not be taken in. The texts the user sees are the import feature's own
/// (`ExternalImportLocalization::description`); `what()` names the case.
class ExternalImportFailure : public Error
{
public:
    enum class Case {
        /// Copies would be written into a temporary place.
        TemporaryDestination,
        /// The source file or its reference changed while it was copied or verified.
        ChangedSource,
        /// No file, a link, a special file, a folder holding the destination, or an unusable drop.
        UnsupportedItem,
        /// The copy does not hold the same items or the same contents as the source.
        IncompleteCopy,
        /// The file has file operations that are not settled yet.
        BusyReference,
    };

    explicit ExternalImportFailure(Case failureCase, QString path = {});

    Case failureCase() const { return m_case; }
    /// The item concerned, where one is known.
    const QString &path() const { return m_path; }

    friend bool operator==(const ExternalImportFailure &a, const ExternalImportFailure &b)
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
    QString m_path;
};

/// A system call of an import failed: the path concerned and the errno.
class ExternalImportFileError : public Error
{
public:
    ExternalImportFileError(QString path, int code);

    const QString &path() const { return m_path; }
    int code() const { return m_code; }

private:
    QString m_path;
    int m_code;
};

/// The import's task was cancelled; it stopped between two files.
class ExternalImportCancelled : public Error
{
public:
    ExternalImportCancelled();
};

} // namespace zelvo
