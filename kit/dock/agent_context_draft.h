#pragma once

#include "kit/database/file_ref_record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>

namespace zelvo {

struct CanvasSnapshot;

/// The agent applications that take a hand-off.
enum class AgentContextClient { Cowork, Codex };

/// "cowork", "codex"; `agentContextClientFromRawValue` accepts only these two.
QString agentContextClientRawValue(AgentContextClient client);
std::optional<AgentContextClient> agentContextClientFromRawValue(QStringView text);
/// "Cowork", "ChatGPT".
QString agentContextClientName(AgentContextClient client);
/// "com.anthropic.claudefordesktop", "com.openai.codex" (the desktop-file ids the dock knows them by).
QString agentContextClientBundleIdentifier(AgentContextClient client);
/// The client of exactly this identifier (case-sensitive); "com.openai.chat" and every other identifier give none.
std::optional<AgentContextClient> agentContextClientFromBundleIdentifier(QStringView bundleIdentifier);

/// A task (conversation thread) of the agent application, as its task list reports it.
struct AgentContextTask
{
    QUuid id;
    std::optional<QString> name;
    /// The thread's working directory, an absolute path.
    QString directory;

    friend bool operator==(const AgentContextTask &, const AgentContextTask &) = default;
};

inline size_t qHash(const AgentContextTask &task, size_t seed = 0) noexcept
{
    seed = qHashMulti(seed, task.id, task.name.has_value());
    if (task.name)
        seed = qHashMulti(seed, *task.name);
    return qHashMulti(seed, task.directory);
}

/// Where the materials go: a new task, or an existing one.
struct AgentContextTarget
{
    std::optional<AgentContextTask> existing;

    static AgentContextTarget newTask() { return {}; }
    static AgentContextTarget existingTask(AgentContextTask task) { return {std::move(task)}; }
    bool isNewTask() const { return !existing.has_value(); }

    /// The key of per-target records: "new", or the task's UUID text in lower case (hyphens kept).
    QString historyKey() const;

    friend bool operator==(const AgentContextTarget &, const AgentContextTarget &) = default;
};

/// The lower-case hyphenated text of a task id, as links and records write it.
QString agentContextTaskIdText(const QUuid &id);

/// One hand-off: the files behind the selected cards, with their groups and notes. An immutable value.
struct AgentContextDraft
{
    struct File
    {
        /// The whole reference as it stood in the snapshot.
        FileRefRecord reference;
        /// The group of the card the file was taken through; none for a loose card.
        std::optional<QString> groupID;
        std::optional<QString> note;

        friend bool operator==(const File &, const File &) = default;
    };

    /// What leaves the application of a group record.
    struct Group
    {
        QString id;
        std::optional<QString> parentID;
        QString name;
        std::optional<QString> note;

        friend bool operator==(const Group &, const Group &) = default;
    };

    QUuid id;
    AgentContextClient client = AgentContextClient::Codex;
    /// The agent application's entry (its desktop file, or its folder), as the caller resolved it.
    QString applicationURL;
    QString spaceName;
    /// In selection order, at most one per file reference.
    QList<File> files;
    /// Sorted by id; closed under parents.
    QList<Group> groups;

    /// Builds the draft of a selection of `snapshot`: the group `groupID` when given, else the cards `cardIDs` when
    /// given (even empty), else the cards of the dropped `fileURLs`. Reads nothing but its arguments. Throws
    /// `AgentContextFailure` (`emptySelection`, `invalidSelection`, `unavailableFile`, `unsupportedFile`).
    static AgentContextDraft capture(AgentContextClient client, const QString &applicationURL, const QString &spaceName,
                                     const CanvasSnapshot &snapshot, const QList<QUrl> &fileURLs,
                                     const std::optional<QString> &groupID, const std::optional<QStringList> &cardIDs,
                                     const QHash<QString, QString> &notes);

    friend bool operator==(const AgentContextDraft &, const AgentContextDraft &) = default;
};

/// The drag of a group onto an agent application: the group's id as plain text under this type, written by the
/// canvas when a group is dragged out without files.
namespace AgentContextDrag {
inline constexpr const char *groupType = "application/x-ai.zelvo.agent-context-group";
} // namespace AgentContextDrag

} // namespace zelvo
