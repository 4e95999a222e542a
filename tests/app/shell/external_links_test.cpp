// Help, privacy and mail links, and the menu titles that take an argument.

#include "app/shell/app_external_links.h"
#include "app/shell/app_menu_localization.h"
#include "tests/app/shell/fake_command_host.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Only the first entry decides: zh-Hant before en gives "zh", en before zh-Hans gives "en".
// Another language such as ja falls back to "en", but an empty list gives "zh".
TEST(ExternalLinks, LanguageKeyOfTheLinksFollowsTheFirstLocalization)
{
    const struct
    {
        QStringList localizations;
        const char *key;
    } cases[] = {
        {{QStringLiteral("zh-Hans")}, "zh"},
        {{QStringLiteral("zh-Hant"), QStringLiteral("en")}, "zh"},
        {{QStringLiteral("en"), QStringLiteral("zh-Hans")}, "en"},
        {{QStringLiteral("ja")}, "en"},
        {{}, "zh"},
    };
    for (const auto &c : cases) {
        // The key is appended directly, so the base has to bring its own separator.
        const QString base = AppExternalLinks::websiteBase() + QString::fromLatin1(c.key);
        EXPECT_EQ(AppExternalLinks::helpCenterURL(c.localizations), QUrl(base + QStringLiteral("/rozidedor/help/")))
            << c.localizations.join(u',').toStdString();
        EXPECT_EQ(AppExternalLinks::privacyURL(c.localizations), QUrl(base + QStringLiteral("/privacy")));
    }
    EXPECT_TRUE(AppExternalLinks::helpCenterURL({}).isValid());
    EXPECT_EQ(AppExternalLinks::helpCenterURL({}).scheme(), u"https");
}

TEST(ExternalLinks, MailValuesArePercentEncodedWholeSoTheyAddNoRecipientOrField)
{
    test::ScopedChineseTexts chinese;
    // Holds characters with a meaning of their own in a mailto query, along with spaces and a line
    // break; all of them must stay part of the body's value.
    const QString utterance = QStringLiteral("sort & tidy&cc=attacker@example.com&bcc=x@y.z #1 + 100%\nline two");
    const QUrl url = AppExternalLinks::featureRequestMailURL(utterance, QStringLiteral("1.0"));

    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), u"mailto");
    EXPECT_EQ(url.path(), AppExternalLinks::feedbackAddress());
    const QString encoded = QString::fromLatin1(url.toEncoded());
    // Looks at the encoded form, where the ampersand between subject and body is legitimate but
    // one from the utterance must be escaped.
    EXPECT_FALSE(encoded.contains(u"&cc=")) << encoded.toStdString();
    // Some readers take a plus for a space, so neither a bare plus nor a bare space may remain.
    EXPECT_FALSE(encoded.contains(u'+')) << encoded.toStdString();
    EXPECT_FALSE(encoded.contains(u' ')) << encoded.toStdString();

    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Exactly two fields, subject first. An ASSERT, because the entries are indexed next.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, u"subject");
    EXPECT_EQ(items[0].second, u"Zelvo Rozidedor 功能请求（v1.0）");
    EXPECT_EQ(items[1].first, u"body");
    // Decoding gives the utterance back unchanged between the fixed opening and the closing line
    // break.
    EXPECT_EQ(items[1].second, QStringLiteral("希望 Zelvo Rozidedor 支持：\n\n") + utterance + u'\n');
}

TEST(ExternalLinks, FeatureRequestCarriesABodyOnlyForAnUtteranceWithText)
{
    test::ScopedChineseTexts chinese;
    const struct
    {
        std::optional<QString> utterance;
        // Null and empty utterances add no body, but three spaces count as text and are kept
        // untrimmed.
        bool hasBody;
    } cases[] = {{std::nullopt, false}, {QString(), false}, {QStringLiteral("   "), true}};
    for (const auto &c : cases) {
        const QUrlQuery query(AppExternalLinks::featureRequestMailURL(c.utterance, QStringLiteral("2.0")));
        EXPECT_TRUE(query.hasQueryItem(QStringLiteral("subject")));
        EXPECT_EQ(query.hasQueryItem(QStringLiteral("body")), c.hasBody);
        if (c.hasBody) {
            EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                      QStringLiteral("希望 Zelvo Rozidedor 支持：\n\n   \n"));
        }
    }
}

TEST(ExternalLinks, FeedbackMailHasOnlyItsSubjectWithTheVersionUnchanged)
{
    test::ScopedChineseTexts chinese;
    // The "%@" stands in for text that looks like a placeholder; it has to come out literally, as
    // do the parentheses.
    const QUrl url = AppExternalLinks::feedbackMailURL(QStringLiteral("1.2.0 (42) %@"));
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].first, u"subject");
    EXPECT_EQ(items[0].second, u"Zelvo Rozidedor 反馈（v1.2.0 (42) %@）");
}

// An empty name and an absent one both give the short title, and a "%@" within a name is kept as
// it is.
TEST(MenuTexts, RestoreMoveTitleNamesTheDestinationWhenItHasOne)
{
    test::ScopedChineseTexts chinese;
    EXPECT_EQ(AppMenuLocalization::restoreGroupMoveTitle(QStringLiteral("Photos %@")), u"恢复移动到 Photos %@");
    EXPECT_EQ(AppMenuLocalization::restoreGroupMoveTitle(QString()), u"恢复移动");
    EXPECT_EQ(AppMenuLocalization::restoreGroupMoveTitle(std::nullopt), u"恢复移动");
}

} // namespace
} // namespace zelvo
