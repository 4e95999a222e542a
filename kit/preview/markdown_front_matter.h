#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace zelvo {

/// The front-matter block at the top of a Markdown file: the lines between a "---" line and the next "---" or "..."
/// line, parsed with a small YAML-like grammar (one level of keys; plain or quoted scalars, flow and block lists) and
/// rendered as an HTML section for the top of the previewed article. A block that starts like front matter but leaves
/// the grammar is kept verbatim and shown raw. Pure text processing; nothing fails.
class MarkdownFrontMatter final
{
public:
    MarkdownFrontMatter() = delete;

    /// The value of one key.
    struct Text
    {
        QString text;
        friend bool operator==(const Text &, const Text &) = default;
    };
    /// A non-empty list of items.
    struct List
    {
        QStringList items;
        friend bool operator==(const List &, const List &) = default;
    };
    /// No value: an empty value, a null form, an empty quoted text, or a list without a usable item.
    struct Empty
    {
        friend bool operator==(const Empty &, const Empty &) = default;
    };
    using Value = std::variant<Text, List, Empty>;

    struct Field
    {
        QString key;
        Value value;
        friend bool operator==(const Field &, const Field &) = default;
    };
    /// The parsed entries in the order of the block's lines; duplicate keys stay. May be empty.
    struct Fields
    {
        QList<Field> fields;
        friend bool operator==(const Fields &, const Fields &) = default;
    };
    /// The block's inner text, verbatim (line breaks as in the file, none at the end).
    struct Raw
    {
        QString text;
        friend bool operator==(const Raw &, const Raw &) = default;
    };
    using FrontMatter = std::variant<Fields, Raw>;

    struct Split
    {
        std::optional<FrontMatter> frontMatter;
        /// What is to be rendered as Markdown: the text after the closing fence, or the whole text.
        QString body;
    };

    /// Finds the block at the top of `text` (after an optional U+FEFF).
    static Split split(const QString &text);
    /// The HTML section of the block; empty for none, or for fields without entries.
    static QString html(const std::optional<FrontMatter> &frontMatter);
    /// `html` with the section title given (the localized "属性"); for callers that look the title up themselves.
    static QString html(const std::optional<FrontMatter> &frontMatter, const QString &title);
};

} // namespace zelvo
