// The understanding row as the service writes it: the pipeline's guarded write and the user's own fields.

#include "tests/kit/understanding/understanding_fixture.h"

namespace zelvo::test {
namespace {

// Drives the service's guarded write through two helpers: `storedRow` puts an old row in place,
// and `write` runs the pipeline's write and tells whether it went through. The tests then read the
// row back. The services get no provider, since finished analyses are handed in.
class UnderstandingStorage : public UnderstandingFixture
{
protected:
    // An absent summary stands for a reply that gave none. The default texts differ from those in
    // `storedRow`, so a column left at its old value shows up in a comparison.
    FileAnalysis succeeded(std::optional<QString> summary = QStringLiteral("新摘要"),
                           QStringList entities = {QStringLiteral("星河")})
    {
        FileAnalysis analysis;
        analysis.summary = std::move(summary);
        analysis.purpose = QStringLiteral("合同");
        analysis.topic = QStringLiteral("家装");
        analysis.entities = std::move(entities);
        return analysis;
    }

    /// The pipeline's write in its own transaction; false when refused.
    bool write(const UnderstandingService &writer, const QString &refId, const FileAnalysis &analysis,
               std::optional<qint64> analyzedMtime = 1000, bool requiresPendingUpdate = false,
               std::optional<QString> extracted = QStringLiteral("正文"), std::optional<QString> errorNote = {})
    {
        // A refusal leaves the write as an exception and becomes false here. Any std::exception
        // counts, a database error too, so false alone does not tell which guard refused; a test
        // has to arrange a single cause.
        try {
            db->write([&](Database &database) {
                writer.writeUnderstanding(database, refId, extracted, analysis, errorNote, analyzedMtime,
                                          requiresPendingUpdate);
            });
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    // Fills the pipeline's columns and the user's own ones with old values, so a test can tell
    // what a later write replaced, cleared or left alone. The file reference must exist first,
    // because the row has a foreign key to it.
    UnderstandingRecord storedRow(const QString &refId, std::optional<QString> summary, std::optional<Source> source)
    {
        UnderstandingRecord record;
        record.fileRefId = refId;
        record.pipelineStage = QStringLiteral("done");
        record.aiSummary = std::move(summary);
        record.summarySource = source;
        record.purpose = QStringLiteral("旧用途");
        record.topic = QStringLiteral("旧主题");
        record.entities = QStringLiteral("[\"旧\"]");
        record.note = QStringLiteral("我的笔记");
        record.tags = QStringLiteral("[\"标签\"]");
        // Set to true so that a later false must come from the write under test.
        record.contentStale = true;
        db->write([&](Database &database) { record.insert(database); });
        return record;
    }
};

TEST_F(UnderstandingStorage, NewRowTakesTheAnalysis)
{
    const QString ref = addRef("a.txt", FileType::Doc);
    const UnderstandingService writer = service(configuration(nullptr));
    // `write` passes 1000 as the analyzed time, so the reference has to carry the same time or the
    // time stamp guard would refuse the row.
    ASSERT_TRUE(write(writer, ref, succeeded()));
    const UnderstandingRecord stored = *row(ref);
    EXPECT_EQ(stored.pipelineStage, QStringLiteral("done"));
    EXPECT_EQ(stored.extractedText, QStringLiteral("正文"));
    EXPECT_EQ(stored.aiSummary, QStringLiteral("新摘要"));
    EXPECT_EQ(stored.summarySource, Source::Ai);
    EXPECT_EQ(stored.purpose, QStringLiteral("合同"));
    EXPECT_EQ(stored.topic, QStringLiteral("家装"));
    EXPECT_EQ(stored.entities, QStringLiteral("[\"星河\"]"));
    EXPECT_FALSE(stored.error);
    EXPECT_FALSE(stored.note);
    EXPECT_FALSE(stored.tags);
    EXPECT_FALSE(stored.contentStale);
}

// The stored source decides, not the stored text: `User` keeps the summary, while `Ai` or no
// source lets the analysis replace it. In the third case the reply has no summary, so the old text
// is cleared to null, yet the source stays `Ai`.
TEST_F(UnderstandingStorage, SummaryRuleKeepsTheUsersSummary)
{
    struct Case
    {
        const char *name;
        std::optional<QString> storedSummary;
        std::optional<Source> storedSource;
        std::optional<QString> analysisSummary;
        std::optional<QString> expectedSummary;
        std::optional<Source> expectedSource;
    };
    const std::vector<Case> cases = {
        {"user summary stays", QStringLiteral("用户写的"), Source::User, QStringLiteral("新摘要"), QStringLiteral("用户写的"),
         Source::User},
        {"no source takes the analysis", QStringLiteral("旧"), std::nullopt, QStringLiteral("新摘要"),
         QStringLiteral("新摘要"), Source::Ai},
        {"no summary in the reply clears an AI summary", QStringLiteral("旧"), Source::Ai, std::nullopt, std::nullopt,
         Source::Ai},
    };
    const UnderstandingService writer = service(configuration(nullptr));
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new identifier per case gives each its own reference and row, so no case writes over
        // the result of an earlier one.
        const QString ref = addRef(QStringLiteral("%1.txt").arg(newIdentifier()), FileType::Doc);
        storedRow(ref, testCase.storedSummary, testCase.storedSource);
        // The empty entity list must be stored as the JSON text "[]", not as null; null is what a
        // failed analysis leaves behind.
        ASSERT_TRUE(write(writer, ref, succeeded(testCase.analysisSummary, {})));
        const UnderstandingRecord stored = *row(ref);
        EXPECT_EQ(stored.aiSummary, testCase.expectedSummary);
        EXPECT_EQ(stored.summarySource, testCase.expectedSource);
        EXPECT_EQ(stored.entities, QStringLiteral("[]"));
        // The user's own columns are never the pipeline's.
        EXPECT_EQ(stored.note, QStringLiteral("我的笔记"));
        EXPECT_EQ(stored.tags, QStringLiteral("[\"标签\"]"));
        EXPECT_FALSE(stored.contentStale);
    }
}

// A failure is still a write that succeeds: it records the error and nulls purpose, topic and
// entities, but keeps the earlier summary with its source, so the user does not lose a usable
// text.
TEST_F(UnderstandingStorage, FailedAnalysisClearsTheAnalysisAndMarksTheQueueRow)
{
    const QString ref = addRef("a.txt", FileType::Doc);
    storedRow(ref, QStringLiteral("AI 摘要"), Source::Ai);
    // The write below requires a pending update, so without this queue row it would be refused.
    queue(ref);
    const UnderstandingService writer = service(configuration(nullptr));
    ASSERT_TRUE(write(writer, ref, FileAnalysis::failure(QStringLiteral("理解为空：模型返回空响应")), 1000, true,
                      QStringLiteral("正文"), QStringLiteral("理解为空：模型返回空响应")));
    const UnderstandingRecord stored = *row(ref);
    EXPECT_FALSE(stored.purpose);
    EXPECT_FALSE(stored.topic);
    EXPECT_FALSE(stored.entities);
    EXPECT_EQ(stored.error, QStringLiteral("理解为空：模型返回空响应"));
    EXPECT_EQ(stored.aiSummary, QStringLiteral("AI 摘要"));
    EXPECT_EQ(stored.summarySource, Source::Ai);
    // The queue row must survive the failure, with its reason set to "analysis", so the file still
    // counts as waiting.
    EXPECT_EQ(scalarText("SELECT reason FROM ai_language_updates WHERE file_ref_id = ?", {ref}),
              QStringLiteral("analysis"));
}

// The counterpart of the failure case: the same write with a good analysis removes the queue row
// in place of marking it.
TEST_F(UnderstandingStorage, SuccessfulAnalysisLeavesTheQueue)
{
    const QString ref = addRef("a.txt", FileType::Doc);
    queue(ref, QStringLiteral("analysis"));
    const UnderstandingService writer = service(configuration(nullptr));
    ASSERT_TRUE(write(writer, ref, succeeded(), 1000, true));
    EXPECT_EQ(scalarText("SELECT count(*) FROM ai_language_updates"), QStringLiteral("0"));
}

// The time seen at analysis must equal the one on the reference at the write, and absence is a
// value of its own: absent matches absent, but not 5. With 5 analyzed and 6 stored, the text
// belongs to older content, and no row may appear.
TEST_F(UnderstandingStorage, TimeStampGuard)
{
    struct Case
    {
        const char *name;
        std::optional<qint64> analyzed;
        std::optional<qint64> atWrite;
        bool stores;
    };
    const std::vector<Case> cases = {
        {"both absent", std::nullopt, std::nullopt, true},
        {"both equal", 5, 5, true},
        {"absent, then present", std::nullopt, 5, false},
        {"present, then absent", 5, std::nullopt, false},
        {"changed", 5, 6, false},
    };
    const UnderstandingService writer = service(configuration(nullptr));
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The reference carries the time found at the write; the analyzed one goes in as the
        // argument of `write` below.
        const QString ref = addRef(QStringLiteral("%1.txt").arg(newIdentifier()), FileType::Doc, testCase.atWrite);
        EXPECT_EQ(write(writer, ref, succeeded(), testCase.analyzed), testCase.stores);
        EXPECT_EQ(row(ref).has_value(), testCase.stores);
    }
}

// The steps build on one another: the queue row, the stored anchor and the generation carry over
// from step to step, so moving one changes what the later ones prove.
TEST_F(UnderstandingStorage, GenerationQueueAndAnchorGuards)
{
    const QString ref = addRef("a.txt", FileType::Doc);
    storedRow(ref, QStringLiteral("旧"), Source::Ai);
    const UnderstandingService chinese = service(configuration(nullptr));
    // Pins the generation this service was made with; the last step stores another one to make the
    // service outdated.
    ASSERT_EQ(chinese.languageGeneration(), QStringLiteral("initial"));

    // Not queued while a queued update was claimed: abandoned.
    EXPECT_FALSE(write(chinese, ref, succeeded(), 1000, true));
    // A trashed file is no longer eligibly queued.
    queue(ref);
    execute(QStringLiteral("UPDATE file_refs SET status = 'trashed' WHERE id = ?"), {ref});
    EXPECT_FALSE(write(chinese, ref, succeeded(), 1000, true));
    // Restoring the status is enough for the write below to pass, because the refused attempt left
    // the queue row in place.
    execute(QStringLiteral("UPDATE file_refs SET status = 'ok' WHERE id = ?"), {ref});

    // No anchor stored yet: the first write with content stores the service's anchor.
    EXPECT_FALSE(scalarText("SELECT value FROM app_meta WHERE key = 'language_anchor'"));
    EXPECT_TRUE(write(chinese, ref, succeeded(), 1000, true));
    EXPECT_EQ(scalarText("SELECT value FROM app_meta WHERE key = 'language_anchor'"), QStringLiteral("zh-Hans"));

    // Content in the other language is refused.
    UnderstandingService::Configuration englishSetup = configuration(nullptr);
    englishSetup.languageAnchor = CanonicalLanguage::English;
    const UnderstandingService english = service(englishSetup);
    // From here on no pending update is required, since the successful write above used up the
    // queue row. The language is thus the reason for this refusal.
    EXPECT_FALSE(write(english, ref, succeeded()));
    // A write without content (no text, failed analysis) is not checked against the anchor.
    EXPECT_TRUE(write(english, ref, FileAnalysis::failure(QStringLiteral("x")), 1000, false, std::nullopt));

    // An anchor nobody knows refuses content.
    execute(QStringLiteral("UPDATE app_meta SET value = 'fr' WHERE key = 'language_anchor'"));
    EXPECT_FALSE(write(chinese, ref, succeeded()));
    // Puts the known anchor back, so the refusal below comes from the generation and not from the
    // language.
    execute(QStringLiteral("UPDATE app_meta SET value = 'zh-Hans' WHERE key = 'language_anchor'"));

    // A language change after the service was made: everything of the old generation is refused.
    execute(QStringLiteral("INSERT OR REPLACE INTO app_meta (key, value) VALUES ('ai_language_generation', 'G2')"));
    // The whole record is compared afterwards, so a partial write by the outdated service would
    // show in any column.
    const std::optional<UnderstandingRecord> before = row(ref);
    EXPECT_FALSE(write(chinese, ref, succeeded(QStringLiteral("不该写入"))));
    EXPECT_EQ(row(ref), before);
}

// `expected` grows along with the calls and is compared as a whole record each time, so a setter
// that touches a column of another one fails at once.
TEST_F(UnderstandingStorage, UserFieldsWriteOnlyTheirColumns)
{
    const QString ref = addRef("a.txt", FileType::Doc);
    const UnderstandingService writer = service(configuration(nullptr));
    ASSERT_TRUE(writer.setNote(ref, QStringLiteral("笔记")));
    UnderstandingRecord expected;
    expected.fileRefId = ref;
    // A row first created by a user's field gets the stage "note", not "done", as no analysis has
    // run.
    expected.pipelineStage = QStringLiteral("note");
    expected.note = QStringLiteral("笔记");
    EXPECT_EQ(row(ref), expected);

    ASSERT_TRUE(writer.setTags(ref, {QStringLiteral("甲"), QStringLiteral("乙")}));
    expected.tags = QStringLiteral("[\"甲\",\"乙\"]");
    EXPECT_EQ(row(ref), expected);
    // No tags are stored as null, unlike an empty entity list, which the pipeline stores as "[]".
    ASSERT_TRUE(writer.setTags(ref, {}));
    expected.tags.reset();
    EXPECT_EQ(row(ref), expected);

    ASSERT_TRUE(writer.setSummary(ref, QStringLiteral("我写的"), Source::User));
    expected.aiSummary = QStringLiteral("我写的");
    expected.summarySource = Source::User;
    EXPECT_EQ(row(ref), expected);

    ASSERT_TRUE(writer.setNote(ref, QStringLiteral("改过")));
    expected.note = QStringLiteral("改过");
    EXPECT_EQ(row(ref), expected);

    // A summary of a fresh row carries its source.
    const QString other = addRef("b.txt", FileType::Doc);
    ASSERT_TRUE(writer.setSummary(other, QStringLiteral("摘"), Source::Ai));
    EXPECT_EQ(row(other)->summarySource, Source::Ai);
    EXPECT_EQ(row(other)->pipelineStage, QStringLiteral("note"));
}

TEST_F(UnderstandingStorage, FailedUserWritesAreReported)
{
    // No such file reference: the row's foreign key refuses it.
    const UnderstandingService writer = service(configuration(nullptr));
    // The setters report a refused write by returning false, without letting an exception out to
    // the caller.
    EXPECT_FALSE(writer.setNote(QStringLiteral("missing"), QStringLiteral("笔记")));
    EXPECT_FALSE(writer.setTags(QStringLiteral("missing"), {QStringLiteral("甲")}));
    EXPECT_FALSE(writer.setSummary(QStringLiteral("missing"), QStringLiteral("摘"), Source::User));

    // A database that refuses the update.
    const QString ref = addRef("a.txt", FileType::Doc);
    // This note creates the row before the trigger exists. The trigger fires on updates of the
    // note column, so the second note has to fail on the existing row and leave the old text.
    ASSERT_TRUE(writer.setNote(ref, QStringLiteral("旧")));
    execute(QStringLiteral("CREATE TRIGGER refuse_notes BEFORE UPDATE OF note ON understanding "
                           "BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
    EXPECT_FALSE(writer.setNote(ref, QStringLiteral("新")));
    EXPECT_EQ(row(ref)->note, QStringLiteral("旧"));
}

} // namespace
} // namespace zelvo::test
