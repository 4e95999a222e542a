/*
 * Decides which language a model should write in and words that decision as a prompt block.
 * Interface languages are first reduced to one shipped localization, which is then mapped to an
 * output language or an anchor. `LocaleProvider` pairs the two, and they may differ: the output
 * language governs new text for the user, the anchor governs names that end up on disk.
 */
#include "kit/ai_providers/locale_provider.h"

#include <QLocale>

namespace zelvo {

LLMOutputLanguage outputLanguageFromPreferredLocalizations(const QStringList &preferredLocalizations)
{
    if (preferredLocalizations.isEmpty())
        return LLMOutputLanguage::English;
    QString first = preferredLocalizations.first();
    // Normalising lets one comparison serve every spelling: "zh_Hans_CN" becomes "zh-hans-cn" and
    // matches the "zh-hans-" prefix. "zh-CN" has no script part and falls through to English.
    first.replace(QLatin1Char('_'), QLatin1Char('-'));
    first = first.toLower();
    if (first == QLatin1String("en") || first.startsWith(QLatin1String("en-")))
        return LLMOutputLanguage::English;
    if (first == QLatin1String("zh-hans") || first.startsWith(QLatin1String("zh-hans-")))
        return LLMOutputLanguage::SimplifiedChinese;
    return LLMOutputLanguage::English;
}

QString outputLanguageInstructionName(LLMOutputLanguage language)
{
    return language == LLMOutputLanguage::SimplifiedChinese ? QStringLiteral("简体中文") : QStringLiteral("English");
}

// Everything but English maps to Chinese here, whereas identifier matching above falls back to
// English.
LLMOutputLanguage outputLanguageOf(CanonicalLanguage language)
{
    return language == CanonicalLanguage::English ? LLMOutputLanguage::English : LLMOutputLanguage::SimplifiedChinese;
}

QStringList shippedLocalizationsFor(const QStringList &uiLanguages)
{
    // The catalogs we ship are Chinese (simplified) and English; the first interface language that one of them serves
    // decides, the way a bundle's preferred localization is chosen.
    for (const QString &language : uiLanguages) {
        // QLocale fills in the script a tag leaves out, so "zh-TW" counts as traditional and
        // "zh-CN" as simplified. For "ja-JP", "zh-TW", "zh-CN", "en-US" the first two are passed
        // over and the third gives "zh-Hans".
        const QLocale locale(language);
        if (locale.language() == QLocale::Chinese) {
            if (locale.script() == QLocale::TraditionalChineseScript)
                continue;
            return {QStringLiteral("zh-Hans")};
        }
        if (locale.language() == QLocale::English)
            return {QStringLiteral("en")};
    }
    // Reached for an empty list too, so the result always holds exactly one entry.
    return {QStringLiteral("en")};
}

QStringList shippedPreferredLocalizations()
{
    return shippedLocalizationsFor(QLocale::system().uiLanguages());
}

CanonicalLanguage canonicalLanguageFromUI(const std::optional<QStringList> &preferredLocalizations)
{
    // Only an absent list falls back to the system's languages; a list that is present but empty
    // yields English.
    const QStringList list = preferredLocalizations ? *preferredLocalizations : shippedPreferredLocalizations();
    return outputLanguageFromPreferredLocalizations(list) == LLMOutputLanguage::English ? CanonicalLanguage::English
                                                                                         : CanonicalLanguage::ZhHans;
}

LocaleProvider LocaleProvider::fromPreferredLocalizations(const QStringList &preferredLocalizations,
                                                          CanonicalLanguage anchor)
{
    return {outputLanguageFromPreferredLocalizations(preferredLocalizations), anchor};
}

LocaleProvider LocaleProvider::followingUI(CanonicalLanguage anchor)
{
    return fromPreferredLocalizations(shippedPreferredLocalizations(), anchor);
}

LocaleProvider LocaleProvider::canonical(CanonicalLanguage language)
{
    return {outputLanguageOf(language), language};
}

QString LocaleProvider::outputInstruction() const
{
    // The two names are looked up separately. With English output and a Chinese anchor, the first
    // section demands English while the second demands 简体中文 for group and file names.
    const QString output = outputLanguageInstructionName(outputLanguage);
    const QString names = outputLanguageInstructionName(outputLanguageOf(anchor));
    const QStringList lines = {
        QStringLiteral("# 输出语言约束"),
        QStringLiteral("新生成且面向用户的自然语言值（例如摘要、回答和理由）必须使用") + output + QStringLiteral("。"),
        QStringLiteral("只改变这些新生成的值；JSON key、枚举值、tool ID、文件或组 ID、scope、固定协议前缀（例如 new:），"
                       "以及用户提供的名称和其他用户原文必须保持原样，不得翻译。"),
        QString(),
        QStringLiteral("# 会被保存下来的名字恒用") + names,
        QStringLiteral("新生成的组名与文件名（例如 group-into 的 groupName、new: 之后的组名）**一律用") + names
            + QStringLiteral("**，即使上面要求的语言不是——它们会成为磁盘上的目录名与文件名。"),
    };
    // The empty fourth entry becomes the blank line between the sections. Joining adds no final
    // line feed, so whoever appends further text must supply the separator.
    return lines.join(QLatin1Char('\n'));
}

} // namespace zelvo
