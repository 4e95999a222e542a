#include "kit/relations/version_marker_normalizer.h"

#include "kit/relations/relation_text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <QtGlobal>

namespace zelvo {

namespace {

// The expressions are written in the ICU dialect. With Unicode properties on, \d and \s match every Unicode
// digit and space (full-width digits included), as ICU's do.
QRegularExpression compiled(const QString &pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    // The patterns are constants: one the engine refuses is a programming error.
    if (!expression.isValid())
        qFatal("[VersionMarkerNormalizer] invalid pattern %s: %s", qPrintable(pattern),
               qPrintable(expression.errorString()));
    expression.optimize();
    return expression;
}

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Building blocks of the date patterns.
const char *const kSeparatorRun = R"([\s_\-\.]*)";
const char *const kVersionPrefix = R"((?:(?<![a-z])v(?:er(?:sion)?)?[\s_\-\.]*)?)";
const char *const kYear = R"(20\d{2})";
const char *const kYearCapturing = R"((20\d{2}))";
const char *const kMonth = R"((?:0?[1-9]|1[0-2]))";
const char *const kMonthCapturing = R"(((?:0?[1-9]|1[0-2])))";
const char *const kDay = R"((?:0?[1-9]|[12]\d|3[01]))";
const char *const kDayCapturing = R"(((?:0?[1-9]|[12]\d|3[01])))";
const char *const kCompactYear = R"((?<!\d)20\d{2})";
const char *const kCompactYearCapturing = R"((?<!\d)(20\d{2}))";
const char *const kCompactMonth = R"((?:0[1-9]|1[0-2]))";
const char *const kCompactMonthCapturing = R"(((?:0[1-9]|1[0-2])))";

QString prefixed(bool allowsVersionPrefix)
{
    return utf8(kSeparatorRun) + (allowsVersionPrefix ? utf8(kVersionPrefix) : QString());
}

QString calendarDaySuffixPattern(bool capturing, bool allowsVersionPrefix)
{
    return prefixed(allowsVersionPrefix) + utf8(capturing ? kYearCapturing : kYear) + utf8(R"([\-_\.年]?)")
        + utf8(capturing ? kMonthCapturing : kMonth) + utf8(R"([\-_\.月]?)") + utf8(capturing ? kDayCapturing : kDay)
        + utf8("日?$");
}

QString calendarMonthSuffixPattern(bool capturing, bool allowsVersionPrefix)
{
    return prefixed(allowsVersionPrefix) + utf8(capturing ? kYearCapturing : kYear) + utf8(R"([\-_\.年])")
        + utf8(capturing ? kMonthCapturing : kMonth) + utf8("月?$");
}

QString compactYearMonthSuffixPattern(bool capturing, bool allowsVersionPrefix)
{
    return prefixed(allowsVersionPrefix) + utf8(capturing ? kCompactYearCapturing : kCompactYear)
        + utf8(capturing ? kCompactMonthCapturing : kCompactMonth) + utf8("$");
}

using Marker = VersionMarkerNormalizer::Marker;
using Strength = VersionMarkerNormalizer::Strength;

enum class RuleClass { Date, Strong, Weak };

/// What a text must show before a rule's expression is worth trying: each is implied by every match of the rule,
/// so skipping the expression where it fails changes no result.
enum class RuleNeed {
    /// A year ("20" and two digits) near the end, followed by a month and maybe a day.
    DateSuffix,
    /// A closing bracket at the end.
    ClosingBracket,
    /// "copy" then maybe a number, at the end.
    CopySuffix,
    /// "copy" at the start.
    CopyPrefix,
    /// 副本.
    Fuben,
    /// A "v" and a digit or bracket at the end.
    VersionSuffix,
    /// 版 or 稿.
    ChineseEdition,
    /// One of the status words.
    StatusWord,
    /// One to three digits at the end after a separator.
    SeparatedNumber,
    /// Digits at the end and a CJK ideograph.
    IdeographNumber,
};

struct Rule
{
    QRegularExpression expression;
    Marker marker;
    RuleClass ruleClass;
    RuleNeed need;
};

/// The three sweeps of a pass, in order: the date rules, the strong rules, the weak rules.
const std::vector<Rule> &rules()
{
    static const std::vector<Rule> table = [] {
        std::vector<Rule> built;
        const auto add = [&](const QString &pattern, Marker marker, RuleClass ruleClass, RuleNeed need) {
            built.push_back(Rule{compiled(pattern), marker, ruleClass, need});
        };
        // P0 to P2: dates, a version prefix allowed.
        add(compactYearMonthSuffixPattern(false, true), Marker::DateStamp, RuleClass::Date, RuleNeed::DateSuffix);
        add(calendarDaySuffixPattern(false, true), Marker::DateStamp, RuleClass::Date, RuleNeed::DateSuffix);
        add(calendarMonthSuffixPattern(false, true), Marker::DateStamp, RuleClass::Date, RuleNeed::DateSuffix);
        // S0 to S6.
        add(utf8(R"([\s_\-\.]*[\(（]\s*(copy\s*)?\d{1,3}\s*[\)）]$)"), Marker::ParenCopy, RuleClass::Strong,
            RuleNeed::ClosingBracket);
        add(utf8(R"([\s_\-\.]+copy(\s*\d{1,3})?$)"), Marker::CopyMark, RuleClass::Strong, RuleNeed::CopySuffix);
        add(utf8(R"(^copy\s+of\s+)"), Marker::CopyOfPrefix, RuleClass::Strong, RuleNeed::CopyPrefix);
        add(utf8(R"([\s_\-]*的?副本\s*\d{0,3}$)"), Marker::Fuben, RuleClass::Strong, RuleNeed::Fuben);
        add(utf8(R"([\s_\-\.（\(]*(?<![a-z])v(er(sion)?)?[\s_\-\.]?\d{1,3}([\._\-]\d{1,3}){0,2}[\)）]?$)"),
            Marker::VNumber, RuleClass::Strong, RuleNeed::VersionSuffix);
        add(utf8(R"([\s_\-（\(]*第?\s*[\d一二三四五六七八九十]{1,3}\s*[版稿][\)）]?$)"), Marker::ChineseEdition,
            RuleClass::Strong, RuleNeed::ChineseEdition);
        add(utf8(R"([\s_\-\.（\(]*(final|finalfinal|最终版?|最终确认版?|终版|定稿|完成版|完整版|修改版?|修订版?|改\d?|新版|)"
                 R"(最新版?|旧版|草稿|draft|revised|rev\s?\d{0,3}|update[d]?|updated|new|old|latest|备份|bak|backup|)"
                 R"(恢复|已恢复|autosaved|conflicted copy.*)\d{0,3}[\)）]?$)"),
            Marker::StatusWord, RuleClass::Strong, RuleNeed::StatusWord);
        // W0 to W4: dates without a version prefix, then bare trailing numbers.
        add(compactYearMonthSuffixPattern(false, false), Marker::DateStamp, RuleClass::Weak, RuleNeed::DateSuffix);
        add(calendarDaySuffixPattern(false, false), Marker::DateStamp, RuleClass::Weak, RuleNeed::DateSuffix);
        add(calendarMonthSuffixPattern(false, false), Marker::DateStamp, RuleClass::Weak, RuleNeed::DateSuffix);
        add(utf8(R"([\s_\-]\d{1,3}$)"), Marker::BareTrailingNumber, RuleClass::Weak, RuleNeed::SeparatedNumber);
        add(utf8(R"((?<=[一-鿿])\d{1,2}$)"), Marker::BareTrailingNumber, RuleClass::Weak, RuleNeed::IdeographNumber);
        return built;
    }();
    return table;
}

struct StampReader
{
    QRegularExpression expression;
    bool hasDay;
};

const std::vector<StampReader> &stampReaders()
{
    static const std::vector<StampReader> readers{
        {compiled(compactYearMonthSuffixPattern(true, true)), false},
        {compiled(calendarDaySuffixPattern(true, true)), true},
        {compiled(calendarMonthSuffixPattern(true, true)), false},
    };
    return readers;
}

const QString &acceptanceTrimSet()
{
    static const QString set = QString::fromUtf8(" _-.·");
    return set;
}

const QString &finalTrimSet()
{
    static const QString set = QString::fromUtf8(" _-.·—–()（）[]【】");
    return set;
}

/// Spaces in Unicode's sense and the tab; line breaks are not white space here.
bool isWhitespace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedOfWhitespace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespace(text.at(begin)))
        ++begin;
    while (end > begin && isWhitespace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

/// What one look over a text tells of it, for deciding which rules' expressions are worth trying on it.
struct TextFacts
{
    explicit TextFacts(const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() >= 0x80)
                ascii = false;
            if (c == u'\n')
                lineBreak = true;
            else if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
                ideograph = true;
        }
        if (!text.isEmpty())
            last = text.back();
        while (trailingDigits < text.size() && isAsciiDigit(text.at(text.size() - 1 - trailingDigits)))
            ++trailingDigits;
    }

    static bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    /// Whether the last character is an ASCII digit, or may be another digit (any character outside ASCII).
    bool mayEndInDigit() const { return isAsciiDigit(last) || last.unicode() >= 0x80; }

    bool ascii = true;
    bool lineBreak = false;
    bool ideograph = false;
    QChar last;
    qsizetype trailingDigits = 0;
};

/// The status words of the rule outside ASCII, each word or a piece that every spelling of it holds.
const char16_t *const kChineseStatusWords[] = {u"最终", u"终版", u"定稿", u"完成版", u"完整版", u"改", u"修订",
                                               u"新版", u"最新", u"旧版", u"草稿", u"备份", u"恢复"};

bool containsAny(const QString &text, std::initializer_list<QLatin1StringView> fragments)
{
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](QLatin1StringView fragment) { return text.contains(fragment); });
}

/// Whether `rule` may match `text` (lower-cased), decided without its expression. False only where the rule
/// cannot match: every match of it shows what its need names. A text with a line break (before which "$" also
/// matches) tries every rule. Outside ASCII, white space and digits reach further ("\s" and "\d" take every
/// Unicode space and digit, some of two UTF-16 units), so there a character outside ASCII may be a digit and no
/// length is counted; letters do not: once lower-cased, the only character outside ASCII that an English letter of
/// a rule matches regardless of case is the long s ("ſ" for "s"), and the words looked for hold no "s".
bool ruleMayMatch(const Rule &rule, const QString &text, const TextFacts &facts)
{
    if (facts.lineBreak || text.isEmpty())
        return true;
    switch (rule.need) {
    case RuleNeed::DateSuffix: {
        if (!facts.mayEndInDigit() || !text.contains(QLatin1StringView("20")))
            return false;
        if (!facts.ascii)
            return true;
        // The year starts at most ten characters before the end ("2024-03-05") and at least six ("202403",
        // "2024-3", "202435").
        if (text.size() < 6)
            return false;
        const qsizetype year = text.lastIndexOf(QLatin1StringView("20"), text.size() - 6);
        return year >= 0 && year >= text.size() - 10;
    }
    case RuleNeed::ClosingBracket:
        return facts.last == u')' || facts.last == u'）';
    case RuleNeed::CopySuffix:
        return (facts.last == u'y' || facts.mayEndInDigit()) && text.contains(QLatin1StringView("copy"));
    case RuleNeed::CopyPrefix:
        return text.startsWith(QLatin1StringView("copy"));
    case RuleNeed::Fuben:
        return text.contains(u"副本");
    case RuleNeed::VersionSuffix:
        return (facts.last == u')' || facts.mayEndInDigit()) && text.contains(u'v');
    case RuleNeed::ChineseEdition:
        return text.contains(u'版') || text.contains(u'稿');
    case RuleNeed::StatusWord:
        // A piece of every word of the rule: "late" of "latest" and "auto" of "autosaved" stand for them, as their
        // "s" may be written "ſ"; "改" is in "修改" and "恢复" in "已恢复".
        return containsAny(text, {QLatin1StringView("final"), QLatin1StringView("draft"), QLatin1StringView("rev"),
                                  QLatin1StringView("update"), QLatin1StringView("new"), QLatin1StringView("old"),
                                  QLatin1StringView("late"), QLatin1StringView("bak"), QLatin1StringView("backup"),
                                  QLatin1StringView("auto"), QLatin1StringView("conflicted copy")})
            || (!facts.ascii
                && std::any_of(std::begin(kChineseStatusWords), std::end(kChineseStatusWords),
                               [&](const char16_t *word) { return text.contains(QStringView(word)); }));
    case RuleNeed::SeparatedNumber: {
        if (!facts.ascii)
            return facts.mayEndInDigit();
        const qsizetype digits = facts.trailingDigits;
        if (digits < 1 || digits > 3 || digits == text.size())
            return false;
        const QChar before = text.at(text.size() - 1 - digits);
        return before == u' ' || before == u'\t' || before == u'\v' || before == u'\f' || before == u'\r'
            || before == u'_' || before == u'-';
    }
    case RuleNeed::IdeographNumber:
        return facts.ideograph && facts.mayEndInDigit();
    }
    return true;
}

/// The text the rules see: composed, without white space at either end, lower-cased.
QString preparedText(const QString &baseName)
{
    // Text all below the first combining mark is composed already.
    const bool composed = std::all_of(baseName.begin(), baseName.end(), [](QChar c) { return c.unicode() < 0x300; });
    return trimmedOfWhitespace(composed ? baseName : baseName.normalized(QString::NormalizationForm_C)).toLower();
}

/// A captured group as an integer of ASCII digits; nothing for a missing, empty or other text (full-width digits
/// match \d but are no number here).
std::optional<int> asciiNumber(const QRegularExpressionMatch &match, int group)
{
    const QStringView text = match.capturedView(group);
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString VersionMarkerNormalizer::markerRawValue(Marker marker)
{
    switch (marker) {
    case Marker::ParenCopy:
        return QString::fromUtf8("括号序号副本");
    case Marker::CopyMark:
        return QString::fromUtf8("copy 标记");
    case Marker::CopyOfPrefix:
        return QString::fromUtf8("copy of 前缀");
    case Marker::Fuben:
        return QString::fromUtf8("副本标记");
    case Marker::VNumber:
        return QString::fromUtf8("v 版本号");
    case Marker::ChineseEdition:
        return QString::fromUtf8("中文版次");
    case Marker::StatusWord:
        return QString::fromUtf8("状态词标记");
    case Marker::DateStamp:
        return QString::fromUtf8("日期戳");
    case Marker::BareTrailingNumber:
        return QString::fromUtf8("裸尾数字");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<VersionMarkerNormalizer::Marker> VersionMarkerNormalizer::markerFromRawValue(QStringView text)
{
    for (Marker marker : allMarkers()) {
        if (markerRawValue(marker) == text)
            return marker;
    }
    return std::nullopt;
}

const QList<VersionMarkerNormalizer::Marker> &VersionMarkerNormalizer::allMarkers()
{
    static const QList<Marker> markers{Marker::ParenCopy, Marker::CopyMark,       Marker::CopyOfPrefix,
                                       Marker::Fuben,     Marker::VNumber,        Marker::ChineseEdition,
                                       Marker::StatusWord, Marker::DateStamp,     Marker::BareTrailingNumber};
    return markers;
}

namespace {

/// Answers of a pure function of a text, kept for the process: the detectors of one pass ask about the same names
/// and folders many times over (each detector, for every file). Emptied whole when it holds `capacity` answers.
template<typename Value>
class MarkerNormalizerMemo
{
public:
    template<typename Make>
    Value get(const QString &key, Make make)
    {
        {
            const std::lock_guard guard(m_lock);
            if (const auto found = m_values.constFind(key); found != m_values.cend())
                return *found;
        }
        Value value = make();
        const std::lock_guard guard(m_lock);
        if (m_values.size() >= capacity)
            m_values.clear();
        m_values.insert(key, value);
        return value;
    }

    void clear()
    {
        const std::lock_guard guard(m_lock);
        m_values.clear();
    }

private:
    static constexpr qsizetype capacity = 65536;
    std::mutex m_lock;
    QHash<QString, Value> m_values;
};

MarkerNormalizerMemo<VersionMarkerNormalizer::StripResult> &normalizeMemo()
{
    // Never destroyed: a process that ends after a relation pass would spend its exit freeing names no one asks for.
    static auto &memo = *new MarkerNormalizerMemo<VersionMarkerNormalizer::StripResult>;
    return memo;
}

MarkerNormalizerMemo<bool> &bundleMemo()
{
    static auto &memo = *new MarkerNormalizerMemo<bool>; // never destroyed, as above
    return memo;
}

} // namespace

VersionMarkerNormalizer::StripResult VersionMarkerNormalizer::normalize(const QString &baseName)
{
    // A name on which no rule may match is its stem at once, quicker than remembering it: most names are such.
    QString prepared = preparedText(baseName);
    const TextFacts facts(prepared);
    if (std::none_of(rules().begin(), rules().end(),
                     [&](const Rule &rule) { return ruleMayMatch(rule, prepared, facts); }))
        return StripResult{trimmedOf(prepared, finalTrimSet()), {}, std::nullopt, std::nullopt};
    return normalizeMemo().get(baseName, [&] { return normalizeOnce(baseName); });
}

VersionMarkerNormalizer::StripResult VersionMarkerNormalizer::normalizeOnce(const QString &baseName)
{
    return normalizeOnce(baseName, true);
}

VersionMarkerNormalizer::StripResult VersionMarkerNormalizer::normalizeByEveryRule(const QString &baseName)
{
    return normalizeOnce(baseName, false);
}

VersionMarkerNormalizer::StripResult VersionMarkerNormalizer::normalizeOnce(const QString &baseName, bool useShortcut)
{
    QString current = preparedText(baseName);
    StripResult result;
    bool strippedInPass = true;
    std::optional<TextFacts> facts;
    // Every success shortens the text, so the passes end.
    while (strippedInPass) {
        strippedInPass = false;
        for (const Rule &rule : rules()) {
            if (useShortcut) {
                if (!facts)
                    facts.emplace(current);
                if (!ruleMayMatch(rule, current, *facts))
                    continue;
            }
            QString candidate = current;
            candidate.replace(rule.expression, QString());
            // A strip that would leave nothing meaningful is refused: a name that is only a marker keeps it.
            if (candidate == current || characterCount(trimmedOf(candidate, acceptanceTrimSet())) < 2)
                continue;
            if (rule.marker == Marker::DateStamp && !result.calendarStamp)
                result.calendarStamp = calendarStamp(current);
            result.markers.push_back(rule.marker);
            if (rule.ruleClass == RuleClass::Strong)
                result.strength = Strength::Strong;
            else if (!result.strength)
                result.strength = Strength::Weak;
            current = std::move(candidate);
            facts.reset();
            strippedInPass = true;
        }
    }
    result.stem = trimmedOf(current, finalTrimSet());
    return result;
}

std::optional<VersionMarkerNormalizer::CalendarStamp> VersionMarkerNormalizer::calendarStamp(const QString &text)
{
    for (const StampReader &reader : stampReaders()) {
        const QRegularExpressionMatch match = reader.expression.match(text);
        if (!match.hasMatch())
            continue;
        const std::optional<int> year = asciiNumber(match, 1);
        const std::optional<int> month = asciiNumber(match, 2);
        if (!year || !month || *month < 1 || *month > 12)
            continue;
        if (!reader.hasDay)
            return CalendarStamp{*year, *month, std::nullopt};
        const std::optional<int> day = asciiNumber(match, 3);
        // The day is not checked against the length of the month.
        if (!day || *day < 1 || *day > 31)
            continue;
        return CalendarStamp{*year, *month, *day};
    }
    return std::nullopt;
}

bool VersionMarkerNormalizer::isSerialFamily(const QString &stem)
{
    qsizetype start = 0;
    while (start < stem.size() && isWhitespace(stem.at(start)))
        ++start;
    const QStringView rest = QStringView(stem).mid(start);
    for (const QString &prefix : serialPrefixes()) {
        if (rest.startsWith(prefix))
            return true;
    }
    return false;
}

bool VersionMarkerNormalizer::isInsideBundle(const QString &directory)
{
    return bundleMemo().get(directory, [&] { return isInsideBundleOnce(directory); });
}

void VersionMarkerNormalizer::forgetRememberedAnswers()
{
    normalizeMemo().clear();
    bundleMemo().clear();
}

bool VersionMarkerNormalizer::isInsideBundleOnce(const QString &directory)
{
    for (const QStringView piece : QStringView(directory).split(u'/', Qt::SkipEmptyParts)) {
        const QString lower = piece.toString().toLower();
        for (const QString &suffix : bundleSuffixes()) {
            if (lower.endsWith(suffix))
                return true;
        }
    }
    return false;
}

const QRegularExpression &VersionMarkerNormalizer::versionNumberRegex()
{
    static const QRegularExpression expression = compiled(utf8(R"((?<![a-z])v(?:er(?:sion)?)?[\s_\-\.]?(\d{1,3}))"));
    return expression;
}

const QRegularExpression &VersionMarkerNormalizer::parenNumberRegex()
{
    static const QRegularExpression expression = compiled(utf8(R"([\(（]\s*(?:copy\s*)?(\d{1,3})\s*[\)）]\s*$)"));
    return expression;
}

const QStringList &VersionMarkerNormalizer::bundleSuffixes()
{
    static const QStringList suffixes{
        QStringLiteral(".app"),          QStringLiteral(".photoslibrary"), QStringLiteral(".framework"),
        QStringLiteral(".bundle"),       QStringLiteral(".xcodeproj"),     QStringLiteral(".playground"),
        QStringLiteral(".imovielibrary"), QStringLiteral(".fcpbundle"),    QStringLiteral(".tvlibrary"),
        QStringLiteral(".musiclibrary"), QStringLiteral(".logicx"),        QStringLiteral(".band"),
        QStringLiteral(".sparsebundle"), QStringLiteral(".pkg"),           QStringLiteral(".scriptterminology"),
        QStringLiteral(".key"),          QStringLiteral(".pages"),         QStringLiteral(".numbers"),
        QStringLiteral(".ijlibrary"),    QStringLiteral(".hyperesources"), QStringLiteral(".graffle"),
        QStringLiteral(".sketch"),       QStringLiteral(".rtfd"),          QStringLiteral(".oo3"),
        QStringLiteral(".scriv"),        QStringLiteral(".textbundle"),
    };
    return suffixes;
}

const QStringList &VersionMarkerNormalizer::serialPrefixes()
{
    static const QStringList prefixes = [] {
        QStringList list;
        for (const char *prefix :
             {"img", "img_", "dsc", "dscf", "dsc_", "pxl_", "mvimg", "gopr", "screenshot", "screen shot", "截屏", "截图",
              "cleanshot", "scr_", "wechat image", "微信图片", "mmexport", "wx_camera", "photo", "unnamed", "image",
              "clipboard", "pasted", "frame", "sim_", "signal-", "telegram-", "lark", "video_", "audio_", "recording",
              "屏幕录制", "录音", "voice", "ptt", "cap_", "snip"})
            list.append(QString::fromUtf8(prefix));
        return list;
    }();
    return prefixes;
}

QString calendarStampText(const VersionMarkerNormalizer::CalendarStamp &stamp)
{
    QString text = QStringLiteral("%1-%2").arg(stamp.year, 4, 10, QLatin1Char('0')).arg(stamp.month, 2, 10, QLatin1Char('0'));
    if (stamp.day)
        text += QStringLiteral("-%1").arg(*stamp.day, 2, 10, QLatin1Char('0'));
    return text;
}

} // namespace zelvo
