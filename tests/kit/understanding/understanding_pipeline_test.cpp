// A batch of the understanding service: stop rules, keep rules, claims, batch-level and per-file failures.

#include "tests/kit/understanding/understanding_fixture.h"

#include "kit/understanding/language_update_claims.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <atomic>

namespace zelvo::test {
namespace {

using UnderstandingPipeline = UnderstandingFixture;

const QString kReply = QStringLiteral(R"({"summary":"一份报价","purpose":"报价单","topic":"家装","entities":["星河"]})");

TEST_F(UnderstandingPipeline, EmptyBatch)
{
    const auto provider = std::make_shared<ScriptedProvider>();
    const QList<UnderstandingResult> results = runBatch(service(configuration(provider)), {});
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(progress, (QList<ProgressCall>{{0, 0, QString()}}));
    EXPECT_EQ(provider->callCount(), 0);
}

TEST_F(UnderstandingPipeline, AnalysesEachFileInOrder)
{
    const QString a = addRef("a.txt", FileType::Doc, 1000, "第一份");
    const QString b = addRef("b.bin", FileType::Other);
    const auto provider = std::make_shared<ScriptedProvider>();
    provider->reply(kReply);
    provider->reply(QStringLiteral("   \n"));
    std::atomic<int> understood = 0;
    UnderstandingService::Configuration setup = configuration(provider);
    setup.onUnderstood = [&understood]() -> QCoro::Task<> {
        ++understood;
        co_return;
    };
    const QList<UnderstandingResult> results = runBatch(service(setup), {input(a), input(b)});

    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0], (UnderstandingResult{a, QStringLiteral("一份报价"), QStringLiteral("第一份"),
                                               QStringLiteral("报价单"), QStringLiteral("家装"), {QStringLiteral("星河")}}));
    EXPECT_EQ(results[1], (UnderstandingResult{b, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}));
    EXPECT_EQ(understood, 1);
    EXPECT_EQ(progress, (QList<ProgressCall>{{0, 2, QStringLiteral("a.txt")}, {1, 2, QStringLiteral("b.bin")},
                                              {2, 2, QString()}}));
    EXPECT_EQ(row(b)->error, QStringLiteral("理解为空：模型返回空响应"));
    EXPECT_EQ(row(b)->pipelineStage, QStringLiteral("done"));

    const QList<ModelRequest> requests = provider->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].user(), QStringLiteral("文件名：a.txt\n类型：doc\n内容节选：第一份"));
    EXPECT_TRUE(requests[0].jsonSchema());
    EXPECT_EQ(requests[0].temperature(), 0.0);
    EXPECT_EQ(requests[0].featureTag(), ModelFeatureTag::Understanding);
    EXPECT_TRUE(requests[0].system().startsWith(UnderstandingService::analysisPrompt() + QStringLiteral("\n\n")));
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
    EXPECT_EQ(progress, (QList<ProgressCall>{{0, 3, QStringLiteral("a.txt")}}));
    EXPECT_FALSE(row(b));
    settle();
    EXPECT_TRUE(center.activeRefIds().isEmpty());
}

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

TEST_F(UnderstandingPipeline, KeepRules)
{
    struct Case
    {
        const char *name;
        QString stage;
        std::optional<QString> purpose;
        std::optional<QString> error;
        bool stale;
        bool withProvider;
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
        const QString ref = addRef(QStringLiteral("%1.txt").arg(newIdentifier()), FileType::Doc);
        UnderstandingRecord record;
        record.fileRefId = ref;
        record.pipelineStage = testCase.stage;
        record.purpose = testCase.purpose;
        record.error = testCase.error;
        record.contentStale = testCase.stale;
        record.extractedText = QStringLiteral("旧正文");
        record.entities = QStringLiteral("[\"旧\"]");
        db->write([&](Database &database) { record.insert(database); });

        const auto provider = std::make_shared<ScriptedProvider>();
        const QList<UnderstandingResult> results =
            runBatch(service(configuration(testCase.withProvider ? provider : nullptr)), {input(ref)});
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(provider->callCount(), testCase.kept || !testCase.withProvider ? 0 : 1);
        if (testCase.kept) {
            EXPECT_EQ(results[0].extracted, QStringLiteral("旧正文"));
            EXPECT_EQ(results[0].entities, QStringList{QStringLiteral("旧")});
            EXPECT_EQ(row(ref), record);
        } else {
            EXPECT_EQ(results[0].extracted, QStringLiteral("hello"));
        }
    }
}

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

TEST_F(UnderstandingPipeline, BatchLevelFailureStopsAndPerFileFailureIsStored)
{
    struct Case
    {
        const char *name;
        ModelProviderError error;
        bool stopsBatch;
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
        provider->fail(testCase.error);
        provider->reply(kReply);
        QList<ModelProviderError> told;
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
            EXPECT_EQ(told, QList<ModelProviderError>{testCase.error});
            EXPECT_FALSE(row(first));
            EXPECT_FALSE(row(second));
            EXPECT_EQ(provider->callCount(), 1);
        } else {
            EXPECT_TRUE(told.isEmpty());
            ASSERT_EQ(results.size(), 2);
            EXPECT_FALSE(results[0].purpose);
            ASSERT_TRUE(row(first)->error);
            EXPECT_TRUE(row(first)->error->startsWith(*testCase.storedError)) << row(first)->error->toStdString();
            EXPECT_EQ(row(second)->purpose, QStringLiteral("报价单"));
        }
        settle();
        EXPECT_TRUE(center.activeRefIds().isEmpty());
    }
}

TEST_F(UnderstandingPipeline, FileChangedDuringTheAnalysisKeepsItsOldRow)
{
    const QString ref = addRef("a.txt", FileType::Doc, 1000);
    const auto provider = std::make_shared<ScriptedProvider>();
    provider->reply(kReply, [this, ref] {
        execute(QStringLiteral("UPDATE file_refs SET mtime = 2000 WHERE id = ?"), {ref});
    });
    EXPECT_TRUE(runBatch(service(configuration(provider)), {input(ref)}).isEmpty());
    EXPECT_FALSE(row(ref));
    EXPECT_EQ(progress.size(), 2);
}

TEST_F(UnderstandingPipeline, PendingOnlyModeAndClaims)
{
    const QString notQueued = addRef("a.txt", FileType::Doc);
    const QString queued = addRef("b.txt", FileType::Doc);
    const QString heldElsewhere = addRef("c.txt", FileType::Doc);
    queue(queued);
    queue(heldElsewhere);
    const auto held = LanguageUpdateClaims::shared().claim(db.get(), heldElsewhere);
    ASSERT_TRUE(held);

    const auto provider = std::make_shared<ScriptedProvider>();
    UnderstandingService::Configuration setup = configuration(provider);
    setup.pendingLanguageUpdatesOnly = true;
    const QList<UnderstandingResult> results =
        runBatch(service(setup), {input(notQueued), input(queued), input(heldElsewhere)}, true);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].fileRefId, queued);
    EXPECT_EQ(progress.size(), 4);
    EXPECT_EQ(provider->callCount(), 1);
    EXPECT_EQ(scalarText("SELECT group_concat(file_ref_id) FROM ai_language_updates"), heldElsewhere);

    // The claim of the handled file was let go; the other run's claim still holds.
    EXPECT_TRUE(LanguageUpdateClaims::shared().claim(db.get(), queued));
    EXPECT_FALSE(LanguageUpdateClaims::shared().claim(db.get(), heldElsewhere));

    // Outside the pending-only mode a file held by another run is skipped too; others go on.
    progress.clear();
    const QList<UnderstandingResult> second =
        runBatch(service(configuration(provider)), {input(heldElsewhere), input(notQueued)}, true);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].fileRefId, notQueued);
}

} // namespace
} // namespace zelvo::test

namespace zelvo::test {
namespace {

class UnderstandingImageRoad : public UnderstandingFixture
{
protected:
    /// A real picture (the vision model is sent its downscaled copy); recognition is scripted.
    QString addPicture(const QString &name)
    {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return addRef(name, FileType::Image, 1000, png);
    }

    UnderstandingService::Configuration withRecognition(std::shared_ptr<ModelProvider> text,
                                                        std::shared_ptr<ModelProvider> vision,
                                                        std::optional<QString> recognised)
    {
        UnderstandingService::Configuration made = configuration(std::move(text), std::move(vision));
        auto extractor = std::make_shared<FileContentExtractor>();
        extractor->performOCR = [recognised](const QString &) { return recognised; };
        made.extractor = extractor;
        return made;
    }
};

TEST_F(UnderstandingImageRoad, DescriptionAndRecognisedTextAreJoined)
{
    struct Case
    {
        const char *name;
        std::optional<QString> recognised;
        std::optional<QString> visionReply;
        std::optional<ModelProviderError> visionError;
        QString analysisReply;
        std::optional<QString> extracted;
        std::optional<QString> error;
    };
    const std::vector<Case> cases = {
        {"text and description", QStringLiteral("Hello\n你好"), QStringLiteral(" 一张截图\n"), std::nullopt, kReply,
         QStringLiteral("Hello\n你好\n图片内容： 一张截图\n"), std::nullopt},
        {"description alone", std::nullopt, QStringLiteral("一张截图"), std::nullopt, kReply,
         QStringLiteral("图片内容：一张截图"), std::nullopt},
        {"text and a failed description", QStringLiteral("Hello"), std::nullopt,
         ModelProviderError::network(QStringLiteral("断开")), kReply, QStringLiteral("Hello"),
         QStringLiteral("视觉理解失败：")},
        {"blank description, then an empty analysis", std::nullopt, QStringLiteral("  \n"), std::nullopt,
         QStringLiteral(" "), std::nullopt, QStringLiteral("视觉描述为空：模型返回空响应；理解为空：模型返回空响应")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString ref = addPicture(QStringLiteral("%1.png").arg(newIdentifier()));
        const auto text = std::make_shared<ScriptedProvider>();
        const auto vision = std::make_shared<ScriptedProvider>();
        text->reply(testCase.analysisReply);
        if (testCase.visionError)
            vision->fail(*testCase.visionError);
        else
            vision->reply(*testCase.visionReply);
        const QList<UnderstandingResult> results =
            runBatch(service(withRecognition(text, vision, testCase.recognised)), {input(ref)});
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(row(ref)->extractedText, testCase.extracted);
        if (testCase.error)
            EXPECT_TRUE(row(ref)->error.value_or(QString()).startsWith(*testCase.error))
                << row(ref)->error.value_or(QString()).toStdString();
        else
            EXPECT_FALSE(row(ref)->error);
        ASSERT_EQ(vision->callCount(), 1);
        const ModelRequest sent = vision->requests().first();
        EXPECT_EQ(sent.images().size(), 1);
        EXPECT_EQ(sent.user(), QStringLiteral("请描述这张图片。"));
        EXPECT_FALSE(sent.temperature());
        EXPECT_TRUE(sent.system().startsWith(UnderstandingService::imageDescriptionPrompt()));
    }
}

TEST_F(UnderstandingImageRoad, UnreadablePictureFailsWithoutAVisionCall)
{
    const QString ref = addRef("broken.png", FileType::Image, 1000, "not a picture");
    const auto text = std::make_shared<ScriptedProvider>();
    const auto vision = std::make_shared<ScriptedProvider>();
    text->reply(QStringLiteral("no json"));
    ASSERT_EQ(runBatch(service(withRecognition(text, vision, std::nullopt)), {input(ref)}).size(), 1);
    EXPECT_EQ(vision->callCount(), 0);
    EXPECT_EQ(row(ref)->error, QStringLiteral("图片读取/降采样失败（格式不支持或无读取权限）；理解解析失败：非法 JSON"));
}

TEST_F(UnderstandingImageRoad, VisionQuotaStopsTheBatch)
{
    const QString first = addPicture("a.png");
    const QString second = addPicture("b.png");
    const auto text = std::make_shared<ScriptedProvider>();
    const auto vision = std::make_shared<ScriptedProvider>();
    vision->fail(ModelProviderError::of(ModelProviderError::Case::BuiltinPoolExhausted));
    std::atomic<int> told = 0;
    UnderstandingService::Configuration made = withRecognition(text, vision, QStringLiteral("Hi"));
    made.onBatchLevelStop = [&told](ModelProviderError) -> QCoro::Task<> {
        ++told;
        co_return;
    };
    EXPECT_TRUE(runBatch(service(made), {input(first), input(second)}).isEmpty());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(text->callCount(), 0);
    EXPECT_FALSE(row(first));
}

TEST(UnderstandingStoredErrors, DetailIsChineseAndCapped)
{
    EXPECT_EQ(UnderstandingService::persistedErrorDetail(ModelProviderError::network(QStringLiteral("超时"))),
              QStringLiteral("网络错误：超时"));
    const QString long400(400, QLatin1Char('x'));
    const QString stored =
        UnderstandingService::persistedErrorDetail(ModelProviderError::network(long400));
    EXPECT_EQ(stored.size(), 301);
    EXPECT_TRUE(stored.endsWith(QStringLiteral("…")));
}

TEST_F(UnderstandingPipeline, HugeSparseTextFileIsReadAsABoundedPrefix)
{
    const QString ref = addRef("huge.log", FileType::Doc, 1000, "begin ");
    // Stored as a text file by extension: rename the reference's file to .txt and grow it sparsely to 2 GB.
    const QString path = dir.filePath(QStringLiteral("huge.txt"));
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("huge.log")), path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(qint64(2) * 1024 * 1024 * 1024));
    }
    const auto provider = std::make_shared<ScriptedProvider>();
    const QList<UnderstandingResult> results =
        runBatch(service(configuration(provider)), {{ref, QUrl::fromLocalFile(path), FileType::Doc}});
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(row(ref)->extractedText);
    EXPECT_EQ(row(ref)->extractedText->size(), 16000);
    EXPECT_TRUE(row(ref)->extractedText->startsWith(QStringLiteral("begin ")));
}

} // namespace
} // namespace zelvo::test

namespace zelvo::test {
namespace {

TEST_F(UnderstandingPipeline, ServiceWhoseGenerationReadFailedStopsEveryBatch)
{
    const QString ref = addRef("a.txt", FileType::Doc);
    UnderstandingService::Configuration setup = configuration(std::make_shared<ScriptedProvider>());
    // A database without the content-language tables: the read fails.
    setup.db = DatabaseQueue::openInMemory();
    const UnderstandingService broken = waitForTask(UnderstandingService::create(setup));
    EXPECT_FALSE(broken.languageGeneration());
    UnderstandingService withCenter = broken;
    withCenter.setActivityCenter(&center);
    EXPECT_TRUE(runBatch(withCenter, {input(ref), input(ref)}).isEmpty());
    EXPECT_TRUE(progress.isEmpty());
    settle();
    EXPECT_TRUE(center.activeRefIds().isEmpty());
}

} // namespace
} // namespace zelvo::test

namespace zelvo::test {
namespace {

TEST_F(UnderstandingPipeline, WithoutATextModelTheTextIsStoredWithoutAnalysis)
{
    const QString ref = addRef("a.txt", FileType::Doc, 1000, "正文");
    std::atomic<int> understood = 0;
    UnderstandingService::Configuration setup = configuration(nullptr);
    setup.onUnderstood = [&understood]() -> QCoro::Task<> {
        ++understood;
        co_return;
    };
    const QList<UnderstandingResult> results = runBatch(service(setup), {input(ref)});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], (UnderstandingResult{ref, std::nullopt, QStringLiteral("正文"), std::nullopt, std::nullopt, {}}));
    const UnderstandingRecord stored = *row(ref);
    EXPECT_EQ(stored.pipelineStage, QStringLiteral("done"));
    EXPECT_EQ(stored.extractedText, QStringLiteral("正文"));
    EXPECT_FALSE(stored.purpose);
    EXPECT_FALSE(stored.error);
    EXPECT_FALSE(stored.entities);
    EXPECT_EQ(understood, 0);
    // Kept on the next batch without a text model.
    EXPECT_EQ(runBatch(service(setup), {input(ref)}), results);
}

} // namespace
} // namespace zelvo::test
