/*
 * Pins down how provider failures become short texts for the user, and how the mock provider used
 * by other tests behaves. A raw reply body goes through openAIErrorMessage, which yields a message
 * or nothing; httpFailureDetail puts the status in front of it, and cappedDetail limits the
 * length. The mock's part checks that a call commits before it answers or throws.
 */
#include "kit/ai_providers/client/model_provider.h"

#include "tests/support/fakes/mock_provider.h"
#include "tests/support/task_wait.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(ProviderErrorDetail, OpenAIErrorMessageReadsOnlyTheErrorObject)
{
    struct Case
    {
        QString text;
        std::optional<QString> expected;
    };
    // Only a JSON object whose "error" is itself an object with a non-blank string "message" gives
    // a text, which is trimmed: "  bad key \n" becomes "bad key". Every other shape gives nullopt
    // rather than a guess.
    const Case cases[] = {
        {QStringLiteral("{\"error\":{\"message\":\"  bad key \\n\"}}"), QStringLiteral("bad key")},
        {QStringLiteral("  {\"error\":{\"message\":\"x\"}}\n"), QStringLiteral("x")},
        {QStringLiteral("{\"error\":\"text\"}"), std::nullopt},
        {QStringLiteral("{\"message\":\"no error key\"}"), std::nullopt},
        {QStringLiteral("[{\"error\":{\"message\":\"x\"}}]"), std::nullopt},
        {QStringLiteral("{\"error\":{\"message\":\"   \"}}"), std::nullopt},
        {QStringLiteral("{\"error\":{\"message\":3}}"), std::nullopt},
        {QStringLiteral("Bad Gateway"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ModelProviderError::openAIErrorMessage(c.text), c.expected) << c.text.toStdString();

    // The text is well formed and has a message, so its length of more than 9000 characters is the
    // only reason for nullopt.
    const QString padded = QStringLiteral("{\"error\":{\"message\":\"m\"},\"pad\":\"") + QString(9000, u'a')
        + QStringLiteral("\"}");
    EXPECT_EQ(ModelProviderError::openAIErrorMessage(padded), std::nullopt);
}

TEST(ProviderErrorDetail, CappedDetailCountsScalars)
{
    // These 300 characters take 900 bytes in UTF-8 and still pass whole, so the cap of 300 does
    // not count bytes.
    const QString exact(300, u'字');
    EXPECT_EQ(ModelProviderError::cappedDetail(exact), exact);
    const QString longer(301, u'a');
    EXPECT_EQ(ModelProviderError::cappedDetail(longer), QString(300, u'a') + QChar(0x2026));
    // A family emoji is several scalars (and more UTF-16 units): 299 letters plus it cross the cap.
    const QString family = QStringLiteral("👨‍👩‍👧");
    // The emoji is five scalars, three people and two joiners, so the text has 304. The cut keeps
    // 300: the 299 letters and the first person, whose surrogate pair stays whole. The ellipsis
    // comes on top of the cap.
    const QString withEmoji = QString(299, u'a') + family;
    const QString capped = ModelProviderError::cappedDetail(withEmoji);
    EXPECT_EQ(capped, QString(299, u'a') + QStringLiteral("👨") + QChar(0x2026));
}

TEST(ProviderErrorDetail, HttpFailureDetail)
{
    EXPECT_EQ(ModelProviderError::httpFailureDetail(503, {}), QStringLiteral("HTTP 503"));
    EXPECT_EQ(ModelProviderError::httpFailureDetail(400, R"({"error":{"message":"model not found"}})"),
              QStringLiteral("HTTP 400 · model not found"));
    // Bytes that are not valid UTF-8 add nothing, so the status stands alone.
    EXPECT_EQ(ModelProviderError::httpFailureDetail(400, QByteArray("\xff\xfe{", 3)), QStringLiteral("HTTP 400"));
    QByteArray big = R"({"error":{"message":"m"},"p":")" + QByteArray(9000, 'a') + "\"}";
    EXPECT_EQ(ModelProviderError::httpFailureDetail(500, big), QStringLiteral("HTTP 500"));
}

TEST(ProviderErrorDetail, EqualityComparesCaseAndPayload)
{
    EXPECT_EQ(ModelProviderError::network(QStringLiteral("a")), ModelProviderError::network(QStringLiteral("a")));
    EXPECT_FALSE(ModelProviderError::network(QStringLiteral("a")) == ModelProviderError::network(QStringLiteral("b")));
    // Both payloads are empty, so only the case tells the two apart.
    EXPECT_FALSE(ModelProviderError::network({}) == ModelProviderError::invalidRequest({}));
    EXPECT_EQ(ModelProviderError::responseDefect(ResponseDefect::EmptyBody),
              ModelProviderError::responseDefect(ResponseDefect::EmptyBody));
    EXPECT_FALSE(ModelProviderError::responseDefect(ResponseDefect::EmptyBody)
                 == ModelProviderError::responseDefect(ResponseDefect::NotHTTP));
}

TEST(MockProviderScript, CommitsFirstAndIgnoresAvailability)
{
    int commits = 0;
    MockProvider failing(true, ModelProviderError::of(ModelProviderError::Case::RateLimited));
    EXPECT_THROW(test::waitForTask(failing.complete(ModelRequest::textConnectionProbe(), [&] { ++commits; })),
                 ModelProviderError);
    EXPECT_EQ(commits, 1);
    // The availability flag is only reported: complete still commits and replies when it is false.
    MockProvider unavailable(false, QStringLiteral("reply"));
    EXPECT_FALSE(unavailable.isAvailable());
    EXPECT_EQ(test::waitForTask(unavailable.complete(ModelRequest::textConnectionProbe(), [&] { ++commits; })),
              QStringLiteral("reply"));
    EXPECT_EQ(commits, 2);
}

} // namespace
} // namespace zelvo
