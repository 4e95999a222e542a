#pragma once

#include "kit/base/error.h"

#include <QString>

#include <exception>
#include <functional>

namespace zelvo {

/// The identity of a file just created: its inode and device numbers as `fstat` reported them.
struct CreatedEmptyFileIdentity
{
    quint64 inode = 0;
    qint64 device = 0;
    friend bool operator==(const CreatedEmptyFileIdentity &, const CreatedEmptyFileIdentity &) = default;
};

/// A failed system call, with the `errno` it set (EIO when it set none) and the path it was given.
class PosixError : public std::exception
{
public:
    PosixError(int code, QString path);

    int code() const { return m_code; }
    const QString &path() const { return m_path; }
    /// The system's description of the code.
    const char *what() const noexcept override;

    friend bool operator==(const PosixError &a, const PosixError &b)
    {
        return a.m_code == b.m_code && a.m_path == b.m_path;
    }

private:
    int m_code;
    QString m_path;
};

/// Creates an empty file at an absolute path only when nothing exists there (a dangling symbolic link counts as
/// something), mode 0644 before the umask. Throws `PosixError`: EEXIST when the path is taken, whose entry is then
/// left as it was. Leaves no descriptor open.
CreatedEmptyFileIdentity createEmptyFileExclusivelyWithOpen(const QString &path);

/// Every candidate name of a new file is taken in the folder (the plain name and the numbers up to 999).
class NewFileNamesTaken : public Error
{
public:
    NewFileNamesTaken(QString folder, QString stem)
        : Error(std::string("every new-file name is taken")), folder(std::move(folder)), stem(std::move(stem))
    {
    }
    /// The user's text, naming the stem.
    QString message() const;

    QString folder;
    QString stem;
};

/// The replaceable hook through which the canvas creates new empty files; tests put failures in its place.
using CreateEmptyFileExclusively = std::function<CreatedEmptyFileIdentity(const QString &path)>;

} // namespace zelvo
