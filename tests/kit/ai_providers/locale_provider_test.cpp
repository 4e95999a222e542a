/*
 * Pins how language lists become an output language, and how that language ends up in a model
 * request. Interface languages are first matched against the shipped catalogue, and the first
 * resulting entry then selects English or Simplified Chinese. LocaleProvider turns an output
 * language and an anchor language into an instruction block, which ModelRequest::make appends to
 * the system text. Connection probes go without that block. Raw values of languages and feature
 * tags are matched exactly.
 */
#include "kit/ai_providers/locale_provider.h"
#include "kit/ai_providers/model_request.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Only the first entry counts, so "ja" followed by "zh-Hans" gives English. Case is ignored and
// "_" equals "-".
TEST(OutputLanguage, FirstPreferredLocalizationDecides)
{
    struct Case
    {
        QStringList list;
        LLMOutputLanguage expected;
    };
    // The match on zh-Hans must end at a subtag boundary: "zh-Hans-CN" passes, "zh-hansx" does
    // not. A bare "zh" or "zh-CN" is not expanded to a script here and falls back to English; that
    // step belongs to shippedLocalizationsFor.
    const Case cases[] = {
        {{}, LLMOutputLanguage::English},
        {{QStringLiteral("zh-Hant"), QStringLiteral("zh-Hans")}, LLMOutputLanguage::English},
        {{QStringLiteral("en-GB")}, LLMOutputLanguage::English},
        {{QStringLiteral("EN")}, LLMOutputLanguage::English},
        {{QStringLiteral("en_US")}, LLMOutputLanguage::English},
        {{QStringLiteral("zh-Hans")}, LLMOutputLanguage::SimplifiedChinese},
        {{QStringLiteral("zh-hans")}, LLMOutputLanguage::SimplifiedChinese},
        {{QStringLiteral("zh-Hans-CN")}, LLMOutputLanguage::SimplifiedChinese},
        {{QStringLiteral("zh_Hans_CN")}, LLMOutputLanguage::SimplifiedChinese},
        {{QStringLiteral("zh-CN")}, LLMOutputLanguage::English},
        {{QStringLiteral("zh")}, LLMOutputLanguage::English},
        {{QStringLiteral("zh-hansx")}, LLMOutputLanguage::English},
        {{QStringLiteral("ja"), QStringLiteral("zh-Hans")}, LLMOutputLanguage::English},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outputLanguageFromPreferredLocalizations(c.list), c.expected) << c.list.join(u',').toStdString();
    EXPECT_EQ(canonicalLanguageFromUI(QStringList{QStringLiteral("zh-Hans")}), CanonicalLanguage::ZhHans);
    EXPECT_EQ(canonicalLanguageFromUI(QStringList{QStringLiteral("fr")}), CanonicalLanguage::English);
}

// Here, unlike above, later entries matter: an interface language that is not shipped is skipped,
// so "fr-FR" then "zh-CN" gives zh-Hans. The region implies the script, which makes zh-CN match
// zh-Hans while zh-TW does not. With no match or an empty list the result is "en", and it is a
// single entry in each case.
TEST(OutputLanguage, ShippedCatalogMatchedAgainstInterfaceLanguages)
{
    struct Case
    {
        QStringList ui;
        const char *expected;
    };
    const Case cases[] = {
        {{QStringLiteral("zh-CN")}, "zh-Hans"},
        {{QStringLiteral("zh_CN")}, "zh-Hans"},
        {{QStringLiteral("zh-Hans-CN")}, "zh-Hans"},
        {{QStringLiteral("zh-TW"), QStringLiteral("en-US")}, "en"},
        {{QStringLiteral("zh-Hant-HK")}, "en"},
        {{QStringLiteral("fr-FR"), QStringLiteral("zh-CN")}, "zh-Hans"},
        {{QStringLiteral("en-GB"), QStringLiteral("zh-CN")}, "en"},
        {{QStringLiteral("de")}, "en"},
        {{}, "en"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shippedLocalizationsFor(c.ui), QStringList{QString::fromLatin1(c.expected)}) << c.ui.join(u',').toStdString();
    // A zh_CN desktop gets Chinese output.
    EXPECT_EQ(outputLanguageFromPreferredLocalizations(shippedLocalizationsFor({QStringLiteral("zh-CN")})),
              LLMOutputLanguage::SimplifiedChinese);
}

TEST(OutputLanguage, CanonicalRawValuesAreExact)
{
    // No case folding, in contrast to the matching of interface languages: "zh-hans" is rejected
    // rather than read as zh-Hans.
    EXPECT_EQ(canonicalLanguageFromRawValue(u"zh-hans"), std::nullopt);
    EXPECT_EQ(canonicalLanguageFromRawValue(u"en"), CanonicalLanguage::English);
}

TEST(OutputLanguage, InstructionBlockNamesOutputAndAnchorLanguages)
{
    const QString english = LocaleProvider::canonical(CanonicalLanguage::English).outputInstruction();
    const QStringList lines = english.split(u'\n');
    // Asserted rather than expected, because the checks below index up to lines[5].
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("# 输出语言约束"));
    EXPECT_EQ(lines[1], QStringLiteral("新生成且面向用户的自然语言值（例如摘要、回答和理由）必须使用English。"));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(lines[4], QStringLiteral("# 会被保存下来的名字恒用English"));
    EXPECT_EQ(lines[5], QStringLiteral("新生成的组名与文件名（例如 group-into 的 groupName、new: 之后的组名）**一律用English**，"
                                       "即使上面要求的语言不是——它们会成为磁盘上的目录名与文件名。"));
    // A trailing newline would also show up in each system text that ends with this block.
    EXPECT_FALSE(english.endsWith(u'\n'));

    // Different languages in the two fields show which line follows which: lines[1] takes the
    // output language, while lines[4] and lines[5], on saved names, take the anchor language.
    const QStringList mixed = LocaleProvider{LLMOutputLanguage::English, CanonicalLanguage::ZhHans}
                                  .outputInstruction()
                                  .split(u'\n');
    EXPECT_TRUE(mixed[1].endsWith(QStringLiteral("English。")));
    EXPECT_EQ(mixed[4], QStringLiteral("# 会被保存下来的名字恒用简体中文"));
    EXPECT_TRUE(mixed[5].contains(QStringLiteral("**一律用简体中文**")));
}

// The caller's text and the language block are joined by one blank line. With an empty system text
// the block stands alone, without leading newlines.
TEST(ModelRequestBuilding, SystemTextEndsWithTheLanguageBlock)
{
    const LocaleProvider locale = LocaleProvider::canonical(CanonicalLanguage::ZhHans);
    const ModelRequest withSystem = ModelRequest::make(QStringLiteral("你是助手。"), QStringLiteral("u"), true, {}, 0.0,
                                                       ModelReasoningIntent::StructuredAction,
                                                       ModelFeatureTag::Organize, locale);
    EXPECT_EQ(withSystem.system(), QStringLiteral("你是助手。\n\n") + locale.outputInstruction());
    const ModelRequest empty = ModelRequest::make({}, QStringLiteral("u"), false, {}, std::nullopt,
                                                  ModelReasoningIntent::Background, std::nullopt,
                                                  LocaleProvider::canonical(CanonicalLanguage::English));
    EXPECT_EQ(empty.system(), LocaleProvider::canonical(CanonicalLanguage::English).outputInstruction());
    EXPECT_EQ(empty.outputLanguage(), LLMOutputLanguage::English);

    // The probes' system text is compared whole, so a language block added to them would fail
    // here. Neither carries a feature tag.
    const ModelRequest probe = ModelRequest::textConnectionProbe();
    EXPECT_EQ(probe.system(), QStringLiteral("ping"));
    EXPECT_EQ(probe.featureTag(), std::nullopt);
    EXPECT_EQ(probe.reasoningIntent(), ModelReasoningIntent::ConnectionProbe);
    const ModelRequest vision = ModelRequest::visionConnectionProbe(QByteArray("jpeg"));
    EXPECT_EQ(vision.system(), QStringLiteral("你是图片理解助手。"));
    EXPECT_EQ(vision.images().size(), 1);
    EXPECT_EQ(vision.featureTag(), std::nullopt);
}

TEST(ModelRequestBuilding, FeatureTagRawValuesAreCaseSensitive)
{
    EXPECT_EQ(modelFeatureTagFromRawValue(u"groupname"), ModelFeatureTag::Groupname);
    EXPECT_EQ(modelFeatureTagFromRawValue(u"groupName"), std::nullopt);
    EXPECT_EQ(modelFeatureTagFromRawValue(u"Organize"), std::nullopt);
    // Casting each integer from 0 to Agent relies on the tags being contiguous, with Agent last; a
    // tag added after it needs the bound moved to be covered.
    for (int i = 0; i <= int(ModelFeatureTag::Agent); ++i) {
        const auto tag = static_cast<ModelFeatureTag>(i);
        EXPECT_EQ(modelFeatureTagFromRawValue(modelFeatureTagRawValue(tag)), tag);
    }
}

} // namespace
} // namespace zelvo
