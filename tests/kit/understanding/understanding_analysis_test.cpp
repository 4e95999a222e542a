// Reading analysis replies, the analysis request's texts, the list text of entities and tags, and the vision probe.

#include "kit/understanding/understanding_service.h"
#include "kit/understanding/vision_probe.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// One reply and what it should parse to. An empty expected value means the reply is refused as a
// whole, which differs from an analysis whose fields are all empty.
struct ParseCase
{
    const char *name;
    QString reply;
    std::optional<FileAnalysis> expected;
};

// Builds an expected analysis from its four text fields and leaves the error at its default, so
// that comparing with it also checks that parsing set no error.
FileAnalysis analysisOf(std::optional<QString> summary, QString purpose, QString topic, QStringList entities)
{
    FileAnalysis analysis;
    analysis.summary = std::move(summary);
    analysis.purpose = std::move(purpose);
    analysis.topic = std::move(topic);
    analysis.entities = std::move(entities);
    return analysis;
}

// The parser takes the text from the first opening brace to the last closing brace and reads that
// as one object. This is why prose, a code fence or an enclosing array does no harm, while two
// objects in a row fail: the slice then holds both. Once the object is read, an unusable field is
// left empty without failing the rest. The summary and entities are trimmed, but the purpose keeps
// its blanks.
TEST(UnderstandingParseAnalysis, ReadsRepliesLeniently)
{
    const std::vector<ParseCase> cases = {
        {"plain object",
         R"({"summary":"报价单","purpose":"报价单","topic":"家装","entities":["星河公司"]})",
         analysisOf(QStringLiteral("报价单"), QStringLiteral("报价单"), QStringLiteral("家装"), {QStringLiteral("星河公司")})},
        {"code fence and prose around, summary trimmed, entities trimmed and empty ones dropped, duplicates kept",
         QStringLiteral("Here it is:\n```json\n{\"summary\":\"  A quote \\n\",\"purpose\":\" Quote \",\"topic\":\"Home\","
                        "\"entities\":[\" Acme \",\"\",\"Acme\"]}\n```\nThanks"),
         analysisOf(QStringLiteral("A quote"), QStringLiteral(" Quote "), QStringLiteral("Home"),
                    {QStringLiteral("Acme"), QStringLiteral("Acme")})},
        {"only an empty summary: a successful analysis with empty fields", R"({"summary":""})",
         analysisOf(std::nullopt, QString(), QString(), {})},
        {"non-text values count as missing", R"({"summary":null,"purpose":3,"topic":["x"],"entities":"Acme"})",
         analysisOf(std::nullopt, QString(), QString(), {})},
        {"a number among the entities gives none at all", R"({"purpose":"p","entities":["Acme",1,"Beta"]})",
         analysisOf(std::nullopt, QStringLiteral("p"), QString(), {})},
        {"unknown keys ignored", R"({"purpose":"p","extra":{"a":1}})",
         analysisOf(std::nullopt, QStringLiteral("p"), QString(), {})},
        {"no braces", QStringLiteral("no json here"), std::nullopt},
        {"closing brace before opening brace", QStringLiteral("} then {"), std::nullopt},
        {"not JSON between the braces", QStringLiteral("{summary: nope}"), std::nullopt},
        {"two objects: first brace to last brace is no JSON", R"({"purpose":"a"} {"purpose":"b"})", std::nullopt},
        {"array around an object reads the object", R"([{"purpose":"a"}])",
         analysisOf(std::nullopt, QStringLiteral("a"), QString(), {})},
    };
    for (const ParseCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(UnderstandingService::parseAnalysis(testCase.reply), testCase.expected);
    }
}

// No key is required: an empty object is a successful analysis, not an error.
TEST(UnderstandingParseAnalysis, ParsedReplyAlwaysSucceeds)
{
    const std::optional<FileAnalysis> parsed = UnderstandingService::parseAnalysis(QStringLiteral("{}"));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->succeeded());
    EXPECT_FALSE(parsed->error);
}

// An analysis nested beyond 64 levels reads as no JSON; 64 levels read.
TEST(UnderstandingParseAnalysis, RefusesNestingBeyondSixtyFourLevels)
{
    // Builds a reply of an exact depth. The outer object is one level and the arrays supply the
    // other depth - 1, so reply(64) holds 63 nested arrays inside the object.
    const auto reply = [](int depth) {
        const QString extra =
            QStringLiteral("[").repeated(depth - 1) + QStringLiteral("1") + QStringLiteral("]").repeated(depth - 1);
        return QStringLiteral(R"({"purpose":"p","extra":)") + extra + QStringLiteral("}");
    };
    EXPECT_EQ(UnderstandingService::parseAnalysis(reply(64)),
              analysisOf(std::nullopt, QStringLiteral("p"), QString(), {}));
    // One level above the limit refuses the whole reply, although its purpose could be read. The
    // 50,000-level reply must end in the same refusal rather than exhaust the stack.
    EXPECT_EQ(UnderstandingService::parseAnalysis(reply(65)), std::nullopt);
    EXPECT_EQ(UnderstandingService::parseAnalysis(reply(50000)), std::nullopt);
}

// The file's name, type and text excerpt each follow a fixed label. Without any text the last
// label stays, with nothing after it.
TEST(UnderstandingAnalysisRequest, UserTextHoldsNameTypeAndAThousandCharacters)
{
    EXPECT_EQ(UnderstandingService::analysisUserText(QStringLiteral("a.pdf"), FileType::Doc, std::nullopt),
              QStringLiteral("文件名：a.pdf\n类型：doc\n内容节选："));
    // Characters are user-perceived: a flag of two scalars counts as one.
    const QString flag = QStringLiteral("🇨🇳");
    QString long1200;
    for (int i = 0; i < 1200; ++i)
        long1200 += flag;
    const QString text = UnderstandingService::analysisUserText(QStringLiteral("x"), FileType::Image, long1200);
    // Section 1 onwards is everything after the first label, so the length check covers the
    // excerpt alone.
    const QString excerpt = text.section(QStringLiteral("内容节选："), 1);
    EXPECT_EQ(excerpt.size(), 1000 * flag.size());
    // Not trimmed.
    EXPECT_TRUE(UnderstandingService::analysisUserText(QStringLiteral("x"), FileType::Other, QStringLiteral("  a\n"))
                    .endsWith(QStringLiteral("内容节选：  a\n")));
}

// Pins the opening and closing sentences and the absence of line feeds, so an edit that wraps the
// prompt over several lines fails here.
TEST(UnderstandingAnalysisRequest, PromptIsOneLine)
{
    EXPECT_FALSE(UnderstandingService::analysisPrompt().contains(QLatin1Char('\n')));
    EXPECT_TRUE(UnderstandingService::analysisPrompt().startsWith(QStringLiteral("你是文件管理助手。")));
    EXPECT_TRUE(UnderstandingService::analysisPrompt().endsWith(QStringLiteral("只输出 JSON。")));
}

// Entities are stored as a compact JSON array of strings. Encoding an empty list gives "[]" rather
// than empty text, and decoding must restore slashes, quotes and line feeds unchanged.
TEST(UnderstandingEntitiesText, EncodesCompactlyAndDecodesLeniently)
{
    EXPECT_EQ(UnderstandingService::encodeEntities({}), QStringLiteral("[]"));
    EXPECT_EQ(UnderstandingService::encodeEntities({QStringLiteral("星河"), QStringLiteral("Acme \"Co\"")}),
              QStringLiteral("[\"星河\",\"Acme \\\"Co\\\"\"]"));
    const QStringList round = {QStringLiteral("a"), QStringLiteral("b/c"), QStringLiteral("换\n行")};
    EXPECT_EQ(UnderstandingService::decodeEntities(UnderstandingService::encodeEntities(round)), round);

    struct Case
    {
        const char *name;
        std::optional<QString> text;
    };
    // None of these is an array made up of strings alone, so each decodes to an empty list. One
    // number beside a valid string discards the string as well.
    for (const Case &testCase : std::vector<Case>{{"absent", std::nullopt},
                                                  {"not JSON", QStringLiteral("not json")},
                                                  {"an object", QStringLiteral("{\"a\":\"b\"}")},
                                                  {"a non-text element", QStringLiteral("[\"a\",2]")}}) {
        SCOPED_TRACE(testCase.name);
        EXPECT_TRUE(UnderstandingService::decodeEntities(testCase.text).isEmpty());
    }
}

// Checks the probe picture by decoding it, not by comparing bytes, so a different JPEG encoder can
// still pass.
TEST(UnderstandingVisionProbe, IsASmallRedJpeg)
{
    const std::optional<QByteArray> jpeg = VisionProbe::redImageJPEG();
    ASSERT_TRUE(jpeg);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));
    const QImage image = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(image.size(), QSize(64, 64));
    const QColor centre = image.pixelColor(32, 32);
    // JPEG is lossy, so each channel may differ by 0.05 on the scale from 0 to 1. The sample is
    // taken at the middle of the 64 by 64 picture.
    EXPECT_NEAR(centre.redF(), 0.86, 0.05);
    EXPECT_NEAR(centre.greenF(), 0.12, 0.05);
    EXPECT_NEAR(centre.blueF(), 0.12, 0.05);
}

} // namespace
} // namespace zelvo::test
