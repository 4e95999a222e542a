#pragma once

#include "kit/base/error.h"

#include <QString>

#include <optional>

namespace zelvo {

/// Why a hand-off to an agent application failed: the one error of the whole hand-off, from capturing the
/// selection to opening the application. The texts the user sees are the sheet's; `what()` names the case.
class AgentContextFailure : public Error
{
public:
    enum class Case {
        /// The file cannot be reached (missing, excluded, trashed, replaced, elsewhere, unreadable); with its path.
        UnavailableFile,
        /// A folder, a link or anything but a regular file; with its path.
        UnsupportedFile,
        /// Nothing was selected.
        EmptySelection,
        /// A group, card, URL or ancestor group that is not there, or groups whose parents run in a circle.
        InvalidSelection,
        /// An existing task chosen for a client that only takes new ones.
        InvalidTarget,
        /// The link would be longer than the application accepts.
        LinkTooLong,
        /// The application's task list could not be read.
        TaskListUnavailable,
        /// The application could not be opened.
        ApplicationUnavailable,
    };

    explicit AgentContextFailure(Case failureCase, std::optional<QString> path = std::nullopt);

    Case failureCase() const { return m_case; }
    /// The file reference's current path, for the two file cases.
    const std::optional<QString> &path() const { return m_path; }

    friend bool operator==(const AgentContextFailure &a, const AgentContextFailure &b)
    {
        return a.m_case == b.m_case && a.m_path == b.m_path;
    }

private:
    Case m_case;
    std::optional<QString> m_path;
};

/// The name of a case as tools print it ("unavailableFile", …), and back.
QString agentContextFailureCaseName(AgentContextFailure::Case failureCase);
std::optional<AgentContextFailure::Case> agentContextFailureCaseFromName(QStringView name);

/// A system call made while writing the materials failed: the path concerned and the errno.
class AgentMaterialsFileError : public Error
{
public:
    AgentMaterialsFileError(QString path, int code);

    const QString &path() const { return m_path; }
    int code() const { return m_code; }

private:
    QString m_path;
    int m_code;
};

/// The preparation was asked to stop; nothing it wrote is left behind.
class AgentContextCancelled : public Error
{
public:
    AgentContextCancelled();
};

} // namespace zelvo
