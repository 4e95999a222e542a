/*
 * Turns a caught exception into the text a user is shown and the description kept for the log. The
 * stored exception is rethrown and sorted by type: store and engine errors are mapped by their
 * case, database errors by their result code, and the rest get the general text. The helpers pass
 * untranslated constants around; `userMessage` hands the chosen one to `KitLocalization::text` as
 * the last step.
 */
#include "kit/coordinator/core/reported_error.h"

#include "kit/apply/apply_engine.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/database/database_error.h"
#include "kit/store/store_error.h"
#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

namespace {

// QT_TRANSLATE_NOOP only marks a literal for extraction under the context "Kit"; the constant
// itself keeps the source text.
constexpr const char *spaceBusyText = QT_TRANSLATE_NOOP("Kit", "这个空间正在移动文件，请等它结束后再试");
constexpr const char *spaceArchivedText = QT_TRANSLATE_NOOP("Kit", "这个空间已归档，不能移动其中的文件");
constexpr const char *databaseHeldText = QT_TRANSLATE_NOOP("Kit", "数据库正被其他程序占用，请稍后再试");
constexpr const char *draftBlockedText = QT_TRANSLATE_NOOP("Kit", "有文件无法移动，请先处理标出的问题");
constexpr const char *planOutdatedText = QT_TRANSLATE_NOOP("Kit", "文件在检查之后有了变化，请重新检查后再试");
constexpr const char *nothingToMoveText = QT_TRANSLATE_NOOP("Kit", "没有需要移动的文件");
constexpr const char *operationFailedText = QT_TRANSLATE_NOOP("Kit", "操作没有完成，详情已写入日志");

// SQLite's primary result codes for a database another connection holds.
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;

const char *storeErrorText(const SessionStore::StoreError &error)
{
    using Case = SessionStore::StoreError::Case;
    switch (error.errorCase()) {
    case Case::SessionApplying: return spaceBusyText;
    case Case::SessionArchived: return spaceArchivedText;
    default: return operationFailedText;
    }
}

const char *engineErrorText(const ApplyEngine::EngineError &error)
{
    using Case = ApplyEngine::EngineError::Case;
    // No default label, so a compiler can warn when a new case is left out; the return below the
    // switch still gives such a case a text.
    switch (error.errorCase()) {
    case Case::DatabaseBusy: return databaseHeldText;
    case Case::DraftBlocked: return draftBlockedText;
    case Case::EmptyDraft: return nothingToMoveText;
    case Case::PlanNotFound:
    case Case::PlanNotInExpectedStatus:
    case Case::RefNotInSession: return planOutdatedText;
    case Case::SessionNotFound:
    case Case::AlreadyUndone: return operationFailedText;
    }
    return operationFailedText;
}

const char *userText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SessionStore::StoreError &e) {
        return storeErrorText(e);
    } catch (const ApplyEngine::EngineError &e) {
        return engineErrorText(e);
    } catch (const DatabaseError &e) {
        // Extended result codes carry the primary code in the low byte: 517 & 0xff is 5, so it
        // counts as busy. The sign is tested as well, because a negative code can mask to the same
        // value, as -251 does.
        const int primary = e.code() & 0xff;
        return e.code() >= 0 && (primary == sqliteBusy || primary == sqliteLocked) ? databaseHeldText
                                                                                    : operationFailedText;
    } catch (const std::exception &) {
        // Anything else gets the general text; its description is in the log.
    } catch (...) {
        // Only ours throw here, and all derive from std::exception; anything else still gets a text, and is noted.
        qCWarning(lcCoordinator) << "[ReportedError] an error that is not a std::exception";
    }
    return operationFailedText;
}

} // namespace

ReportedError ReportedError::from(std::exception_ptr error)
{
    // `error` is copied here, not moved, since it is rethrown below. A null error gets the general
    // message and keeps an empty description.
    ReportedError reported{error, {}, userMessage(error)};
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        reported.description = QString::fromUtf8(e.what());
    } catch (...) {
        // Noted by `userMessage` above.
        reported.description = QStringLiteral("unknown error");
    }
    return reported;
}

QString ReportedError::userMessage(std::exception_ptr error)
{
    return KitLocalization::text(userText(std::move(error)));
}

} // namespace zelvo
