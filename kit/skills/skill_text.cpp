/*
 * Shortens and cleans strings by Unicode rules and lifts one JSON object out of surrounding prose.
 * The functions share no state and do not call one another, so a caller combines them itself, for
 * example cleaning a value after reading it from the object.
 */
#include "kit/skills/skill_text.h"

#include "kit/base/json_nesting.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTextBoundaryFinder>

namespace zelvo::skilltext {

QString firstCharacters(const QString &text, qsizetype count)
{
    Q_ASSERT(count >= 0);
    // Every character takes at least one UTF-16 unit.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        // Whole clusters are counted, not units: "e" followed by a combining accent is two UTF-16
        // units but one character, so a count of 1 keeps both.
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString fromReply(const QString &text)
{
    QString cleaned = text;
    for (QChar &character : cleaned) {
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char(' ');
    }
    return cleaned;
}

std::optional<QJsonObject> bracedObject(const QString &reply)
{
    const qsizetype open = reply.indexOf(QLatin1Char('{'));
    const qsizetype close = reply.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    const QByteArray utf8 = reply.mid(open, close - open + 1).toUtf8();
    // Nesting is checked on the bytes before Qt parses them, so text beyond the limit never
    // reaches the parser.
    if (!jsonNestingWithin(std::string_view(utf8.constData(), size_t(utf8.size()))))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace zelvo::skilltext
