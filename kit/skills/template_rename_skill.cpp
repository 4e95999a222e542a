/*
 * Turns a rename template into one file name per item, without touching the files themselves. For
 * each item, the template is scanned for brace tokens, their values are spliced between the
 * literal text, the result is cleaned, and the item's extension is added if absent. Two outcomes
 * drop an item: a token without a value, and a name that is empty after cleaning. No state passes
 * from one item to the next, since the counter comes from the item's position alone.
 */
#include "kit/skills/template_rename_skill.h"

#include "kit/skills/rename_resolver.h"
#include "kit/vocabulary/generated_name.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace zelvo {

namespace {

// Braces are excluded inside a token, so the innermost pair matches: "{{n}}" yields the token
// "{n}" with a literal brace on either side.
const QRegularExpression &templateTokenPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{[^{}]*\\}"));
    return pattern;
}

const QRegularExpression &templateSequencePattern()
{
    // At least one digit must follow the 0: "{n:03}" captures "3", while "{n:3}" and "{n:0}" do
    // not match.
    static const QRegularExpression pattern(QStringLiteral("^\\{n:0(\\d+)\\}$"));
    return pattern;
}

// Empty text counts as missing, so the item is skipped rather than named with a gap.
std::optional<QString> templateRequiredText(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return *value;
}

} // namespace

RenameProposal TemplateRenameSkill::proposal(const QString &templateText, const QList<RenameItem> &items,
                                             CanonicalLanguage anchor)
{
    RenameProposal proposal;
    for (qsizetype index = 0; index < items.size(); ++index) {
        const RenameItem &item = items.at(index);
        const std::optional<QString> rendered = render(templateText, item, index, anchor);
        if (!rendered) {
            proposal.skipped.append({item.fileRefId, SkippedReason::MissingPlaceholder});
            continue;
        }
        const QString cleaned = RenameResolver::cleanName(*rendered);
        if (cleaned.isEmpty()) {
            proposal.skipped.append({item.fileRefId, SkippedReason::EmptyResult});
            continue;
        }
        // The extension goes on after the empty check; added earlier, it would turn an empty
        // result into a bare ".txt".
        proposal.entries.append({item.fileRefId, item.currentName, ensureExtension(cleaned, item.ext)});
    }
    return proposal;
}

// Repeats the steps of `proposal` in the same order; a change to one must be made in the other, or
// the preview differs from the batch.
std::optional<QString> TemplateRenameSkill::previewName(const QString &templateText, const RenameItem &item,
                                                        qsizetype index, CanonicalLanguage anchor)
{
    const std::optional<QString> rendered = render(templateText, item, index, anchor);
    if (!rendered)
        return std::nullopt;
    const QString cleaned = RenameResolver::cleanName(*rendered);
    if (cleaned.isEmpty())
        return std::nullopt;
    return ensureExtension(cleaned, item.ext);
}

std::optional<QString> TemplateRenameSkill::render(const QString &templateText, const RenameItem &item,
                                                   qsizetype index, CanonicalLanguage anchor)
{
    QString result;
    // End of the last token consumed. Matching runs over the template only, so a file name that
    // itself contains "{n}" is inserted as it is and not expanded.
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = templateTokenPattern().globalMatch(templateText);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(templateText).mid(copied, match.capturedStart() - copied);
        const std::optional<QString> value = resolveToken(match.captured(), item, index, anchor);
        if (!value)
            return std::nullopt;
        result += *value;
        copied = match.capturedEnd();
    }
    result += QStringView(templateText).mid(copied);
    return result;
}

std::optional<QString> TemplateRenameSkill::resolveToken(const QString &token, const RenameItem &item,
                                                         qsizetype index, CanonicalLanguage anchor)
{
    const qsizetype n = index + 1;
    if (token == QLatin1String("{name}"))
        return item.baseName;
    // A missing extension gives empty text instead of no value, so the item is still renamed; a
    // missing date behaves the same way.
    if (token == QLatin1String("{ext}"))
        return item.ext.value_or(QString());
    if (token == QLatin1String("{n}"))
        return QString::number(n);
    if (token == QLatin1String("{date}"))
        return dateString(item.mtime);
    if (token == QLatin1String("{type}"))
        return GeneratedName::fileType(item.type, anchor);
    if (token == QLatin1String("{topic}"))
        return templateRequiredText(item.topic);
    if (token == QLatin1String("{purpose}"))
        return templateRequiredText(item.purpose);
    if (const std::optional<QString> counter = sequenceWidthValue(token, n))
        return counter;
    return token;
}

std::optional<QString> TemplateRenameSkill::sequenceWidthValue(const QString &token, qsizetype n)
{
    const QRegularExpressionMatch match = templateSequencePattern().match(token);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int width = match.captured(1).toInt(&ok);
    // A width no file name could hold is no counter: the token stays as typed.
    if (!ok || width > maximumSequenceWidth)
        return std::nullopt;
    // Padding never cuts: with width 3, 7 becomes "007" and 1234 stays "1234".
    return QString::number(n).rightJustified(width, u'0');
}

QString TemplateRenameSkill::dateString(std::optional<qint64> mtimeNanoseconds)
{
    if (!mtimeNanoseconds)
        return QString();
    // Rounding down matters before 1970: -1 nanosecond becomes second -1, on 1969-12-31, where
    // integer division would give 0 and the next day.
    const qint64 seconds = qint64(std::floor(double(*mtimeNanoseconds) / 1'000'000'000.0));
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).date();
    if (!date.isValid())
        return QString();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString TemplateRenameSkill::ensureExtension(const QString &name, const std::optional<QString> &ext)
{
    if (!ext || ext->isEmpty())
        return name;
    const std::optional<QString> own = RenameResolver::pathExtension(name);
    // "photo.JPG" with extension "jpg" stays as it is, while "photo.png" becomes "photo.png.jpg".
    if (own && own->compare(*ext, Qt::CaseInsensitive) == 0)
        return name;
    return name + u'.' + *ext;
}

} // namespace zelvo
