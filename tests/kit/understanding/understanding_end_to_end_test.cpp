// Real files (a text file, a PDF, a picture with a Chinese and a Latin line) through a batch against a loopback
// chat-completions server: what is read, what is sent and what is stored.

#include "tests/kit/understanding/understanding_fixture.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/qstring_printer.h"

#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace zelvo::test {
namespace {

// Adds a loopback chat server and builders for real PDF and PNG files to the shared fixture. Each
// test registers its files, sets the server's replies, runs a batch and then examines the results,
// the stored rows and the requests received.
class UnderstandingEndToEnd : public UnderstandingFixture
{
protected:
    // The base set-up comes first, and the server must be listening before provider() asks for its
    // URL. The provider's memories are cleared through a static call, as they are not tied to one
    // instance and could carry over from an earlier test.
    void SetUp() override
    {
        UnderstandingFixture::SetUp();
        ASSERT_TRUE(server.start());
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
    }

    // The model name travels in the request, so a handler can tell a text provider from a vision
    // provider on the same server.
    std::shared_ptr<ModelProvider> provider(const QString &model = QStringLiteral("text-model")) const
    {
        return std::make_shared<OpenAICompatibleProvider>(server.url(), QStringLiteral("sk-test"), model,
                                                          ModelReasoningProfile::Balanced);
    }

    // Registers the reference and then writes the PDF to the same name in the test directory, so
    // the batch finds a finished document there.
    QString addPdf(const QString &name, const QStringList &lines)
    {
        const QString ref = addRef(name, FileType::Doc, 1000, {});
        QPdfWriter writer(dir.filePath(name));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        // QPdfWriter draws at 1,200 dots per inch by default, so 14 points are about 233 dots and
        // the step of 400 keeps the lines apart.
        font.setPointSize(14);
        painter.setFont(font);
        int y = 400;
        for (const QString &line : lines) {
            painter.drawText(400, y, line);
            y += 400;
        }
        // Ending the painter completes the PDF; until then the file cannot be read as a whole
        // document.
        painter.end();
        return ref;
    }

    // Draws black text on white, large enough for text recognition. The width of 1,400 pixels is
    // also above the 1,024 limit that the vision test checks, so the picture has to be scaled down
    // there.
    QString addPicture(const QString &name, const QStringList &lines)
    {
        const QString ref = addRef(name, FileType::Image, 1000, {});
        // Each line gets 200 pixels and 100 are left over. Two lines give a height of 500 with
        // baselines at 150 and 350.
        QImage image(1400, 200 * int(lines.size()) + 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(80);
        painter.setFont(font);
        int y = 150;
        for (const QString &line : lines) {
            painter.drawText(60, y, line);
            y += 200;
        }
        painter.end();
        EXPECT_TRUE(image.save(dir.filePath(name), "PNG"));
        return ref;
    }

    /// The user text of the analysis request sent for a file.
    QString analysisUserTextFor(const QString &name) const
    {
        for (const FakeChatServer::Request &request : server.requests()) {
            const QJsonArray messages = request.json().value(QLatin1String("messages")).toArray();
            // The user text is the last message. In a vision request the content is an array, for
            // which toString() gives an empty string, so such a request is passed over.
            const QString user = messages.last().toObject().value(QLatin1String("content")).toString();
            if (user.startsWith(QStringLiteral("文件名：") + name))
                return user;
        }
        // An empty result means no request named this file, and the caller's comparison then
        // fails.
        return {};
    }

    FakeChatServer server;
};

// A well-formed reply within all length limits, so tests that use it see its values stored
// unchanged.
const QString kServerReply = QStringLiteral(R"({"summary":"概括","purpose":"笔记","topic":"测试","entities":["Zelvo"]})");

// Takes one file of each kind through reading, analysis and storage. Text is compared exactly,
// while the PDF and the picture are checked for fragments, because extraction and recognition may
// differ in spacing.
TEST_F(UnderstandingEndToEnd, TextPdfAndPictureAreReadAnalysedAndStored)
{
    const QString text = addRef("notes.txt", FileType::Doc, 1000, QStringLiteral("会议纪要：预算 300 元").toUtf8());
    const QString pdf = addPdf("invoice.pdf", {QStringLiteral("Invoice Acme"), QStringLiteral("发票号码 12345")});
    const QString picture = addPicture("shot.png", {QStringLiteral("你好世界"), QStringLiteral("Hello World")});
    server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::content(kServerReply); });

    const QList<UnderstandingResult> results =
        runBatch(service(configuration(provider())), {input(text), input(pdf), input(picture)});
    ASSERT_EQ(results.size(), 3);
    for (const UnderstandingResult &result : results) {
        SCOPED_TRACE(result.fileRefId.toStdString());
        EXPECT_EQ(result.purpose, QStringLiteral("笔记"));
        const UnderstandingRecord stored = *row(result.fileRefId);
        EXPECT_EQ(stored.pipelineStage, QStringLiteral("done"));
        EXPECT_EQ(stored.purpose, QStringLiteral("笔记"));
        EXPECT_EQ(stored.entities, QStringLiteral("[\"Zelvo\"]"));
        EXPECT_EQ(stored.summarySource, Source::Ai);
        EXPECT_FALSE(stored.error);
    }
    EXPECT_EQ(row(text)->extractedText, QStringLiteral("会议纪要：预算 300 元"));
    const QString pdfText = row(pdf)->extractedText.value_or(QString());
    EXPECT_TRUE(pdfText.contains(QStringLiteral("Invoice Acme"))) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains(QStringLiteral("发票号码"))) << pdfText.toStdString();
    const QString recognised = row(picture)->extractedText.value_or(QString());
    EXPECT_TRUE(recognised.contains(QStringLiteral("Hello"))) << recognised.toStdString();
    EXPECT_TRUE(recognised.contains(QStringLiteral("你好"))) << recognised.toStdString();
    // Exactly one line feed: the two drawn lines are joined by it and none follows the last.
    EXPECT_EQ(recognised.count(QLatin1Char('\n')), 1) << recognised.toStdString();

    EXPECT_EQ(analysisUserTextFor(QStringLiteral("notes.txt")),
              QStringLiteral("文件名：notes.txt\n类型：doc\n内容节选：会议纪要：预算 300 元"));
    // Only the name and type are pinned here, since the excerpt depends on what recognition
    // returned.
    EXPECT_TRUE(analysisUserTextFor(QStringLiteral("shot.png")).startsWith(QStringLiteral("文件名：shot.png\n类型：image\n")));
    for (const FakeChatServer::Request &request : server.requests())
        EXPECT_EQ(request.headers.value("authorization"), QByteArray("Bearer sk-test"));
}

// A reply that ignores the prompt's lengths is held to them before anything is stored: a 50 MB body is refused
// whole, and an over-long summary, purpose, topic and entity list are cut on character boundaries.
TEST_F(UnderstandingEndToEnd, RepliesBeyondThePromptsLengthsAreCutOrRefusedBeforeTheyAreStored)
{
    // The handler picks its reply by the file name in the user text, so these three names must
    // stay distinct.
    const QString cjk = addRef("cjk.txt", FileType::Doc, 1000, QByteArray("报价"));
    const QString latin = addRef("latin.txt", FileType::Doc, 1000, QByteArray("quote"));
    const QString huge = addRef("huge.txt", FileType::Doc, 1000, QByteArray("big"));
    QStringList words;
    for (int i = 0; i < 5000; ++i)
        words.append(QStringLiteral("word%1").arg(i % 10));
    QJsonArray entities;
    // Twelve entities, each far above the permitted length, test both the limit on their number
    // and the limit on the length of each.
    for (int i = 0; i < 12; ++i)
        entities.append(QStringLiteral("星河公司%1").arg(i) + QString(100, QChar(0x4E2D)));
    // A summary of Han characters outside the basic plane (two UTF-16 units each): a cut inside one would leave half
    // a character.
    const QString wide = QString::fromUtf8("\xF0\xA0\x80\x80");
    const QJsonObject cjkReply{{"summary", wide.repeated(100'000)},
                               {"purpose", QString(100'000, QChar(0x5408))},
                               {"topic", QStringLiteral("家装") + QString(50, QChar(0x4E2D))},
                               {"entities", entities}};
    const QJsonObject latinReply{{"summary", words.join(QLatin1Char(' '))},
                                 {"purpose", QStringLiteral("price quote for the kitchen renovation")},
                                 {"topic", QStringLiteral("home")},
                                 {"entities", QJsonArray{QStringLiteral("Acme")}}};
    // The handler captures the prepared replies by reference; they are locals of this test and
    // remain valid while the batch runs.
    server.setHandler([&](const FakeChatServer::Request &request) {
        const QString user = request.json().value(QLatin1String("messages")).toArray().last().toObject().value(
            QLatin1String("content")).toString();
        if (user.contains(QStringLiteral("huge.txt"))) {
            const QString summary(50'000'000, QLatin1Char('a'));
            return FakeChatServer::Reply::content(QStringLiteral(R"({"summary":")") + summary
                                                  + QStringLiteral(R"(","purpose":"p","topic":"t","entities":[]})"));
        }
        const QJsonObject reply = user.contains(QStringLiteral("cjk.txt")) ? cjkReply : latinReply;
        return FakeChatServer::Reply::content(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    });

    const QList<UnderstandingResult> results =
        runBatch(service(configuration(provider())), {input(cjk), input(latin), input(huge)});
    ASSERT_EQ(results.size(), 3);

    const UnderstandingRecord cjkRow = *row(cjk);
    // Forty characters are kept, which is 80 UTF-16 units here. A limit counted in units would
    // keep only 20 of them.
    EXPECT_EQ(cjkRow.aiSummary, wide.repeated(40));
    EXPECT_EQ(cjkRow.purpose, QString(10, QChar(0x5408)));
    // Ten characters in all: the two at the front plus 8 of the 50 that follow.
    EXPECT_EQ(cjkRow.topic, QStringLiteral("家装") + QString(8, QChar(0x4E2D)));
    QStringList keptEntities;
    // The first five entities are kept, each cut to 40 characters: a prefix of five, such as
    // 星河公司0, and 35 of the repeated character.
    for (int i = 0; i < 5; ++i)
        keptEntities.append((QStringLiteral("星河公司%1").arg(i) + QString(100, QChar(0x4E2D))).left(40));
    EXPECT_EQ(UnderstandingService::decodeEntities(cjkRow.entities), keptEntities);
    // The returned result must hold the shortened values too, not the raw reply, so callers and
    // the database agree.
    EXPECT_EQ(results[0].summary, cjkRow.aiSummary);
    EXPECT_EQ(results[0].entities, keptEntities);

    const UnderstandingRecord latinRow = *row(latin);
    // Text written with spaces is limited by words instead of characters: 20 for the summary. The
    // six-word purpose loses its last word and keeps five.
    EXPECT_EQ(latinRow.aiSummary, QStringList(words.mid(0, 20)).join(QLatin1Char(' ')));
    EXPECT_EQ(latinRow.purpose, QStringLiteral("price quote for the kitchen"));
    EXPECT_EQ(latinRow.topic, QStringLiteral("home"));

    // The 50 MB body is refused by the client; the file keeps the analysis error and no summary.
    const UnderstandingRecord hugeRow = *row(huge);
    EXPECT_FALSE(hugeRow.aiSummary);
    EXPECT_FALSE(hugeRow.purpose);
    ASSERT_TRUE(hugeRow.error);
    // The stored error must stay short, so the refused body cannot have been copied into it.
    EXPECT_LT(hugeRow.error->size(), 1000);
}

TEST_F(UnderstandingEndToEnd, PictureIsDescribedByTheVisionModel)
{
    const QString picture = addPicture("shot.png", {QStringLiteral("Hello World")});
    // Both providers reach this one handler, which answers by model: a plain description for the
    // vision model and the analysis JSON for the text model.
    server.setHandler([](const FakeChatServer::Request &request) {
        if (request.json().value(QLatin1String("model")).toString() == QLatin1String("vision-model"))
            return FakeChatServer::Reply::content(QStringLiteral(" 一张写着问候语的截图\n"));
        return FakeChatServer::Reply::content(kServerReply);
    });
    const QList<UnderstandingResult> results =
        runBatch(service(configuration(provider(), provider(QStringLiteral("vision-model")))), {input(picture)});
    ASSERT_EQ(results.size(), 1);
    const QString stored = row(picture)->extractedText.value_or(QString());
    // The recognised text, a line feed, then the description exactly as received.
    EXPECT_TRUE(stored.endsWith(QStringLiteral("\n图片内容： 一张写着问候语的截图\n"))) << stored.toStdString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("Hello"))) << stored.toStdString();

    // The vision request carries one JPEG of at most 1,024 pixels.
    bool sawImage = false;
    for (const FakeChatServer::Request &request : server.requests()) {
        const QJsonArray messages = request.json().value(QLatin1String("messages")).toArray();
        const QJsonValue content = messages.last().toObject().value(QLatin1String("content"));
        // A text request carries its content as a string; only an array can hold picture parts.
        if (!content.isArray())
            continue;
        for (const QJsonValue &part : content.toArray()) {
            // Parts without an image_url resolve to an empty string through the chained lookups
            // and are skipped.
            const QString url = part.toObject().value(QLatin1String("image_url")).toObject().value(QLatin1String("url")).toString();
            if (url.isEmpty())
                continue;
            sawImage = true;
            ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/jpeg;base64,")));
            // The prefix "data:image/jpeg;base64," is 23 characters long; what follows is the
            // encoded picture.
            const QImage sent = QImage::fromData(QByteArray::fromBase64(url.mid(23).toLatin1()), "JPEG");
            // The picture is 1,400 by 300 pixels, so its longer side must have been reduced to
            // exactly 1,024.
            EXPECT_EQ(std::max(sent.width(), sent.height()), 1024);
        }
    }
    // Without this check the loop would also pass when no picture was sent at all.
    EXPECT_TRUE(sawImage);
}

// A server error belongs to one file and the batch goes on, while a rate limit ends the whole
// batch. The first file stores its error, the second is understood, and the third is abandoned.
TEST_F(UnderstandingEndToEnd, RateLimitStopsTheBatchAndServerErrorIsStored)
{
    const QString first = addRef("first.txt", FileType::Doc, 1000, "一");
    const QString second = addRef("second.txt", FileType::Doc, 1000, "二");
    const QString third = addRef("third.txt", FileType::Doc, 1000, "三");

    // Replies are used up in order, one per file. Were the 500 tried again, the first file would
    // take the good reply meant for the second, and the expectations below would fail.
    server.enqueue(FakeChatServer::Reply::withStatus(500, R"({"error":{"message":"upstream exploded"}})"));
    server.enqueue(FakeChatServer::Reply::content(kServerReply));
    server.enqueue(FakeChatServer::Reply::withStatus(429, R"({"error":{"message":"slow down"}})"));
    std::optional<ModelProviderError> stoppedOn;
    UnderstandingService::Configuration setup = configuration(provider());
    setup.onBatchLevelStop = [&stoppedOn](ModelProviderError error) -> QCoro::Task<> {
        stoppedOn = error;
        co_return;
    };
    const QList<UnderstandingResult> results = runBatch(service(setup), {input(first), input(second), input(third)});

    // The failed first file still yields a result; the rate-limited third yields neither a result
    // nor a row.
    ASSERT_EQ(results.size(), 2);
    const std::optional<QString> error = row(first)->error;
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("理解失败："))) << error->toStdString();
    EXPECT_TRUE(error->contains(QStringLiteral("upstream exploded"))) << error->toStdString();
    EXPECT_EQ(row(second)->purpose, QStringLiteral("笔记"));
    ASSERT_TRUE(stoppedOn);
    EXPECT_EQ(stoppedOn->errorCase(), ModelProviderError::Case::RateLimited);
    EXPECT_FALSE(row(third));
    settle();
    // No file may remain marked as running, not even the one whose work was cut short by the stop.
    EXPECT_TRUE(center.activeRefIds().isEmpty());
}

// An endpoint that never answers, or answers a byte a second, holds a file no longer than the client's time-out: the
// file keeps the time-out error and the batch goes on to the next one.
TEST_F(UnderstandingEndToEnd, AHangingOrTricklingEndpointTimesOutFileByFileAndTheBatchGoesOn)
{
    const QString silent = addRef("silent.txt", FileType::Doc, 1000, "一");
    const QString trickling = addRef("trickling.txt", FileType::Doc, 1000, "二");
    const QString answered = addRef("answered.txt", FileType::Doc, 1000, "三");
    FakeChatServer::Reply hang;
    hang.hang = true;
    FakeChatServer::Reply slow = FakeChatServer::Reply::content(kServerReply);
    // A byte arrives every 1,000 ms, inside the 1,500 ms time-out. A timer restarted by each byte
    // would never expire, so this reply fails only if the limit covers the whole transfer.
    slow.trickleMs = 1000;
    server.enqueue(hang);
    server.enqueue(slow);
    server.enqueue(FakeChatServer::Reply::content(kServerReply));
    OpenAICompatibleProvider::Options options;
    options.transferTimeout = std::chrono::milliseconds(1500);
    std::optional<ModelProviderError> stoppedOn;
    // Built directly because provider() takes no options and would leave the time-out at its
    // default.
    UnderstandingService::Configuration setup = configuration(std::make_shared<OpenAICompatibleProvider>(
        server.url(), QStringLiteral("sk-test"), QStringLiteral("text-model"), ModelReasoningProfile::Balanced, options));
    setup.onBatchLevelStop = [&stoppedOn](ModelProviderError error) -> QCoro::Task<> {
        stoppedOn = error;
        co_return;
    };

    const QList<UnderstandingResult> results =
        runBatch(service(setup), {input(silent), input(trickling), input(answered)});

    // A time-out counts against its own file and must not trigger the batch-level stop.
    EXPECT_FALSE(stoppedOn);
    // One request per file, so a timed-out request is not sent again.
    EXPECT_EQ(server.requests().size(), 3);
    for (const QString &ref : {silent, trickling}) {
        const std::optional<UnderstandingRecord> stored = row(ref);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(stored->error) << ref.toStdString();
        EXPECT_TRUE(stored->error->contains(QStringLiteral("The request timed out."))) << stored->error->toStdString();
        EXPECT_FALSE(stored->purpose);
    }
    EXPECT_EQ(row(answered)->purpose, QStringLiteral("笔记"));
    EXPECT_FALSE(row(answered)->error);
    ASSERT_EQ(results.size(), 3);
    // Results follow the input order, with the timed-out files keeping their places before the
    // answered one.
    EXPECT_EQ(results[2].fileRefId, answered);
    EXPECT_EQ(results[2].purpose, QStringLiteral("笔记"));
}

// Three files whose contents cannot be read, each for a different reason, share a batch. None of
// them may store extracted text or keep the others from yielding a result.
TEST_F(UnderstandingEndToEnd, BadFilesFailAloneAndTheBatchGoesOn)
{
    // The bytes E9 and E8 are accented letters in Latin-1 but do not form valid UTF-8 here, so the
    // file yields no text.
    const QString latin1 = addRef("latin1.txt", FileType::Doc, 1000, QByteArray("caf\xe9 cr\xe8me"));
    const QString corrupt = addRef("broken.pdf", FileType::Doc, 1000, QByteArray("%PDF-1.4\n garbage \x01\x02"));
    const QString notAnImage = addRef("fake.png", FileType::Image, 1000, QByteArray("not a png at all"));
    server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::content(kServerReply); });
    // A vision model is configured, so the picture's error comes from reading the file and not
    // from having no model to describe it.
    const QList<UnderstandingResult> results = runBatch(
        service(configuration(provider(), provider(QStringLiteral("vision-model")))),
        {input(latin1), input(corrupt), input(notAnImage)});
    ASSERT_EQ(results.size(), 3);
    EXPECT_FALSE(row(latin1)->extractedText);
    EXPECT_FALSE(row(corrupt)->extractedText);
    EXPECT_FALSE(row(notAnImage)->extractedText);
    EXPECT_EQ(row(notAnImage)->error, UnderstandingService::imageReadFailedText());
    // Missing text alone does not end the analysis: the request still has the name and type to
    // work from, and its purpose is stored.
    EXPECT_EQ(row(latin1)->purpose, QStringLiteral("笔记"));
}

} // namespace
} // namespace zelvo::test
