/*
 * Gives planner tests an in-memory disk, short factories for records, and readable failure output
 * for planned items. Chained setters on FakeDisk fill sets of paths; probe() then wraps those sets
 * in the callbacks that PlanBuilder asks, and each callback notes the path before answering. The
 * callbacks read the live sets, so a change made to the disk after probe() is seen by a probe
 * already handed out. They also hold a pointer to the FakeDisk, which therefore has to stay in
 * place and outlive its probes.
 */
#pragma once

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/planner/plan_builder.h"
#include "tests/support/qstring_printer.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <ostream>

namespace zelvo {

// googletest finds this overload through the argument's namespace, so it has to stay in zelvo
// beside PlanBuilder rather than move to zelvo::test.
inline void PrintTo(const PlanBuilder::Issue &issue, std::ostream *out)
{
    // Indexed by the numeric value of Issue::Kind: order and length must follow that enum, or a
    // failure prints the wrong name or reads past the array.
    static const char *const names[] = {"renamedToAvoidCollision", "conflictingReferenceDestinations",
                                        "overwriteExisting",       "targetDirectoryMissing",
                                        "targetNotWritable",       "crossVolume",
                                        "willCreateDirectory"};
    *out << names[int(issue.kind)];
    if (!issue.original.isEmpty())
        *out << "(" << issue.original.toStdString() << ")";
}

inline void PrintTo(const PlanBuilder::DraftItem &item, std::ostream *out)
{
    *out << "{" << item.fileRefId.toStdString() << " " << planItemOpRawValue(item.op).toStdString() << " "
         << item.fromPath.toStdString() << " -> " << item.toPath.toStdString() << " [";
    for (const PlanBuilder::Issue &issue : item.issues) {
        PrintTo(issue, out);
        *out << " ";
    }
    *out << "]" << (item.overwrite ? " overwrite" : "") << "}";
}

} // namespace zelvo

namespace zelvo::test {

/// A disk made of a few path sets, behind the planner's probe. It records every path the probe was asked about, so
/// tests can show what a builder left alone.
class FakeDisk
{
public:
    // The root starts out writable and as mount 1, so an existing path has a device even when the
    // test never calls mount().
    FakeDisk()
    {
        m_writableDirs.insert(QStringLiteral("/"));
        m_mounts.insert(QStringLiteral("/"), 1);
    }

    /// A writable folder and its ancestors.
    FakeDisk &dir(const QString &path)
    {
        // dir("/a/b") adds "/a/b", "/a" and "/". The break at "/" is needed because parent("/") is
        // "/" again; a relative path ends the loop with an empty parent instead.
        for (QString p = path; !p.isEmpty(); p = parent(p)) {
            // Keeps a read-only folder read-only when something is added below it later, so the
            // two folder sets never share a path.
            if (!m_readOnlyDirs.contains(p))
                m_writableDirs.insert(p);
            if (p == QLatin1String("/"))
                break;
        }
        return *this;
    }
    /// A folder the user may not write into (its ancestors are writable).
    FakeDisk &readOnlyDir(const QString &path)
    {
        dir(parent(path));
        // The path may have been added as writable before, so it is taken out of that set first.
        m_writableDirs.remove(path);
        m_readOnlyDirs.insert(path);
        return *this;
    }
    /// A file and the folders above it.
    FakeDisk &file(const QString &path)
    {
        dir(parent(path));
        m_files.insert(path);
        return *this;
    }
    // The mount point is also created as a folder, since deviceID answers nothing for a path that
    // does not exist.
    FakeDisk &mount(const QString &path, qint64 device)
    {
        dir(path);
        m_mounts.insert(path, device);
        return *this;
    }
    FakeDisk &trashFolder(const QString &path)
    {
        dir(path);
        m_trash.insert(path);
        return *this;
    }
    /// The root folder itself does not exist (nothing above a missing tree does).
    FakeDisk &withoutRoot()
    {
        // Call this last: dir(), and each setter that goes through it, puts "/" back for an
        // absolute path.
        m_writableDirs.remove(QStringLiteral("/"));
        return *this;
    }
    /// Every path answers "exists" (a folder full of taken names).
    FakeDisk &everythingExistsBelow(const QString &folder)
    {
        // Holds one folder; a second call replaces the first. The folder itself is not made to
        // exist by this.
        m_crowded = folder;
        return *this;
    }
    FakeDisk &dataDirectory(const QString &path)
    {
        m_dataDirectory = path;
        return *this;
    }

    bool exists(const QString &path) const
    {
        // The added slash keeps a sibling out: with "/d" crowded, "/d/a 2.txt" exists but "/data"
        // does not.
        if (!m_crowded.isEmpty() && path.startsWith(m_crowded + u'/'))
            return true;
        return m_files.contains(path) || m_writableDirs.contains(path) || m_readOnlyDirs.contains(path);
    }

    PlanBuilder::FSProbe probe() const
    {
        // Callbacks not assigned here, such as sameFile, keep whatever default FSProbe gives them.
        PlanBuilder::FSProbe probe;
        probe.fileExists = [this](const QString &path) {
            m_asked.append(path);
            return exists(path);
        };
        probe.isWritableDirectory = [this](const QString &path) {
            m_asked.append(path);
            // Counted apart from the list of asked paths, so a test can tell whether a folder's
            // answer was reused or asked for again.
            ++m_writableQuestions[path];
            return m_writableDirs.contains(path);
        };
        probe.isInTrash = [this](const QString &path) {
            m_asked.append(path);
            return std::any_of(m_trash.begin(), m_trash.end(), [&](const QString &trash) {
                return path == trash || path.startsWith(trash + u'/');
            });
        };
        probe.deviceID = [this](const QString &path) -> std::optional<qint64> {
            m_asked.append(path);
            if (!exists(path))
                return std::nullopt;
            // The longest mount point containing the path wins: with "/" and "/mnt/usb" mounted,
            // "/mnt/usb/a" takes the device of "/mnt/usb".
            QString best;
            for (auto it = m_mounts.begin(); it != m_mounts.end(); ++it) {
                const QString &mount = it.key();
                // The root needs its own test, because appending a slash would give "//", which no
                // ordinary path starts with.
                const bool inside = path == mount || mount == QLatin1String("/") || path.startsWith(mount + u'/');
                if (inside && mount.size() >= best.size())
                    best = mount;
            }
            return m_mounts.value(best);
        };
        probe.dataDirectory = m_dataDirectory;
        return probe;
    }

    /// Whether any question was asked about `path` or something below it.
    bool wasAskedAbout(const QString &path) const
    {
        return std::any_of(m_asked.begin(), m_asked.end(),
                           [&](const QString &asked) { return asked == path || asked.startsWith(path + u'/'); });
    }
    // Zero for a folder never asked about; questions to the other callbacks are not counted.
    int writableQuestions(const QString &path) const { return m_writableQuestions.value(path); }

    // "/a/b" gives "/a", "/a" and "/" both give "/", and a name without a slash gives an empty
    // string.
    static QString parent(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash <= 0)
            return slash == 0 ? QStringLiteral("/") : QString();
        return path.left(slash);
    }

private:
    QSet<QString> m_files;
    QSet<QString> m_writableDirs;
    QSet<QString> m_readOnlyDirs;
    QSet<QString> m_trash;
    QMap<QString, qint64> m_mounts;
    QString m_crowded;
    QString m_dataDirectory;
    // Mutable because probe() is const and its callbacks record through a const pointer. Neither
    // record is ever cleared, so they add up over all probes of one disk.
    mutable QStringList m_asked;
    mutable QMap<QString, int> m_writableQuestions;
};

// The original and current path start out equal, as for a file that has not been moved.
inline FileRefRecord ref(const QString &id, const QString &path,
                         FileRefRecord::Status status = FileRefRecord::Status::Ok)
{
    FileRefRecord record;
    record.id = id;
    record.sessionId = QStringLiteral("S");
    record.originalPath = path;
    record.currentPath = path;
    record.status = status;
    return record;
}

// Without a group the card suits the builders that are given their destination directly.
inline CardRecord card(const QString &id, const QString &refId, std::optional<QString> groupId = std::nullopt)
{
    CardRecord record;
    record.id = id;
    record.sessionId = QStringLiteral("S");
    record.fileRefId = refId;
    record.groupId = std::move(groupId);
    return record;
}

// The destination counts as chosen by the user; a test about a model's suggestion has to set
// destSource to Source::Ai afterwards.
inline GroupRecord group(const QString &id, std::optional<QString> dest,
                         GroupRecord::Action action = GroupRecord::Action::Move,
                         GroupRecord::Kind kind = GroupRecord::Kind::Plain)
{
    GroupRecord record;
    record.id = id;
    record.sessionId = QStringLiteral("S");
    record.name = id;
    record.suggestedDest = std::move(dest);
    record.destSource = Source::User;
    record.action = action;
    record.kind = kind;
    return record;
}

/// The file-reference ids of the items, in order.
inline QStringList idsOf(const std::vector<PlanBuilder::DraftItem> &items)
{
    QStringList ids;
    for (const PlanBuilder::DraftItem &item : items)
        ids.append(item.fileRefId);
    return ids;
}

/// The ids of the blocked items, in order.
inline QStringList blockedIdsOf(const std::vector<PlanBuilder::DraftItem> &items)
{
    QStringList ids;
    for (const PlanBuilder::DraftItem &item : items) {
        if (item.blocked())
            ids.append(item.fileRefId);
    }
    return ids;
}

} // namespace zelvo::test
