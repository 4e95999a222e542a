#pragma once

#include "kit/base/error.h"

#include <QString>

namespace zelvo {

/// Why a document or one of its resources is not served to the preview. The message names the path and the cause in
/// words; `caseName` is the stable name a tool prints.
class DocumentPreviewError : public Error
{
public:
    enum class Case {
        /// The request carries no usable address (none, or one that cannot name a file).
        BadRequest,
        /// The address is not one this document serves: another scheme or host, outside the document's folder,
        /// or the folder itself.
        Refused,
        /// Nothing exists at the path.
        Missing,
        /// The file exists but is not a regular file (a folder, a FIFO, a device, a socket).
        NotRegularFile,
        /// The file is larger than the preview reads.
        TooLarge,
        /// The file changed between the check and the read (another file took its place).
        Changed,
        /// The system refused to open or read the file; `code` is the errno.
        Unreadable,
        /// The document is not text in an encoding the preview reads.
        NotText,
    };

    DocumentPreviewError(Case errorCase, QString path, int code = 0);

    Case errorCase() const { return m_case; }
    const QString &path() const { return m_path; }
    /// The errno of a failed system call; 0 when none applies.
    int code() const { return m_code; }

    static QString caseName(Case errorCase);

private:
    Case m_case;
    QString m_path;
    int m_code;
};

} // namespace zelvo
