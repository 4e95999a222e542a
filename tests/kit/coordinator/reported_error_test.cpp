// What the user is shown of an error: a sentence in their language for the failures they can act on, a general one
// for the rest; never the engine's case names and ids, which stay in the description for the log.

#include "kit/coordinator/core/reported_error.h"

#include "kit/apply/apply_engine.h"
#include "kit/database/database_error.h"
#include "kit/store/store_error.h"
#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelvo::test {
namespace {

TEST(ReportedErrorTest, TheUserReadsATextForWhatTheyCanActOnAndTheLogKeepsTheDetail)
{
    // The expected texts go through the same lookup as user messages, so the comparison does not
    // depend on the language in use.
    const QString busy = KitLocalization::text("这个空间正在移动文件，请等它结束后再试");
    const QString archived = KitLocalization::text("这个空间已归档，不能移动其中的文件");
    const QString held = KitLocalization::text("数据库正被其他程序占用，请稍后再试");
    const QString blocked = KitLocalization::text("有文件无法移动，请先处理标出的问题");
    const QString outdated = KitLocalization::text("文件在检查之后有了变化，请重新检查后再试");
    const QString general = KitLocalization::text("操作没有完成，详情已写入日志");
    struct Case
    {
        const char *name;
        // An exception pointer lets one table hold unrelated types, even a thrown int that has no
        // what() to read.
        std::exception_ptr error;
        QString message;
        /// A piece of the description the log keeps (and the user must not see).
        QString detail;
    };
    // SQLite keeps the primary code in the low byte of an extended one: 6 | (1 << 8) is 262, and
    // its low byte is again 6, locked. It must therefore read like plain busy, 5. A constraint,
    // 19, and the layer's own -1 are nothing the user can wait out, so they get the general text.
    const Case cases[] = {
        {"a space already applying", std::make_exception_ptr(SessionStore::StoreError::sessionApplying("s-1")), busy,
         "sessionApplying(\"s-1\")"},
        {"an archived space", std::make_exception_ptr(SessionStore::StoreError::sessionArchived("s-2")), archived,
         "s-2"},
        {"another store case", std::make_exception_ptr(SessionStore::StoreError::groupNotFound("g-1")), general,
         "g-1"},
        {"the engine met a busy database",
         std::make_exception_ptr(ApplyEngine::EngineError::databaseBusy("p-1", PlanRecord::Status::Partial)), held,
         "p-1"},
        {"a blocked draft", std::make_exception_ptr(ApplyEngine::EngineError::draftBlocked(3)), blocked, {}},
        {"a plan no longer there", std::make_exception_ptr(ApplyEngine::EngineError::planNotFound("p-2")), outdated,
         "p-2"},
        {"SQLite busy", std::make_exception_ptr(DatabaseError(5, "database is locked")), held, "locked"},
        {"SQLite locked, extended code", std::make_exception_ptr(DatabaseError(6 | (1 << 8), "table locked")), held,
         "table locked"},
        {"a constraint", std::make_exception_ptr(DatabaseError(19, "UNIQUE constraint failed")), general, "UNIQUE"},
        {"our own layer's failure", std::make_exception_ptr(DatabaseError(-1, "no connection")), general,
         "no connection"},
        {"a platform error", std::make_exception_ptr(std::runtime_error("the disk went away")), general,
         "the disk went away"},
        {"not a std::exception", std::make_exception_ptr(42), general, "unknown error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReportedError reported = ReportedError::from(c.error);
        EXPECT_EQ(reported.message, c.message);
        // The short form has to agree with the full report, since callers may use either.
        EXPECT_EQ(ReportedError::userMessage(c.error), c.message);
        // Guards the comparison above, which would also pass if the expected text and the message
        // were both empty.
        EXPECT_FALSE(reported.message.isEmpty());
        // A row without a detail skips this part: every string contains the empty one, so the
        // check that the message lacks it would fail.
        if (!c.detail.isEmpty()) {
            EXPECT_TRUE(reported.description.contains(c.detail)) << reported.description.toStdString();
            // The same piece must be in the log's description and absent from the user's message,
            // which shows that ids and engine wording stay on the log's side.
            EXPECT_FALSE(reported.message.contains(c.detail));
        }
    }
}

} // namespace
} // namespace zelvo::test
