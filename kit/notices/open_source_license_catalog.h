#pragma once

#include "kit/base/error.h"

#include <QList>
#include <QString>

namespace zelvo {

/// Why the notices could not be read.
class OpenSourceLicenseError final : public Error
{
public:
    enum class Case {
        /// There is no resource folder to look in.
        NoSuchFile,
        /// A notice's file name has a folder part.
        InvalidFileName,
        /// A file is missing, unreadable or a folder.
        ReadFailed,
        /// A notice's bytes are not UTF-8.
        NotUTF8,
        /// The manifest is not a JSON array of complete entries.
        DecodeFailed,
    };

    OpenSourceLicenseError(Case errorCase, const QString &message);
    Case errorCase() const { return m_case; }

private:
    Case m_case;
};

/// The licence notices of the open-source components the application uses: the folder "OpenSourceLicenses" in the
/// application's resources, listed by its "manifest.json", one UTF-8 text file per entry. Read-only; nothing is
/// cached, every call reads its file again.
struct OpenSourceLicenseCatalog
{
    struct Entry
    {
        QString id;
        QString name;
        QString version;
        QString license;
        /// File name of the notice inside the notices folder, without any folder part.
        QString file;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    /// The notices folder.
    QString directory;
    /// The manifest's entries in the manifest's order.
    QList<Entry> entries;

    /// The resource folder the application's notices are embedded in.
    static QString applicationResourceFolder();

    /// Reads the manifest of the notices folder inside `resourceFolder` (an embedded ":/…" folder or one on disk).
    /// All or none: one faulty element fails the whole manifest. Throws `OpenSourceLicenseError`.
    static OpenSourceLicenseCatalog bundled(const QString &resourceFolder = applicationResourceFolder());

    /// The notice text of `entry`, read from this catalog's folder exactly as stored. Throws
    /// `OpenSourceLicenseError` for a file name with a folder part (before touching the disk), a file that cannot be
    /// read and bytes that are not UTF-8.
    QString text(const Entry &entry) const;

    /// The first entry with the id, or nullptr.
    const Entry *entry(const QString &id) const;
};

} // namespace zelvo
