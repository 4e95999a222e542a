// The relay's installation identity and the reading and mapping of its refusal codes.

#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/relay_error_code.h"
#include "kit/ai_providers/zelvo_relay_identity.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Case = ModelProviderError::Case;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// Feeds each text to both the identity factory and ModelSettings, because the two must accept the
// same identifiers: one that the settings took but the factory refused would leave the user
// without an identity.
TEST(ZelvoRelayIdentity, IdentifierPattern)
{
    // The version is the first digit of the third group, and the variant the first digit of the
    // fourth. In the first row these are 4 and a, both accepted. Braces, missing hyphens and
    // surrounding blanks fail, and so does a trailing newline, which a pattern closed with a plain
    // $ can let through.
    const std::pair<const char *, bool> rows[] = {
        {"123e4567-e89b-42d3-a456-426614174000", true},
        {"123E4567-E89B-42D3-A456-426614174000", true}, // any letter case
        {"123e4567-e89b-12d3-8456-426614174000", true}, // version 1, variant 8
        {"123e4567-e89b-82d3-b456-426614174000", true}, // version 8, variant b
        {"123e4567-e89b-02d3-a456-426614174000", false}, // version 0
        {"123e4567-e89b-92d3-a456-426614174000", false}, // version 9
        {"123e4567-e89b-42d3-c456-426614174000", false}, // variant c
        {"123e4567-e89b-42d3-7456-426614174000", false}, // variant 7
        {"{123e4567-e89b-42d3-a456-426614174000}", false},
        {" 123e4567-e89b-42d3-a456-426614174000", false},
        {"123e4567-e89b-42d3-a456-426614174000 ", false},
        {"123e4567-e89b-42d3-a456-426614174000\n", false},
        {"123e4567e89b42d3a456426614174000", false},
        {"123e4567-e89b-42d3-a456-42661417400g", false},
        {"", false},
    };
    for (const auto &[text, valid] : rows) {
        const QString identifier = QString::fromLatin1(text);
        const std::optional<ZelvoRelayIdentity> identity = ZelvoRelayIdentity::installation(identifier);
        EXPECT_EQ(identity.has_value(), valid) << text;
        EXPECT_EQ(ModelSettings::isInstallationIdentifier(identifier), valid) << text;
        if (identity)
            EXPECT_EQ(identity->token, identifier) << "the token keeps the text as given";
    }
    // Built directly, an identity is not checked against the pattern, so "a" will do here.
    // Equality minds letter case, although the pattern accepts either: the same identifier in
    // capitals is another identity.
    EXPECT_EQ(ZelvoRelayIdentity{QStringLiteral("a")}, ZelvoRelayIdentity{QStringLiteral("a")});
    EXPECT_NE(ZelvoRelayIdentity{QStringLiteral("a")}, ZelvoRelayIdentity{QStringLiteral("A")});
}

TEST(ZelvoRelayErrorCode, HeaderFirstThenBody)
{
    struct Row
    {
        const char *name;
        Headers headers;
        QByteArray body;
        // No value means that no code was found, while an empty string is a code that was sent
        // empty; callers can tell the two apart.
        std::optional<QString> code;
    };
    // Its code differs from those in the header rows, so the result shows which source was used.
    // An empty header still wins over this body and gives an empty code.
    const QByteArray quotaBody = QByteArrayLiteral("{\"error\":{\"code\":\"quota_exhausted\"}}");
    const Row rows[] = {
        {"header", {{"X-Zelvo-Relay-Error", "pool_exhausted"}}, quotaBody, QStringLiteral("pool_exhausted")},
        {"header any case", {{"x-zelvo-relay-error", "builtin_paused"}}, {}, QStringLiteral("builtin_paused")},
        {"empty header", {{"X-Zelvo-Relay-Error", ""}}, quotaBody, QString()},
        {"body", {{"Content-Type", "application/json"}}, quotaBody, QStringLiteral("quota_exhausted")},
        {"error is text", {}, QByteArrayLiteral("{\"error\":\"quota_exhausted\"}"), std::nullopt},
        {"code is a number", {}, QByteArrayLiteral("{\"error\":{\"code\":402}}"), std::nullopt},
        {"no code", {}, QByteArrayLiteral("{\"error\":{\"message\":\"x\"}}"), std::nullopt},
        {"array", {}, QByteArrayLiteral("[{\"error\":{\"code\":\"x\"}}]"), std::nullopt},
        {"not json", {}, QByteArrayLiteral("<html>"), std::nullopt},
        {"empty", {}, {}, std::nullopt},
    };
    // Malformed bodies give no value instead of throwing, so a refusal with an HTML page as its
    // body can be read like the others.
    for (const Row &row : rows) {
        const std::optional<QString> code = zelvoRelayErrorCode(row.body, row.headers);
        EXPECT_EQ(code, row.code) << row.name;
    }
}

TEST(ZelvoRelayErrorMapping, CodesToErrorsWhateverTheStatus)
{
    // Codes match by exact spelling, so "Quota_exhausted" maps to nothing. An empty, absent or
    // unknown code yields no error here, which leaves the choice of one to the caller.
    const std::pair<std::optional<QString>, std::optional<Case>> rows[] = {
        {QStringLiteral("quota_exhausted"), Case::BuiltinQuotaExhausted},
        {QStringLiteral("pool_exhausted"), Case::BuiltinPoolExhausted},
        {QStringLiteral("topup_required"), Case::BuiltinTopupRequired},
        {QStringLiteral("builtin_paused"), Case::BuiltinPaused},
        {QStringLiteral("paid_daily_limited"), Case::RateLimited},
        {QStringLiteral("invalid_identity"), Case::Unavailable},
        {QStringLiteral("decision_invalid"), std::nullopt}, // the decision client's own
        {QStringLiteral("Quota_exhausted"), std::nullopt},
        {QStringLiteral("QUOTA_EXHAUSTED"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("something_new"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[code, expected] : rows) {
        // The code alone decides: quota_exhausted gives the same error with 200 as with 402, and
        // an unknown code gives none even with 503.
        for (const int status : {200, 400, 402, 429, 503}) {
            const std::optional<ModelProviderError> error = ZelvoRelayErrorMapping::error(code, status);
            // This has to be an ASSERT, since the comparison below dereferences the expected case
            // and relies on both being present together.
            ASSERT_EQ(error.has_value(), expected.has_value()) << code.value_or(QStringLiteral("<none>")).toStdString();
            if (error)
                EXPECT_EQ(*error, ModelProviderError::of(*expected));
        }
    }
}

} // namespace
} // namespace zelvo
