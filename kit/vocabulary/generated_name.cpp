/*
 * Builds the fixed Chinese and English names and recognises one family of them again. Most names
 * are a pair of literals from which the anchor picks one; month names are put together from
 * numbers instead. The check for unnamed groups rebuilds its base names through the same method
 * that hands them out, so changing those literals also changes which existing names are
 * recognised.
 */
#include "kit/vocabulary/generated_name.h"

#include <array>
#include <limits>

namespace zelvo {
namespace {

// Any anchor other than English gets the Chinese text.
QString pick(CanonicalLanguage anchor, const QString &chinese, const QString &english)
{
    return anchor == CanonicalLanguage::English ? english : chinese;
}

// Decimal integer with one optional sign that fits a signed 64-bit value; ASCII digits only, nothing around them.
bool isInt64Text(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return false;
    // The largest magnitude allowed: 9223372036854775807, or one more after a minus sign, since
    // the lowest signed value has no positive counterpart.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        const quint64 digit = c.unicode() - u'0';
        // Tests before multiplying, so `value` never passes the limit or wraps. Without a minus
        // sign, 922337203685477580 may still take a 7, but an 8 lowers the quotient to
        // 922337203685477579 and is refused.
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

} // namespace

QString GeneratedName::unnamedGroup(CanonicalLanguage anchor)
{
    return pick(anchor, QStringLiteral("未命名组"), QStringLiteral("Untitled Group"));
}

QString GeneratedName::defaultGroup(CanonicalLanguage anchor)
{
    return pick(anchor, QStringLiteral("新分组"), QStringLiteral("New Group"));
}

QString GeneratedName::ungroupedGroup(CanonicalLanguage anchor)
{
    return pick(anchor, QStringLiteral("未归类"), QStringLiteral("Ungrouped"));
}

QString GeneratedName::untitledFile(CanonicalLanguage anchor)
{
    return pick(anchor, QStringLiteral("未命名"), QStringLiteral("Untitled"));
}

QString GeneratedName::unknownTime(CanonicalLanguage anchor)
{
    return pick(anchor, QStringLiteral("未知时间"), QStringLiteral("Undated"));
}

QString GeneratedName::fileType(FileType type, CanonicalLanguage anchor)
{
    switch (type) {
    case FileType::Image:
        return pick(anchor, QStringLiteral("图片"), QStringLiteral("Image"));
    case FileType::Doc:
        return pick(anchor, QStringLiteral("文档"), QStringLiteral("Document"));
    case FileType::Video:
        return pick(anchor, QStringLiteral("视频"), QStringLiteral("Video"));
    case FileType::Audio:
        return pick(anchor, QStringLiteral("音频"), QStringLiteral("Audio"));
    case FileType::Installer:
        return pick(anchor, QStringLiteral("安装包"), QStringLiteral("Installer"));
    case FileType::Archive:
        return pick(anchor, QStringLiteral("压缩包"), QStringLiteral("Compressed"));
    case FileType::Other:
        break;
    }
    return pick(anchor, QStringLiteral("其他"), QStringLiteral("Other"));
}

QString GeneratedName::monthBucket(qint64 year, qint64 month, CanonicalLanguage anchor)
{
    if (anchor == CanonicalLanguage::ZhHans)
        return QStringLiteral("%1年%2月").arg(year).arg(month);
    static const std::array<const char *, 12> months{"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};
    // The range check also guards the array index: July is 7 and reads entry 6.
    if (month >= 1 && month <= 12)
        return QStringLiteral("%1 %2").arg(QLatin1String(months[size_t(month - 1)])).arg(year);
    return QStringLiteral("%1-%2").arg(year).arg(month);
}

bool GeneratedName::isUnnamedGroupDerived(const QString &name)
{
    // The name carries no anchor, so both languages are tried.
    for (CanonicalLanguage language : {CanonicalLanguage::ZhHans, CanonicalLanguage::English}) {
        const QString base = unnamedGroup(language);
        if (name == base)
            return true;
        // The length test demands at least one character after the space and keeps `at()` in
        // range: "Untitled Group" has 14 characters, so "Untitled Group 2" with 16 passes and
        // "Untitled Group " with 15 does not. A second space fails as a non-digit.
        if (name.size() > base.size() + 1 && name.startsWith(base) && name.at(base.size()) == u' '
            && isInt64Text(QStringView(name).mid(base.size() + 1)))
            return true;
    }
    return false;
}

} // namespace zelvo
