/*
 * Takes a block fenced by "---" off the front of a Markdown text and renders it as an HTML
 * section. split finds the fences and cuts the text into line views, and parse turns the inner
 * lines into fields with the helpers for keys, lists and quoted values. Anything outside this
 * small grammar makes parse give up, by a null result or by Unsupported, and split then keeps the
 * block as Raw text. html shows fields as a definition list and Raw as preformatted text, with
 * every key, value and title escaped on the way out.
 */
#include "kit/preview/markdown_front_matter.h"

#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>

#include <algorithm>

namespace zelvo {

namespace {

/// Thrown by the value parsers when the block leaves the grammar; `parse` turns it into a raw block.
struct Unsupported
{
};

struct Line
{
    // A view into the text given to linesOf, without the line break; that text must outlive it.
    QStringView text;
    /// The position just after the line break (the end of the text for a last line without one).
    qsizetype next = 0;
};

/// The lines of `text` from `from`, cut at "\n" and "\r\n" (a lone "\r" is not a break). A text that ends with a
/// break has no empty last line.
QList<Line> linesOf(QStringView text, qsizetype from)
{
    // For "a\r\nb" from 0 this gives "a" with next 3 and "b" with next 4.
    QList<Line> lines;
    qsizetype start = from;
    while (start < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', start);
        if (feed < 0) {
            lines.append({text.sliced(start), text.size()});
            break;
        }
        qsizetype end = feed;
        // The test against `start` keeps an empty line from looking at a character before its own
        // beginning, which at the start of the text would be index -1.
        if (end > start && text[end - 1] == u'\r')
            --end;
        lines.append({text.sliced(start, end - start), feed + 1});
        start = feed + 1;
    }
    return lines;
}

QStringView trimmedView(QStringView text)
{
    return text.trimmed();
}

// Only the end is trimmed, so split accepts "--- " as a fence but not " ---".
QStringView withoutTrailingSpace(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.first(end);
}

// Equals the size for a blank text, so callers compare it with the size before they index.
qsizetype leadingSpace(QStringView text)
{
    qsizetype index = 0;
    while (index < text.size() && text[index].isSpace())
        ++index;
    return index;
}

bool isBlank(QStringView text)
{
    return leadingSpace(text) == text.size();
}

// Only a whole line counts as a comment: in "title: a # b" the value stays "a # b".
bool isComment(QStringView text)
{
    const qsizetype index = leadingSpace(text);
    return index < text.size() && text[index] == u'#';
}

struct KeyValue
{
    // Quotes around a key are kept as part of it; a quoted value is unquoted later, by scalar.
    QString key;
    QString value;
};

/// A key line ("key: value", "key:"); never indented, never starting with ":", "#", "-" or a bracket or brace.
std::optional<KeyValue> keyValue(QStringView line)
{
    if (line.isEmpty() || line.front().isSpace())
        return std::nullopt;
    if (QStringView(u":#-[]{}").contains(line.front()))
        return std::nullopt;
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    if (colon + 1 < line.size() && !line[colon + 1].isSpace())
        return std::nullopt;
    QStringView key = line.first(colon);
    while (!key.isEmpty() && (key.front() == u' ' || key.front() == u'\t'))
        key = key.sliced(1);
    while (!key.isEmpty() && (key.back() == u' ' || key.back() == u'\t'))
        key.chop(1);
    return KeyValue{key.toString(), trimmedView(line.sliced(colon + 1)).toString()};
}

struct ListItem
{
    // Counted in characters, so a tab weighs the same as one space.
    qsizetype indentation = 0;
    QString text;
};

/// A list item: "-" after optional indentation, followed by whitespace or the end of the line.
std::optional<ListItem> listItem(QStringView line)
{
    const qsizetype dash = leadingSpace(line);
    if (dash >= line.size() || line[dash] != u'-')
        return std::nullopt;
    // Keeps "-5" and "---" from being read as items; a bare "-" is an item with empty text.
    if (dash + 1 < line.size() && !line[dash + 1].isSpace())
        return std::nullopt;
    return ListItem{dash, trimmedView(line.sliced(dash + 1)).toString()};
}

/// The value of one hexadecimal digit, or -1.
int hexDigit(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

/// The UTF-16 text read as Unicode scalars (a lone surrogate is taken as it stands).
QList<char32_t> scalarsOf(QStringView text)
{
    // A surrogate pair becomes one entry, so positions in the result count scalars and cannot be
    // used on the UTF-16 text.
    QList<char32_t> scalars;
    scalars.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            scalars.append(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else {
            scalars.append(unit);
        }
    }
    return scalars;
}

void appendScalar(QString &out, char32_t scalar)
{
    if (QChar::requiresSurrogates(scalar)) {
        out.append(QChar(QChar::highSurrogate(scalar)));
        out.append(QChar(QChar::lowSurrogate(scalar)));
    } else {
        out.append(QChar(char16_t(scalar)));
    }
}

// Expects the opening quote at index 0, which scalar has checked, and starts after it. The closing
// quote must be the last character: a value such as "a" b, or one that is never closed, throws
// Unsupported and so turns the whole block raw.
QString doubleQuoted(QStringView input)
{
    const QList<char32_t> s = scalarsOf(input);
    // Four hex digits from `at`, or nothing.
    const auto hex = [&s](qsizetype at) -> std::optional<char32_t> {
        if (at + 4 > s.size())
            return std::nullopt;
        char32_t value = 0;
        for (qsizetype i = at; i < at + 4; ++i) {
            const int digit = hexDigit(s[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + char32_t(digit);
        }
        return value;
    };
    QString out;
    qsizetype i = 1;
    while (i < s.size()) {
        const char32_t c = s[i];
        if (c == U'"') {
            if (i != s.size() - 1)
                throw Unsupported{};
            return out;
        }
        if (c != U'\\') {
            appendScalar(out, c);
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) {
            // A backslash at the very end: copied, and the scalar is left open.
            out.append(u'\\');
            break;
        }
        const char32_t escaped = s[i + 1];
        // Each continue goes on with the while loop; only the "u" case leaves the switch and
        // reaches the decoding below.
        switch (escaped) {
        case U'n':
            out.append(u'\n');
            i += 2;
            continue;
        case U't':
            out.append(u'\t');
            i += 2;
            continue;
        case U'"':
        case U'/':
        case U'\\':
            appendScalar(out, escaped);
            i += 2;
            continue;
        case U'u':
            break;
        // An unknown escape is kept as written, backslash included.
        default:
            out.append(u'\\');
            appendScalar(out, escaped);
            i += 2;
            continue;
        }
        const std::optional<char32_t> value = hex(i + 2);
        if (!value) {
            // Without four hex digits only the backslash and the "u" are consumed; what follows is
            // read as ordinary characters.
            out.append(u"\\u");
            i += 2;
            continue;
        }
        i += 6;
        if (*value >= 0xD800 && *value <= 0xDBFF && i + 6 <= s.size() && s[i] == U'\\' && s[i + 1] == U'u') {
            const std::optional<char32_t> low = hex(i + 2);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                appendScalar(out, 0x10000 + ((*value - 0xD800) << 10) + (*low - 0xDC00));
                i += 6;
                continue;
            }
        }
        // A half without its partner becomes U+FFFD. An escape after it that was no low half has
        // not been consumed and is decoded on the next turn.
        appendScalar(out, (*value >= 0xD800 && *value <= 0xDFFF) ? char32_t(0xFFFD) : *value);
    }
    throw Unsupported{};
}

// Backslashes are plain characters here; the one escape is a doubled quote, so 'it''s' gives it's.
QString singleQuoted(QStringView input)
{
    QString out;
    qsizetype i = 1;
    while (i < input.size()) {
        if (input[i] != u'\'') {
            out.append(input[i]);
            ++i;
            continue;
        }
        // Tested before the end check, since a doubled quote would otherwise be taken for a
        // closing quote with text after it.
        if (i + 1 < input.size() && input[i + 1] == u'\'') {
            out.append(u'\'');
            i += 2;
            continue;
        }
        if (i != input.size() - 1)
            throw Unsupported{};
        return out;
    }
    throw Unsupported{};
}

std::optional<QString> scalar(QStringView text)
{
    // Quotes are looked at first, so a quoted "null" is text while a bare null is no value. A
    // quoted empty string counts as no value too. Numbers and true or false get no type and stay
    // text.
    if (text.startsWith(u'"') || text.startsWith(u'\'')) {
        QString value = text.startsWith(u'"') ? doubleQuoted(text) : singleQuoted(text);
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    if (text.isEmpty() || text == u"~" || text == u"null" || text == u"Null" || text == u"NULL")
        return std::nullopt;
    return text.toString();
}

MarkdownFrontMatter::Value parseValue(QStringView value)
{
    if (value.isEmpty())
        return MarkdownFrontMatter::Empty{};
    const QChar first = value.front();
    // Inline maps and block scalars are outside the grammar; throwing gives up the whole block,
    // not just this field.
    if (first == u'{' || first == u'|' || first == u'>')
        throw Unsupported{};
    if (first == u'[') {
        if (value.size() < 2 || value.back() != u']')
            throw Unsupported{};
        const QStringView inner = value.sliced(1, value.size() - 2);
        // Refused even inside quotes. The split below does not know quotes either: ["a, b"] yields
        // a first piece without a closing quote, which throws in doubleQuoted.
        for (const QChar c : inner) {
            if (c == u'[' || c == u']' || c == u'{' || c == u'}')
                throw Unsupported{};
        }
        QStringList items;
        for (const QStringView piece : inner.split(u',')) {
            const QStringView trimmed = piece.trimmed();
            if (trimmed.isEmpty())
                continue;
            // Empty pieces and nulls are dropped, so [a, , null, b] becomes a and b.
            if (std::optional<QString> item = scalar(trimmed))
                items.append(*item);
        }
        if (items.isEmpty())
            return MarkdownFrontMatter::Empty{};
        return MarkdownFrontMatter::List{items};
    }
    if (std::optional<QString> text = scalar(value))
        return MarkdownFrontMatter::Text{*text};
    return MarkdownFrontMatter::Empty{};
}

std::optional<QString> parseItem(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Must come before the grammar checks, so that a quoted item may hold "a: b" or begin with a
    // bracket.
    if (text.front() == u'"' || text.front() == u'\'')
        return scalar(text);
    if (keyValue(text) || listItem(text) || QStringView(u"[]{}|>").contains(text.front()))
        throw Unsupported{};
    return scalar(text);
}

/// The entries of the inner lines, or nothing when a line leaves the grammar.
std::optional<QList<MarkdownFrontMatter::Field>> parse(const QList<Line> &lines)
{
    // Fields keep the order of the lines, and a repeated key gives a second field.
    QList<MarkdownFrontMatter::Field> fields;
    try {
        qsizetype index = 0;
        while (index < lines.size()) {
            const QStringView line = lines[index].text;
            // Advanced before the line is examined, so the list loop below begins at the line
            // after the key.
            ++index;
            if (isBlank(line) || isComment(line))
                continue;
            const std::optional<KeyValue> entry = keyValue(line);
            // Also met by indented lines and by list items that follow a non-empty value; either
            // makes the block raw.
            if (!entry)
                return std::nullopt;
            if (!entry->value.isEmpty()) {
                fields.append({entry->key, parseValue(entry->value)});
                continue;
            }
            // An empty value may own the block list on the lines that directly follow.
            QStringList items;
            std::optional<qsizetype> indentation;
            while (index < lines.size()) {
                const std::optional<ListItem> item = listItem(lines[index].text);
                // A blank or comment line ends the list as well. An item after it then reaches the
                // key check above, fails it and makes the block raw.
                if (!item)
                    break;
                // The first item sets the indentation, which may be zero; the others must match it
                // exactly.
                if (indentation && *indentation != item->indentation)
                    return std::nullopt;
                indentation = item->indentation;
                if (std::optional<QString> text = parseItem(item->text))
                    items.append(*text);
                ++index;
            }
            // Also true when each item was null or empty.
            if (items.isEmpty())
                fields.append({entry->key, MarkdownFrontMatter::Empty{}});
            else
                fields.append({entry->key, MarkdownFrontMatter::List{items}});
        }
    } catch (const Unsupported &) {
        return std::nullopt;
    }
    return fields;
}

// Fit for element text and for quoted attributes, as both kinds of quote are replaced. Working
// character by character keeps the "&" of an inserted entity from being escaped again.
QString escape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out.append(u"&amp;");
            break;
        case u'<':
            out.append(u"&lt;");
            break;
        case u'>':
            out.append(u"&gt;");
            break;
        case u'"':
            out.append(u"&quot;");
            break;
        case u'\'':
            out.append(u"&#39;");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

// The prefix is compared in lower case only and needs at least one character after it. Other
// schemes, such as "mailto:", stay plain text.
bool isWebAddress(const QString &text)
{
    QStringView rest;
    if (text.startsWith(u"https://"))
        rest = QStringView(text).sliced(8);
    else if (text.startsWith(u"http://"))
        rest = QStringView(text).sliced(7);
    else
        return false;
    if (rest.isEmpty())
        return false;
    for (const QChar c : rest) {
        if (c.isSpace())
            return false;
    }
    return true;
}

QString definition(const MarkdownFrontMatter::Value &value)
{
    if (const auto *text = std::get_if<MarkdownFrontMatter::Text>(&value)) {
        const QString escaped = escape(text->text);
        // Tested on the unescaped text, while the escaped form serves as both address and label.
        if (isWebAddress(text->text))
            return QStringLiteral("<dd><a href=\"") + escaped + QStringLiteral("\">") + escaped
                   + QStringLiteral("</a></dd>");
        return QStringLiteral("<dd>") + escaped + QStringLiteral("</dd>");
    }
    if (const auto *list = std::get_if<MarkdownFrontMatter::List>(&value)) {
        QString out = QStringLiteral("<dd>");
        // List items are never made links, even when they are web addresses.
        for (const QString &item : list->items)
            out += QStringLiteral("<span class=\"fm-chip\">") + escape(item) + QStringLiteral("</span>");
        return out + QStringLiteral("</dd>");
    }
    return QStringLiteral("<dd class=\"fm-empty\">\u2014</dd>");
}

} // namespace

// When there is no front matter, the body is the whole text unchanged, byte-order mark included.
MarkdownFrontMatter::Split MarkdownFrontMatter::split(const QString &text)
{
    const QStringView view(text);
    // The mark is skipped by an offset and not cut off, so the positions in `lines` stay valid for
    // `text`.
    const qsizetype from = view.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const QList<Line> lines = linesOf(view, from);
    const Split none{std::nullopt, text};
    if (lines.size() < 2 || withoutTrailingSpace(lines.first().text) != u"---")
        return none;
    qsizetype closing = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView candidate = withoutTrailingSpace(lines[i].text);
        // The first such line closes the block; later ones belong to the body.
        if (candidate == u"---" || candidate == u"...") {
            closing = i;
            break;
        }
    }
    if (closing < 0)
        return none;
    // Empty when the closing fence is the last line and has no break, since `next` is then the
    // size of the text.
    const QString body = text.sliced(lines[closing].next);
    // Two adjacent fences are removed from the body, and html renders nothing for the empty
    // Fields.
    if (closing == 1)
        return {Fields{}, body};
    const QList<Line> inner = lines.mid(1, closing - 1);
    const auto content = std::find_if(inner.begin(), inner.end(),
                                      [](const Line &line) { return !isBlank(line.text) && !isComment(line.text); });
    // A document may open with a horizontal rule: "---", "Hello", "---" has no key line first and
    // stays in the body. A block of only blank lines and comments stays there too.
    if (content == inner.end() || !keyValue(content->text))
        return none;
    if (std::optional<QList<Field>> fields = parse(inner))
        return {Fields{*fields}, body};
    const qsizetype start = lines.first().next;
    // Both pointers lie in the buffer of `text`, so their difference is an offset into it. For
    // "---\na: {b}\n---\n" the raw text runs from 4 to 10, "a: {b}", without its last line break.
    const qsizetype end = inner.last().text.data() - view.data() + inner.last().text.size();
    return {Raw{text.sliced(start, end - start)}, body};
}

QString MarkdownFrontMatter::html(const std::optional<FrontMatter> &frontMatter)
{
    // QT_TRANSLATE_NOOP only marks the literal for extraction and yields it unchanged.
    return html(frontMatter, KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "属性")));
}

QString MarkdownFrontMatter::html(const std::optional<FrontMatter> &frontMatter, const QString &title)
{
    if (!frontMatter)
        return {};
    if (const auto *fields = std::get_if<Fields>(&*frontMatter)) {
        if (fields->fields.isEmpty())
            return {};
        QString out = QStringLiteral("<section class=\"fm\"><div class=\"fm-hd\">") + escape(title)
                      + QStringLiteral("</div><dl>");
        for (const Field &field : fields->fields)
            out += QStringLiteral("<dt>") + escape(field.key) + QStringLiteral("</dt>") + definition(field.value);
        return out + QStringLiteral("</dl></section>");
    }
    // Fields was handled above; an alternative other than Raw would make std::get throw.
    const Raw &raw = std::get<Raw>(*frontMatter);
    // HTML parsers drop one line break right after the opening pre tag; the one added here is used
    // up so that a leading blank line of the raw text survives.
    return QStringLiteral("<section class=\"fm fm-raw\"><div class=\"fm-hd\">") + escape(title)
           + QStringLiteral("</div><pre>\n") + escape(raw.text) + QStringLiteral("</pre></section>");
}

} // namespace zelvo
