#pragma once

#include "kit/database/file_type.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace zelvo {

/// The one text table of every view that presents spaces: the space settings panel and its sections, the space list
/// rows, the archived-spaces sheet. The Chinese text is the lookup key; templates are filled under the context's
/// locale.
class WorkspacePresentationLocalization final
{
public:
    WorkspacePresentationLocalization() = delete;

    enum class Key {
        archivedSpacesTitle,
        close,
        archivedAt,
        undoFailed,
        reactivateFailed,
        noArchivedSpaces,
        noArchivedSpacesDetail,
        undoApply,
        undoApplyHelp,
        reactivate,
        reactivateHelp,
        editSpace,
        name,
        spaceName,
        description,
        optionalDescription,
        color,
        baseDirectory,
        monitoredDirectories,
        monitoredDirectoriesCaption,
        sourceFileTypes,
        specificFileTypes,
        settingsSaveFailed,
        discardUnsavedChanges,
        changesApplyImmediately,
        baseDirectoryCaption,
        done,
        removeMonitoring,
        allFileTypes,
        sourceFileTypesHelp,
        sourceFileTypesSaveFailed,
        addDirectory,
        removeMonitoredDirectoryHelp,
        noMonitoredDirectories,
        ignoredDirectories,
        removeIgnoredDirectoryHelp,
        removeIgnoredDirectoryFailed,
        ignoredDirectoriesLoadFailed,
        basicsSection,
        ignored,
        ignoredFiles,
        removeIgnoredFileHelp,
        removeIgnoredFileFailed,
        ignoredFilesLoadFailed,
        dirsCountFragment,
        filesCountFragment,
        countJoiner,
        cardBaseDirectory,
        baseDirectoryHelp,
        noSourceDirectory,
        change,
        restoreDefault,
        restoreDefaultHelp,
        restoreDefaultHelpWithPath,
        railPendingHelp,
        newSpaceHelp,
        openSpaces,
        archived,
        reviewPending,
        reviewPendingArchived,
        reviewPendingBusy,
        workspaceItemSummary,
        pendingChip,
        identityItemCount,
        settings,
        outlineTitle,
        collapseOutline,
        outlineEmpty,
    };

    /// Texts that the views look up in the same way but that are no entries of the key table: the space row's menu
    /// and dialogs, the folder choosers' confirming buttons and the archived sheet's removal.
    enum class Phrase {
        spaceSettingsEntry,  ///< "空间设置…"
        archive,             ///< "归档"
        removeSpaceEntry,    ///< "移除空间…"
        removeSpace,         ///< "移除空间"
        cancel,              ///< "取消"
        removalFailedTitle,  ///< "移除未完成"
        nothingChanged,      ///< "本次操作未作任何更改。"
        ok,                  ///< "好"
        addToMonitoring,     ///< "加入监控"
        setAsDefaultFolder,  ///< "设为默认文件夹"
        archivedRemove,      ///< "移除…"
        archivedRemoveHelp,  ///< the archived sheet's help of its remove button
    };

    /// The locale, time zone and lookup under which texts are made.
    struct Context
    {
        KitTextContext text;
        QTimeZone timeZone;
        /// The hour cycle that the user's system locale prefers ("h12" or "h23"); the locale's own when none.
        std::optional<QString> hourCycle;

        /// The interface language with the system locale's hour cycle and the current time zone, made afresh.
        static Context current();
        /// The same language and time zone without the hour-cycle adjustment.
        static Context interfaceLanguageOnly();
        /// The interface language alone, for the texts that show no time: neither the time zone (a read of the disk)
        /// nor the hour cycle is looked up.
        static Context textsOnly();

        QString localized(Key key) const;
    };

    /// The Chinese source text of a key (its lookup key).
    static const char *sourceText(Key key);
    static const char *sourceText(Phrase phrase);
    static QString text(Key key, const Context &context = Context::textsOnly());
    static QString text(Phrase phrase, const Context &context = Context::textsOnly());
    /// The key's template filled with the arguments.
    static QString format(Key key, const QList<KitTextArgument> &arguments,
                          const Context &context = Context::textsOnly());

    /// "归档于 %@" with the date formatted from the template "MMMd jm" in the context's locale, hour cycle and
    /// time zone.
    static QString archivedAt(const QDateTime &at, const Context &context = Context::current());
    /// The help of "恢复默认": the creation folder's full path, or the generic text without one.
    static QString restoreDefaultHelp(const std::optional<QString> &path,
                                      const Context &context = Context::textsOnly());
    /// "3 个文件夹 · 2 个文件", or the one fragment that is not zero (the folder fragment when both are).
    static QString ignoredCounts(qint64 dirCount, qint64 fileCount, const Context &context = Context::textsOnly());
    /// "默认文件夹 ~/…" for a space with a chosen default folder; none without one.
    static std::optional<QString> cardBaseDirLine(const std::optional<QString> &explicitBaseDir,
                                                  const Context &context = Context::textsOnly());
    /// The file-type names of the inspector ("图片", "文档", …).
    static QString fileTypeName(FileType type, const Context &context = Context::textsOnly());

    /// The path with the home folder written "~"; other paths unchanged.
    static QString abbreviatingHome(const QString &path, const QString &home);
    static QString abbreviatingHome(const QString &path);

    /// Every source text of the table, for the catalog checks.
    static QList<const char *> sourceTexts();
};

/// The message of a space's removal confirmation, one line per fact: what is deleted (the card count when there are
/// cards), the files shared with other spaces, applied moves that can no longer be undone, and that removal is final.
struct WorkspaceRemovalPrompt
{
    static QString message(const std::optional<SessionStore::DeletionImpact> &impact, bool canUndo,
                           const KitTextContext &context = KitTextContext::current());
};

} // namespace zelvo
