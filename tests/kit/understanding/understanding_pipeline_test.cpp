// A batch of the understanding service: stop rules, keep rules, claims, batch-level and per-file failures.

#include "tests/kit/understanding/understanding_fixture.h"

#include "kit/understanding/language_update_claims.h"

#include <atomic>

namespace zelvo::test {
namespace {

using UnderstandingPipeline = UnderstandingFixture;

// A complete answer with its four fields filled in; tests recognise a fresh analysis by the
// purpose 报价单.
const QString kReply = QStringLiteral(R"({"summary":"一份报价","purpose":"报价单","topic":"家装","entities":["星河"]})");

TEST_F(UnderstandingPipeline, EmptyBatch)
{
    const auto provider = std::make_shared<ScriptedProvider>();
    const QList<UnderstandingResult> results = runBatch(service(configuration(provider)), {});
    EXPECT_TRUE(results.isEmpty());
    // A batch that reaches its end closes with a call whose index equals the count and whose name
    // is empty. With no files that is the only call, 0 of 0.
    EXPECT_EQ(progress, (QList<ProgressCall>{{0, 0, QString()}}));
    EXPECT_EQ(provider->callCount(), 0);
}

TEST_F(UnderstandingPipeline, AnalysesEachFileInOrder)
{
    const QString a = addRef("a.txt", FileType::Doc, 1000, "第一份");
    const QString b = addRef("b.bin", FileType::Other);
    const auto provider = std::make_shared<ScriptedProvider>();
    provider->reply(kReply);
    // A blank answer is not an exception from the provider; the service has to turn it into a
    // stored error itself.
    provider->reply(QStringLiteral("   \n"));
    // Atomic because the hook may run on the batch's thread.
    std::atomic<int> understood = 0;
    UnderstandingService::Configuration setup = configuration(provider);
    setup.onUnderstood = [&understood]() -> QCoro::Task<> {
        ++understood;
        co_return;
    };
    const QList<UnderstandingResult> results = runBatch(service(setup), {input(a), input(b)});

    ASSERT_EQ(results.size(), 2);
    // The third value is the text extracted from the file and the others come from the model's
    // JSON.
    EXPECT_EQ(results[0], (UnderstandingResult{a, QStringLiteral("一份报价"), QStringLiteral("第一份"),
                                               QStringLiteral("报价单"), QStringLiteral("家装"), {QStringLiteral("星河")}}));
    // The file with the blank answer still gets a result, with nothing but its id, so results line
    // up with the inputs.
    EXPECT_EQ(results[1], (UnderstandingResult{b, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}));
    // The hook runs for the file that was understood and not for the one with the blank answer.
    EXPECT_EQ(understood, 1);
    // A file is reported before its analysis with a zero-based index, and the closing call follows
    // at 2 of 2.
    EXPECT_EQ(progress, (QList<ProgressCall>{{0, 2, QStringLiteral("a.txt")}, {1, 2, QStringLiteral("b.bin")},
                                              {2, 2, QString()}}));
    EXPECT_EQ(row(b)->error, QStringLiteral("理解为空：模型返回空响应"));
    // A file whose analysis failed is still marked done. The keep rules below build on this: a
    // done row with a real error is not analysed again by a normal run.
    EXPECT_EQ(row(b)->pipelineStage, QStringLiteral("done"));

    const QList<ModelRequest> requests = provider->requests();
    ASSERT_EQ(requests.size(), 2);
    // The prompt is compared in full, so a change to its layout shows here.
    EXPECT_EQ(requests[0].user(), QStringLiteral("文件名：a.txt\n类型：doc\n内容节选：第一份"));
    EXPECT_TRUE(requests[0].jsonSchema());
    EXPECT_EQ(requests[0].temperature(), 0.0);
    EXPECT_EQ(requests[0].featureTag(), ModelFeatureTag::Understanding);
    // The system prompt starts with the fixed analysis prompt and goes on after a blank line; what
    // follows is left open by this test.
    EXPECT_TRUE(requests[0].system().startsWith(UnderstandingService::analysisPrompt() + QStringLiteral("\n\n")));
    // The calls that end an activity are queued, so the event loop has to deliver them before the
    // center is read.
    settle();
    EXPECT_TRUE(center.activeRefIds().isEmpty());
}

TEST_F(UnderstandingPipeline, AnswerOfNoStopsBeforeTheNextFile)
{
    const QString a = addRef("a.txt", FileType::Doc);
    const QString b = addRef("b.txt", FileType::Doc);
    const QString c = addRef("c.txt", FileType::Doc);
    const auto provider = std::make_shared<ScriptedProvider>();
    std::atomic<int> asked = 0;
    UnderstandingService::Configuration setup = configuration(provider);
    // Three questions for the first file (before it, before the analysis, before the write), then no.
    setup.shouldContinue = [&asked]() -> QCoro::Task<bool> { co_return ++asked <= 3; };
    const QList<UnderstandingResult> results = runBatch(service(setup), {input(a), input(b), input(c)});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].fileRefId, a);
    // There is neither a call for the second file nor a closing call, so a stopped batch can be
    // told from a finished one.
    EXPECT_EQ(progress, (QList<ProgressCall>{{0, 3, QStringLiteral("a.txt")}}));
    EXPECT_FALSE(row(b));
    settle();
    EXPECT_TRUE(center.activeRefIds().isEmpty());
}

// A service remembers the language generation it was made under. When the stored one differs, the
// run ends before the first file, without even a progress call, so that no text in the old
// language is written.
TEST_F(UnderstandingPipeline, LanguageChangeAfterTheServiceWasMadeStopsAtOnce)
{
    const QString a = addRef("a.txt", FileType::Doc);
    const auto provider = std::make_shared<ScriptedProvider>();
    const UnderstandingService made = service(configuration(provider));
    execute(QStringLiteral("INSERT INTO app_meta (key, value) VALUES ('ai_language_generation', "
                           "'0F8E2C3A-0000-4000-8000-000000000001')"));
    EXPECT_TRUE(runBatch(made, {input(a)}).isEmpty());
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(provider->callCount(), 0);

    // A service made now works under the new generation.
    EXPECT_EQ(runBatch(service(configuration(provider)), {input(a)}).size(), 1);
}

// Decides when a stored row is returned as it is and when the file is analysed again. A row is
// kept if it is done, not stale and has a purpose, even an empty one, or a non-blank error.
// Without a provider the stale row and the row with a blank error are kept too, since there is
// nothing to replace them with.
TEST_F(UnderstandingPipeline, KeepRules)
{
    struct Case
    {
        const char *name;
        QString stage;
        std::optional<QString> purpose;
        // An error made only of blanks counts as no error, so " \n" does not protect a row while a
        // provider is there.
        std::optional<QString> error;
        bool stale;
        bool withProvider;
        // The expected outcome: true when the stored row is returned untouched.
        bool kept;
    };
    const std::vector<Case> cases = {
        {"done with purpose", "done", QStringLiteral("合同"), std::nullopt, false, true, true},
        {"done with empty purpose", "done", QString(), std::nullopt, false, true, true},
        {"stale", "done", QStringLiteral("合同"), std::nullopt, true, true, false},
        {"done with an error", "done", std::nullopt, QStringLiteral("理解失败：x"), false, true, true},
        {"done, blank error, provider", "done", std::nullopt, QStringLiteral(" \n"), false, true, false},
        {"done, blank error, no provider", "done", std::nullopt, QStringLiteral(" \n"), false, false, true},
        {"stale without provider", "done", QStringLiteral("合同"), std::nullopt, true, false, true},
        {"note stage", "note", QStringLiteral("合同"), std::nullopt, false, true, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The rows share one temporary folder, so each needs a file name of its own.
        const QString ref = addRef(QStringLiteral("%1.txt").arg(newIdentifier()), FileType::Doc);
        UnderstandingRecord record;
        record.fileRefId = ref;
        record.pipelineStage = testCase.stage;
        record.purpose = testCase.purpose;
        record.error = testCase.error;
        record.contentStale = testCase.stale;
        // Differs from the "hello" in the file itself, so the result shows whether the text came
        // from the row or from a new extraction.
        record.extractedText = QStringLiteral("旧正文");
        record.entities = QStringLiteral("[\"旧\"]");
        db->write([&](Database &database) { record.insert(database); });

        const auto provider = std::make_shared<ScriptedProvider>();
        const QList<UnderstandingResult> results =
            runBatch(service(configuration(testCase.withProvider ? provider : nullptr)), {input(ref)});
        ASSERT_EQ(results.size(), 1);
        // Reads as (kept or no provider) ? 0 : 1, because the conditional operator binds more
        // loosely than ||. The one call uses the provider's default answer.
        EXPECT_EQ(provider->callCount(), testCase.kept || !testCase.withProvider ? 0 : 1);
        if (testCase.kept) {
            EXPECT_EQ(results[0].extracted, QStringLiteral("旧正文"));
            EXPECT_EQ(results[0].entities, QStringList{QStringLiteral("旧")});
            // The whole record is compared, so a kept row must not be rewritten in any column.
            EXPECT_EQ(row(ref), record);
        } else {
            EXPECT_EQ(results[0].extracted, QStringLiteral("hello"));
        }
    }
}

// The row is one that a normal run would keep, as the first keep rule shows; with force set, the
// new purpose replaces it.
TEST_F(UnderstandingPipeline, ForceAnalysesAKeptRow)
{
    const QString ref = addRef("a.txt", FileType::Doc);
    UnderstandingRecord record;
    record.fileRefId = ref;
    record.pipelineStage = QStringLiteral("done");
    record.purpose = QStringLiteral("合同");
    db->write([&](Database &database) { record.insert(database); });
    const auto provider = std::make_shared<ScriptedProvider>();
    provider->reply(kReply);
    ASSERT_EQ(runBatch(service(configuration(provider)), {input(ref)}, true).size(), 1);
    EXPECT_EQ(row(ref)->purpose, QStringLiteral("报价单"));
}

// Separates errors that would hit the next file just the same, such as a rate limit or a missing
// configuration, from those of a single request. The first kind ends the batch and is reported
// through the hook; the second is stored with its file and the batch goes on.
TEST_F(UnderstandingPipeline, BatchLevelFailureStopsAndPerFileFailureIsStored)
{
    struct Case
    {
        const char *name;
        ModelProviderError error;
        bool stopsBatch;
        // The start of the stored error; set only for the cases that go on, and read only in their
        // branch.
        std::optional<QString> storedError;
    };
    const std::vector<Case> cases = {
        {"rate limited", ModelProviderError::of(ModelProviderError::Case::RateLimited), true, std::nullopt},
        {"not configured", ModelProviderError::of(ModelProviderError::Case::NotConfigured), true, std::nullopt},
        {"quota", ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted), true, std::nullopt},
        {"network", ModelProviderError::network(QStringLiteral("超时")), false, QStringLiteral("理解失败：")},
        {"invalid response", ModelProviderError::invalidResponse(QStringLiteral("HTTP 500")), false,
         QStringLiteral("理解失败：")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString first = addRef(QStringLiteral("%1.txt").arg(newIdentifier()), FileType::Doc);
        const QString second = addRef(QStringLiteral("%1.txt").arg(newIdentifier()), FileType::Doc);
        const auto provider = std::make_shared<ScriptedProvider>();
        // The first file meets the error. The good answer after it is used only if the batch goes
        // on to the second file.
        provider->fail(testCase.error);
        provider->reply(kReply);
        QList<ModelProviderError> told;
        // Guards the list because the hook may run on the batch's thread.
        std::mutex toldMutex;
        UnderstandingService::Configuration setup = configuration(provider);
        setup.onBatchLevelStop = [&](ModelProviderError error) -> QCoro::Task<> {
            std::lock_guard lock(toldMutex);
            told.append(error);
            co_return;
        };
        const QList<UnderstandingResult> results = runBatch(service(setup), {input(first), input(second)});
        if (testCase.stopsBatch) {
            EXPECT_TRUE(results.isEmpty());
            // The hook gets the error exactly once.
            EXPECT_EQ(told, QList<ModelProviderError>{testCase.error});
            // Nothing is stored for the file that met the error, so it is not taken for a finished
            // one in a later run.
            EXPECT_FALSE(row(first));
            EXPECT_FALSE(row(second));
            EXPECT_EQ(provider->callCount(), 1);
        } else {
            EXPECT_TRUE(told.isEmpty());
            ASSERT_EQ(results.size(), 2);
            EXPECT_FALSE(results[0].purpose);
            // An ASSERT, because the next line dereferences the error.
            ASSERT_TRUE(row(first)->error);
            // Only the prefix is compared; the provider's own message follows it.
            EXPECT_TRUE(row(first)->error->startsWith(*testCase.storedError)) << row(first)->error->toStdString();
            EXPECT_EQ(row(second)->purpose, QStringLiteral("报价单"));
        }
        settle();
        EXPECT_TRUE(center.activeRefIds().isEmpty());
    }
}

// The file's modification time moves from 1000 to 2000 while the model is answering. The analysis
// then belongs to content that is out of date, so it is neither stored nor returned. There was no
// row before, so there is none afterwards.
TEST_F(UnderstandingPipeline, FileChangedDuringTheAnalysisKeepsItsOldRow)
{
    const QString ref = addRef("a.txt", FileType::Doc, 1000);
    const auto provider = std::make_shared<ScriptedProvider>();
    provider->reply(kReply, [this, ref] {
        execute(QStringLiteral("UPDATE file_refs SET mtime = 2000 WHERE id = ?"), {ref});
    });
    EXPECT_TRUE(runBatch(service(configuration(provider)), {input(ref)}).isEmpty());
    EXPECT_FALSE(row(ref));
    // One call for the file and the closing one: dropping a result does not stop the batch.
    EXPECT_EQ(progress.size(), 2);
}

// In the pending-only mode a file is handled if it is queued for a language update and no other
// run holds its claim. Of the three files only b.txt passes both conditions: a.txt is not queued
// and c.txt is claimed by the test.
TEST_F(UnderstandingPipeline, PendingOnlyModeAndClaims)
{
    const QString notQueued = addRef("a.txt", FileType::Doc);
    const QString queued = addRef("b.txt", FileType::Doc);
    const QString heldElsewhere = addRef("c.txt", FileType::Doc);
    queue(queued);
    queue(heldElsewhere);
    // Kept in a variable so that the claim lasts to the end of the test and plays the part of
    // another run.
    const auto held = LanguageUpdateClaims::shared().claim(db.get(), heldElsewhere);
    ASSERT_TRUE(held);

    const auto provider = std::make_shared<ScriptedProvider>();
    UnderstandingService::Configuration setup = configuration(provider);
    setup.pendingLanguageUpdatesOnly = true;
    // Force is set, yet the file that is not queued is still skipped, so the mode outranks it.
    const QList<UnderstandingResult> results =
        runBatch(service(setup), {input(notQueued), input(queued), input(heldElsewhere)}, true);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].fileRefId, queued);
    // Three files and the closing call: skipped files are reported as well.
    EXPECT_EQ(progress.size(), 4);
    EXPECT_EQ(provider->callCount(), 1);
    // The entry of the handled file is gone from the queue, while the one of the skipped file
    // stays for whoever holds its claim.
    EXPECT_EQ(scalarText("SELECT group_concat(file_ref_id) FROM ai_language_updates"), heldElsewhere);

    // The claim of the handled file was let go; the other run's claim still holds.
    EXPECT_TRUE(LanguageUpdateClaims::shared().claim(db.get(), queued));
    EXPECT_FALSE(LanguageUpdateClaims::shared().claim(db.get(), heldElsewhere));

    // Outside the pending-only mode a file held by another run is skipped too; others go on.
    progress.clear();
    // Without the mode a.txt needs no queue entry, so it is analysed now although it was skipped
    // before.
    const QList<UnderstandingResult> second =
        runBatch(service(configuration(provider)), {input(heldElsewhere), input(notQueued)}, true);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].fileRefId, notQueued);
}

} // namespace
} // namespace zelvo::test
