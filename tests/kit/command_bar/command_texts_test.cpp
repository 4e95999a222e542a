// The command bar's sentences: each failure's text by type and case in Chinese and English, the relay recovery a
// failure calls for, the feedback texts and their counts, and the probe of the core texts.

#include "kit/agent/router_error.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_feedback_localization.h"
#include "kit/command_bar/command_gate_error.h"
#include "kit/command_bar/kit_localization_probe.h"
#include "kit/tools/command_error.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace zelvo::test {
namespace {

using ProviderCase = ModelProviderError::Case;

// One row of the failure table: an error to build, the sentence expected in each language, and the
// relay recovery expected for it. The error is kept type-erased, so router, provider, command and
// gate errors, and even a thrown int, share one table.
struct HumanizeCase
{
    const char *name;
    // A factory rather than a stored pointer: the loop calls it three times per row, for the
    // Chinese text, the English text and the rethrow, so each check works on a newly built error.
    std::function<std::exception_ptr()> error;
    // Read back through QString::fromUtf8, so the compiler must store these literals as UTF-8 for
    // the comparison to hold.
    const char *chinese;
    // Null means the English wording is not compared for this row; the English text is still
    // produced and checked for leaked detail.
    const char *english;
    // Empty means the failure must offer no recovery. It is an expectation like the texts, not a
    // "don't care".
    std::optional<BuiltinQuotaRecoveryReason> recovery;
};

// Shorthand for provider failures fully described by their case. Those that carry a payload, such
// as a network detail or a response defect, are built in their own rows through their own
// factories.
std::exception_ptr textsProvider(ProviderCase errorCase)
{
    return std::make_exception_ptr(ModelProviderError::of(errorCase));
}

TEST(CommandTextsTest, EachFailureIsOneSentenceByTypeAndCase)
{
    // Rows come in contrasts. BuiltinPaused gives the same Chinese sentence and the same
    // Maintenance recovery bare or inside RouterError::transport, so the wrapper must be looked
    // through. Of the two exhausted cases, the quota one yields Exhausted while the pool one
    // yields no recovery, although both sentences suggest using one's own key. A gate's refusal
    // passes through unchanged, so its Chinese text is also what the English interface shows.
    const HumanizeCase cases[] = {
        {"transport wrapping maintenance",
         [] { return std::make_exception_ptr(RouterError::transport(ModelProviderError::of(ProviderCase::BuiltinPaused))); },
         "Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。", "Zelvo AI is under maintenance. Please try again later, or use your own key.",
         BuiltinQuotaRecoveryReason::Maintenance},
        {"plain maintenance", [] { return textsProvider(ProviderCase::BuiltinPaused); },
         "Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。", nullptr, BuiltinQuotaRecoveryReason::Maintenance},
        {"transport wrapping a network failure",
         [] { return std::make_exception_ptr(RouterError::transport(ModelProviderError::network(QStringLiteral("HTTP 502 secret")))); },
         "AI 连接出了点问题，稍后再试。", "Couldn’t reach the AI. Please try again later.", std::nullopt},
        {"an undecodable reply keeps its text out",
         [] { return std::make_exception_ptr(RouterError::undecodable(QStringLiteral("RAW REPLY"))); },
         "没太听懂这条指令，换个说法试试？", nullptr, std::nullopt},
        {"router unknown tool", [] { return std::make_exception_ptr(RouterError::unknownTool(QStringLiteral("x"))); },
         "这个操作暂时做不了。", "This can’t be done right now.", std::nullopt},
        {"no provider", [] { return std::make_exception_ptr(RouterError::providerUnavailable()); },
         "AI 未配置或不可用，请在设置里配置后再试。", nullptr, std::nullopt},
        {"unknown tool", [] { return std::make_exception_ptr(CommandError::unknownTool(QStringLiteral("x"))); },
         "这个操作暂时做不了。", nullptr, std::nullopt},
        {"invalid params without reason",
         [] { return std::make_exception_ptr(CommandError::invalidParams(QStringLiteral("x"))); }, "这个操作暂时做不了。",
         nullptr, std::nullopt},
        {"ambiguous block", [] { return std::make_exception_ptr(CommandError::blockTargetAmbiguous(QStringLiteral("x"))); },
         "画布上有多个框架，请先选中一个框架，或说出框架名。", nullptr, std::nullopt},
        {"a gate's refusal word for word",
         [] { return std::make_exception_ptr(CommandGateError::rejected(QStringLiteral("已归档空间是只读的，不能重命名"))); },
         "已归档空间是只读的，不能重命名", "已归档空间是只读的，不能重命名", std::nullopt},
        {"invalid request", [] { return std::make_exception_ptr(ModelProviderError::invalidRequest(QStringLiteral("d"))); },
         "AI 请求无法构造，换个说法或稍后再试。", nullptr, std::nullopt},
        {"response defect", [] { return std::make_exception_ptr(ModelProviderError::responseDefect(ResponseDefect::EmptyBody)); },
         "AI 返回无法解析，换个说法或稍后再试。", nullptr, std::nullopt},
        {"not configured", [] { return textsProvider(ProviderCase::NotConfigured); },
         "AI 未配置或不可用，请在设置里配置后再试。", nullptr, std::nullopt},
        {"unavailable", [] { return textsProvider(ProviderCase::Unavailable); }, "AI 模型当前不可用，请稍后重试。", nullptr,
         std::nullopt},
        {"rate limited", [] { return textsProvider(ProviderCase::RateLimited); }, "AI 请求过于频繁，请稍后重试。", nullptr,
         std::nullopt},
        {"consent declined", [] { return textsProvider(ProviderCase::BuiltinConsentDeclined); },
         "未启用 Zelvo 内置额度；你仍可在设置中配置自己的 API Key。", nullptr, std::nullopt},
        {"quota exhausted", [] { return textsProvider(ProviderCase::BuiltinQuotaExhausted); },
         "Zelvo 内置额度已用完；也可以改用自己的 Key。", nullptr, BuiltinQuotaRecoveryReason::Exhausted},
        {"pool exhausted clears the recovery", [] { return textsProvider(ProviderCase::BuiltinPoolExhausted); },
         "Zelvo 本月免费额度已用完；也可以改用自己的 Key。", nullptr, std::nullopt},
        {"top-up required", [] { return textsProvider(ProviderCase::BuiltinTopupRequired); },
         "Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。", nullptr, BuiltinQuotaRecoveryReason::TopupRequired},
        {"an unrelated error", [] { return std::make_exception_ptr(std::runtime_error("boom")); },
         "出了点问题，没能执行。", "Something went wrong; it wasn’t done.", std::nullopt},
        {"not even an exception", [] { return std::make_exception_ptr(42); }, "出了点问题，没能执行。", nullptr,
         std::nullopt},
    };
    for (const HumanizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the Chinese texts before the English ones are installed below,
            // so the two scopes never overlap.
            const ScopedKitTexts chinese = ScopedKitTexts::chinese();
            EXPECT_EQ(CommandAgentLocalization::humanize(c.error()), QString::fromUtf8(c.chinese));
        }
        const ScopedKitTexts english = ScopedKitTexts::english();
        // Held in a variable because two checks use it: the exact wording, when the row gives one,
        // and the leak check that runs for every row.
        const QString shown = CommandAgentLocalization::humanize(c.error());
        if (c.english) {
            EXPECT_EQ(shown, QString::fromUtf8(c.english));
        }
        // "secret" and "RAW" come from the details planted in the network and undecodable rows. If
        // humanize ever appended an error's raw detail to its sentence, those rows would fail here
        // even where no English text is given.
        EXPECT_FALSE(shown.contains(QStringLiteral("secret")) || shown.contains(QStringLiteral("RAW")));
        // humanize takes an exception_ptr, but builtinRecoveryReason takes a std::exception
        // reference, so the error has to be thrown and caught to get one.
        try {
            std::rethrow_exception(c.error());
        } catch (const std::exception &error) {
            // Compares the optionals whole: an unexpected recovery fails just as a missing or
            // different one does.
            EXPECT_EQ(CommandAgentLocalization::builtinRecoveryReason(error), c.recovery);
        } catch (...) {
            // The thrown int 42 lands here. There is no std::exception to pass on, so what remains
            // to check is that the row itself expects no recovery.
            EXPECT_FALSE(c.recovery.has_value());
        }
    }
}

// Checks which failures give the error card a reason. commandCardReason must return a provider
// error, directly or from inside a transport wrapper, or nothing at all.
TEST(CommandTextsTest, TheErrorCardShowsOnlyProviderFailuresThatSaySomething)
{
    struct Row
    {
        const char *name;
        std::function<std::exception_ptr()> error;
        // Whether a reason is expected; the returned error's case and text are not compared.
        bool reason;
    };
    // The detail matters for one kind and not the other: a network failure counts even with an
    // empty detail, whereas an unreadable reply counts with "bad JSON" but not with three spaces,
    // so a blank message is treated as no message.
    const Row rows[] = {
        {"network, whatever its detail", [] { return std::make_exception_ptr(ModelProviderError::network({})); }, true},
        {"an unreadable reply with a message",
         [] { return std::make_exception_ptr(ModelProviderError::invalidResponse(QStringLiteral("bad JSON"))); }, true},
        {"an unreadable reply of spaces only",
         [] { return std::make_exception_ptr(ModelProviderError::invalidResponse(QStringLiteral("   "))); }, false},
        {"rate limited", [] { return textsProvider(ProviderCase::RateLimited); }, false},
        {"transport carrying a network failure",
         [] { return std::make_exception_ptr(RouterError::transport(ModelProviderError::network(QStringLiteral("x")))); },
         true},
        {"another router failure", [] { return std::make_exception_ptr(RouterError::undecodable(QStringLiteral("x"))); },
         false},
        {"a command refusal",
         [] { return std::make_exception_ptr(CommandError::scopeUnsupported(QStringLiteral("x"))); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // With no catch-all below, a row that threw something not derived from std::exception
            // would escape the loop and fail the whole test.
            std::rethrow_exception(row.error());
        } catch (const std::exception &error) {
            const std::optional<ModelProviderError> reason = CommandAgentLocalization::commandCardReason(error);
            EXPECT_EQ(reason.has_value(), row.reason);
        }
    }
}

TEST(CommandTextsTest, EveryTextFallsBackToItsChineseKeyWithoutCatalogs)
{
    // Must outlive both loops, since the lookups happen inside them.
    const ScopedKitTexts bare = ScopedKitTexts::withoutCatalogs();
    for (const CommandAgentLocalization::Key key : CommandAgentLocalization::allKeys())
        EXPECT_EQ(CommandAgentLocalization::localized(key), QString::fromUtf8(CommandAgentLocalization::sourceText(key)));
    for (const CommandFeedbackLocalization::Key key : CommandFeedbackLocalization::allKeys())
        EXPECT_EQ(CommandFeedbackLocalization::localized(key),
                  QString::fromUtf8(CommandFeedbackLocalization::sourceText(key)));
    // Pins the size of each key list. Adding or removing a key means changing the number here, and
    // a key left out of allKeys would also escape the loops above.
    EXPECT_EQ(CommandAgentLocalization::allKeys().size(), 68);
    EXPECT_EQ(CommandFeedbackLocalization::allKeys().size(), 55);
}

// One feedback sentence: its key, the values to fill in and the result expected in each language.
struct FeedbackCase
{
    CommandFeedbackLocalization::Key key;
    // Order counts: in the PreviewTruncated row, 40 then 10 become "40 files in all; previewing
    // the first 10".
    QList<KitTextArgument> arguments;
    const char *chinese;
    // Null skips the English pass for the row altogether.
    const char *english;
};

TEST(CommandTextsTest, FeedbackIsFormattedInTheInterfaceLanguage)
{
    using K = CommandFeedbackLocalization::Key;
    // Counts of 1 and above 1 are paired to exercise the English plural: OpenedFiles gives "1
    // file" for 1 and "2 files" for 2, while the Chinese sentence changes only its number. Zero
    // matches has a key of its own that takes no argument.
    const FeedbackCase cases[] = {
        {K::SearchNoMatches, {}, "命中 0 张", "0 cards matched"},
        {K::SearchHighlighted, {qint64(1)}, "命中 1 张，已在画布高亮", "1 card matched, highlighted on the canvas"},
        {K::SearchHighlighted, {qint64(7)}, "命中 7 张，已在画布高亮", "7 cards matched, highlighted on the canvas"},
        {K::OpenedFiles, {qint64(1)}, "已打开 1 个文件", "Opened 1 file"},
        {K::OpenedFiles, {qint64(2)}, "已打开 2 个文件", "Opened 2 files"},
        // The file manager stands where the macOS one was named.
        {K::RevealedFiles, {qint64(3)}, "已在文件管理器中定位 3 个文件", "Showed 3 files in the File Manager"},
        {K::PreviewTruncated, {qint64(40), qint64(10)}, "共 40 个文件，已先看前 10 个；请缩小范围后继续预览",
         "40 files in all; previewing the first 10. Narrow the scope to preview the rest"},
        {K::CanvasMutationBusy, {}, "有整理或重命名正在进行，先完成或关闭它再用命令调整组", nullptr},
    };
    for (const FeedbackCase &c : cases) {
        // The Chinese sentence serves as the row's label, and its number tells apart rows that
        // share a key, such as the two SearchHighlighted ones.
        SCOPED_TRACE(c.chinese);
        {
            const ScopedKitTexts chinese = ScopedKitTexts::chinese();
            EXPECT_EQ(CommandFeedbackLocalization::format(c.key, c.arguments), QString::fromUtf8(c.chinese));
        }
        if (c.english) {
            const ScopedKitTexts english = ScopedKitTexts::english();
            EXPECT_EQ(CommandFeedbackLocalization::format(c.key, c.arguments), QString::fromUtf8(c.english));
        }
    }
}

TEST(CommandTextsTest, TheProbeHoldsItsTwentyOneSamplesFromTheLiveTexts)
{
    // Without catalogs the samples come out in the Chinese source wording, which is why the
    // expected strings below are Chinese.
    const ScopedKitTexts bare = ScopedKitTexts::withoutCatalogs();
    const QMap<QString, QString> values = KitLocalizationProbe::snapshot();
    // A map holds each key once, so two samples written under the same name would lower this
    // count.
    EXPECT_EQ(values.size(), 21);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        EXPECT_TRUE(it.key().startsWith(QStringLiteral("kit."))) << it.key().toStdString();
    // QMap::value gives an empty string for an absent key, so a renamed or dropped sample fails
    // these comparisons instead of passing unnoticed.
    EXPECT_EQ(values.value(QStringLiteral("kit.command.search.one")), QString::fromUtf8("命中 1 张，已在画布高亮"));
    EXPECT_EQ(values.value(QStringLiteral("kit.command.open.other")), QString::fromUtf8("已打开 2 个文件"));
    EXPECT_EQ(values.value(QStringLiteral("kit.command.count.one")), QString::fromUtf8("命中 1 张"));
    EXPECT_EQ(values.value(QStringLiteral("kit.command.subdivide.undetermined.other")),
              QString::fromUtf8("（另 3 张尚未解读，均在该组之外，不影响本次拆分）"));
    // Checks that several arguments land in their places: the group name, 4 files, 3 planned
    // subgroups and 2 files left in the original group.
    EXPECT_EQ(values.value(QStringLiteral("kit.command.subdivide")),
              QString::fromUtf8("将组『Trip Photos』（4 个文件）按类型拆分；计划子组数：3，留在原组的文件数：2。"));
    // The preview and bulk-open samples are matched by fragment, so the names and counts they
    // carry are pinned while the wording around them can change.
    EXPECT_TRUE(values.value(QStringLiteral("kit.command.preview")).contains(QString::fromUtf8("拢成组『Client / A』")));
    EXPECT_TRUE(values.value(QStringLiteral("kit.command.bulkOpen.other")).contains(QStringLiteral("Project A")));
    EXPECT_TRUE(values.value(QStringLiteral("kit.command.bulkOpen.other")).contains(QString::fromUtf8("将打开：8")));
    // For these keys presence is enough: a missing key and an empty text both fail, and the key is
    // printed to tell which.
    for (const char *key : {"kit.ai.network", "kit.agent.trace.one", "kit.agent.trace.other", "kit.agent.tool.name",
                            "kit.agent.tool.summary", "kit.command.scope.days.one", "kit.understanding.error"})
        EXPECT_FALSE(values.value(QString::fromLatin1(key)).isEmpty()) << key;
    EXPECT_TRUE(values.value(QStringLiteral("kit.agent.tool.summary")).contains(QStringLiteral("10")));
}

// Takes the same snapshot under English texts, showing that the probe follows the language in
// force when it is called.
TEST(CommandTextsTest, TheProbeIsInEnglishUnderAnEnglishInterface)
{
    const ScopedKitTexts english = ScopedKitTexts::english();
    const QMap<QString, QString> values = KitLocalizationProbe::snapshot();
    EXPECT_EQ(values.value(QStringLiteral("kit.command.open.one")), QStringLiteral("Opened 1 file"));
    EXPECT_EQ(values.value(QStringLiteral("kit.command.search.other")),
              QStringLiteral("2 cards matched, highlighted on the canvas"));
    // Looks only for the Chinese verb of the source sentence, so the English wording can be
    // revised without touching this test.
    EXPECT_FALSE(values.value(QStringLiteral("kit.command.subdivide")).contains(QString::fromUtf8("拆分")));
}

} // namespace
} // namespace zelvo::test
