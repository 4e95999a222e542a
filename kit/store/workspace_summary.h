#pragma once

#include "kit/database/file_type.h"
#include "kit/database/session_record.h"

#include <QLocale>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class DatabaseQueue;

/// The texts that workspace summaries use.
namespace WorkspaceSummaryLocalization {

enum class Key { FallbackSpaceName, NoSource, MultipleSources };

struct Context
{
    QLocale locale;
    std::function<QString(Key)> localized;

    /// The core library's language (Chinese unless the interface language is English) and its text lookup.
    static Context current();
};

/// The Chinese source text of a key, which is also its lookup key.
QString sourceText(Key key);

} // namespace WorkspaceSummaryLocalization

/// One row of the space lists: a space's name, a short text about its sources, its card counts and its settings.
struct WorkspaceSummary
{
    QString id;
    QString name;
    /// One source path (home abbreviated to "~"), or a text for none or for several.
    QString source;
    /// Cards whose file is not trashed.
    qint64 count = 0;
    /// Cards that still wait for a move to their group's destination.
    qint64 pendingCount = 0;
    SessionRecord::Status status = SessionRecord::Status::Active;
    QDateTime createdAt;
    std::optional<QString> color;
    std::optional<QString> spaceDescription;
    std::optional<QString> baseDir;
    /// The first source path.
    std::optional<QString> defaultBaseDir;
    QStringList sourcePaths;
    QMap<QString, QSet<FileType>> sourceFileTypes;

    /// The summaries of all spaces in list order. Each space is read on its own; the first error ends the load.
    static std::vector<WorkspaceSummary> loadAll(const std::shared_ptr<DatabaseQueue> &db);
    /// Throws `SessionStore::StoreError` `sessionNotFound` for an unknown space.
    static WorkspaceSummary load(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId);

    /// The first character of the trimmed name, upper-cased; "?" for a blank name.
    QString railInitial() const { return railInitial(name); }
    static QString railInitial(const QString &text);
    /// The localized "空间".
    static QString fallbackSpaceName();

    friend bool operator==(const WorkspaceSummary &, const WorkspaceSummary &) = default;
};

} // namespace zelvo
