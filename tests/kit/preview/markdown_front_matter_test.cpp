// The front-matter block of a Markdown text: which texts have one, how its lines parse, when it is kept raw, and the
// HTML section it becomes.

#include "tests/support/qstring_printer.h"

#include "kit/preview/markdown_front_matter.h"
#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using FM = MarkdownFrontMatter;

// This helper and the next two build the expected value kinds. The kinds stay distinct when
// compared: text with an empty string differs from empty(), which the rows use for null, '' and
// absent values.
FM::Field text(const QString &key, const QString &value)
{
    return {key, FM::Text{value}};
}
FM::Field list(const QString &key, const QStringList &items)
{
    return {key, FM::List{items}};
}
FM::Field empty(const QString &key)
{
    return {key, FM::Empty{}};
}

// Flattens a result into one string, so a mismatch prints readably and the variant needs no
// comparison of its own here. Text a with value 1, list b of x and y, and empty c become
// fields{a='1';b=[x|y];c=-;}.
std::string describe(const std::optional<FM::FrontMatter> &frontMatter)
{
    // No block gives none, whereas a block without entries gives fields{}; the fences_only and
    // comments_only_stay_markdown rows depend on that difference.
    if (!frontMatter)
        return "none";
    if (const auto *raw = std::get_if<FM::Raw>(&*frontMatter))
        return "raw[" + raw->text.toStdString() + "]";
    std::string out = "fields{";
    // Fields are written in stored order with duplicates kept, so order and repetition are part of
    // the comparison.
    for (const FM::Field &field : std::get<FM::Fields>(*frontMatter).fields) {
        out += field.key.toStdString() + "=";
        if (const auto *t = std::get_if<FM::Text>(&field.value))
            out += "'" + t->text.toStdString() + "'";
        else if (const auto *l = std::get_if<FM::List>(&field.value))
            out += "[" + l->items.join(u'|').toStdString() + "]";
        else
            out += "-";
        out += ";";
    }
    return out + "}";
}

struct SplitCase
{
    // Becomes the end of the test's name, where GoogleTest accepts letters, digits and underscores
    // and wants no repeats within the suite.
    const char *name;
    QString text;
    // Nullopt leaves the text as Markdown, Fields holds parsed entries, and Raw holds the lines
    // between the fences verbatim, without the line break before the closing fence. Raw still cuts
    // the block off the body.
    std::optional<FM::FrontMatter> frontMatter;
    /// The body; a null text means "the whole input".
    QString body;
};

class FrontMatterSplit : public ::testing::TestWithParam<SplitCase>
{
};

// The rows fix when a block exists: the first line, after an optional byte order mark, is --- with
// at most trailing blanks, a closing --- or ... follows, and the first line that is neither blank
// nor a comment is a key whose colon is followed by a space or the line's end. Two fences with
// nothing between them also count. Otherwise the body is the whole input, byte order mark
// included.
TEST_P(FrontMatterSplit, FindsParsesAndCutsTheBlock)
{
    const SplitCase &c = GetParam();
    const FM::Split split = FM::split(c.text);
    EXPECT_EQ(describe(split.frontMatter), describe(c.frontMatter));
    // QString tells null from empty: a row with "" is not null, so it demands an empty body, as
    // when the closing fence is the last line.
    EXPECT_EQ(split.body, c.body.isNull() ? c.text : c.body);
}

const QString kNoBody; // null: the body is the whole text

INSTANTIATE_TEST_SUITE_P(
    Blocks, FrontMatterSplit,
    ::testing::Values(
        SplitCase{"one_key", "---\ntitle: Notes\n---\n# Hi\n", FM::Fields{{text("title", "Notes")}}, "# Hi\n"},
        SplitCase{"dots_close", "---\ntitle: Notes\n...\nbody", FM::Fields{{text("title", "Notes")}}, "body"},
        SplitCase{"trailing_spaces_on_fences", "--- \t\ntitle: a\n---  \nbody", FM::Fields{{text("title", "a")}},
                  "body"},
        SplitCase{"crlf_lines", "---\r\ntitle: a\r\n---\r\nbody\r\n", FM::Fields{{text("title", "a")}}, "body\r\n"},
        SplitCase{"closing_fence_is_last_line", "---\ntitle: a\n---", FM::Fields{{text("title", "a")}}, ""},
        SplitCase{"indented_opening_fence", " ---\ntitle: a\n---\n", std::nullopt, kNoBody},
        SplitCase{"single_line", "---", std::nullopt, kNoBody},
        SplitCase{"no_closing_fence", "---\ntitle: a\nbody\n", std::nullopt, kNoBody},
        SplitCase{"bom_then_block", QString(QChar(0xFEFF)) + "---\ntitle: a\n---\nbody",
                  FM::Fields{{text("title", "a")}}, "body"},
        SplitCase{"bom_without_block_keeps_bom", QString(QChar(0xFEFF)) + "# Title\n", std::nullopt, kNoBody},
        SplitCase{"fences_only", "---\n---\nbody", FM::Fields{}, "body"},
        SplitCase{"comments_only_stay_markdown", "---\n# just a comment\n\n---\nbody", std::nullopt, kNoBody},
        SplitCase{"first_content_line_not_a_key", "---\nhello world\n---\nbody", std::nullopt, kNoBody},
        SplitCase{"key_without_space_after_colon_first", "---\nkey:value\n---\n", std::nullopt, kNoBody},
        SplitCase{"comments_and_blanks_skipped", "---\n# c\n\na: 1\n  # indented comment\n\nb: 2\n---\n",
                  FM::Fields{{text("a", "1"), text("b", "2")}}, ""},
        SplitCase{"values_stay_text", "---\ndone: true\nn: 3\nwhen: 2024-01-01\nhash: a # b\n---\n",
                  FM::Fields{{text("done", "true"), text("n", "3"), text("when", "2024-01-01"), text("hash", "a # b")}},
                  ""},
        SplitCase{"key_keeps_quotes_and_trims_spaces", "---\n\"quoted key\" \t: v\n---\n",
                  FM::Fields{{text("\"quoted key\"", "v")}}, ""},
        SplitCase{"duplicate_keys_stay", "---\ntag: a\ntag: b\n---\n", FM::Fields{{text("tag", "a"), text("tag", "b")}},
                  ""},
        SplitCase{"flow_list_skips_empty_pieces", "---\ntags: [a, , b,]\n---\n", FM::Fields{{list("tags", {"a", "b"})}},
                  ""},
        SplitCase{"empty_flow_list", "---\ntags: []\n---\n", FM::Fields{{empty("tags")}}, ""},
        SplitCase{"flow_list_of_nulls", "---\ntags: [~, null, '']\n---\n", FM::Fields{{empty("tags")}}, ""},
        SplitCase{"block_list", "---\ntags:\n  - one\n  - \"two\"\n  -\n  - ~\n  - null\n  - 'three'\nnext: x\n---\n",
                  FM::Fields{{list("tags", {"one", "two", "three"}), text("next", "x")}}, ""},
        SplitCase{"block_list_all_left_out", "---\ntags:\n- ~\n- null\n---\n", FM::Fields{{empty("tags")}}, ""},
        SplitCase{"empty_value_without_items", "---\na:\nb: 1\n---\n", FM::Fields{{empty("a"), text("b", "1")}}, ""},
        SplitCase{"null_forms", "---\na: ~\nb: Null\nc: NULL\nd: nil\n---\n",
                  FM::Fields{{empty("a"), empty("b"), empty("c"), text("d", "nil")}}, ""},
        SplitCase{"quoted_values", "---\na: 'it''s'\nb: ''\nc: \"\"\nd: \"x\\\\y\\\"z\\/\\n\"\n---\n",
                  FM::Fields{{text("a", "it's"), empty("b"), empty("c"), text("d", "x\\y\"z/\n")}}, ""},
        SplitCase{"double_quoted_unicode", "---\na: \"\\ud83d\\ude00\"\nb: \"\\ud83d!\"\nc: \"\\x41\\r\"\nd: \"\\u00e9\\uZZ\"\n---\n",
                  FM::Fields{{text("a", QString::fromUtf8("\xF0\x9F\x98\x80")), text("b", QString(QChar(0xFFFD)) + "!"),
                              text("c", "\\x41\\r"), text("d", QString::fromUtf8("\xC3\xA9") + "\\uZZ")}},
                  ""},
        SplitCase{"lone_low_surrogate", "---\na: \"\\udc00\"\n---\n", FM::Fields{{text("a", QString(QChar(0xFFFD)))}},
                  ""},
        SplitCase{"high_then_non_low", "---\na: \"\\ud800\\u0041\"\n---\n",
                  FM::Fields{{text("a", QString(QChar(0xFFFD)) + "A")}}, ""},
        // Blocks that leave the grammar are kept raw, verbatim, and still leave the body.
        SplitCase{"two_indentations", "---\ntags:\n  - a\n    - b\n---\nbody", FM::Raw{"tags:\n  - a\n    - b"}, "body"},
        SplitCase{"item_after_blank", "---\ntags:\n  - a\n\n  - b\n---\n", FM::Raw{"tags:\n  - a\n\n  - b"}, ""},
        SplitCase{"nested_mapping", "---\nauthor:\n  name: x\n---\n", FM::Raw{"author:\n  name: x"}, ""},
        SplitCase{"block_scalar", "---\ntext: |\n  hi\n---\n", FM::Raw{"text: |\n  hi"}, ""},
        SplitCase{"flow_mapping", "---\na: {b: c}\n---\n", FM::Raw{"a: {b: c}"}, ""},
        SplitCase{"unclosed_flow_list", "---\na: [x, y\n---\n", FM::Raw{"a: [x, y"}, ""},
        SplitCase{"bracket_inside_flow_list", "---\na: [x, [y]]\n---\n", FM::Raw{"a: [x, [y]]"}, ""},
        SplitCase{"quoted_flow_element_with_comma", "---\na: [\"x, y\"]\n---\n", FM::Raw{"a: [\"x, y\"]"}, ""},
        SplitCase{"text_after_closing_quote", "---\na: \"x\" y\n---\n", FM::Raw{"a: \"x\" y"}, ""},
        SplitCase{"unclosed_quote", "---\na: 'x\n---\n", FM::Raw{"a: 'x"}, ""},
        SplitCase{"trailing_backslash", "---\na: \"x\\\n---\n", FM::Raw{"a: \"x\\"}, ""},
        SplitCase{"item_is_mapping", "---\na:\n  - k: v\n---\n", FM::Raw{"a:\n  - k: v"}, ""},
        SplitCase{"item_is_nested_list", "---\na:\n  - - v\n---\n", FM::Raw{"a:\n  - - v"}, ""},
        SplitCase{"item_starts_with_bracket", "---\na:\n  - [v]\n---\n", FM::Raw{"a:\n  - [v]"}, ""},
        SplitCase{"item_under_valued_key", "---\na: 1\n- b\n---\n", FM::Raw{"a: 1\n- b"}, ""},
        SplitCase{"raw_keeps_crlf_between_lines", "---\r\na:\r\n  x: 1\r\n---\r\nbody",
                  FM::Raw{"a:\r\n  x: 1"}, "body"}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

// The HTML is compared as a whole string, so attribute order, class names and entity forms are all
// fixed by these rows.
struct HtmlCase
{
    const char *name;
    std::optional<FM::FrontMatter> frontMatter;
    QString html;
};

class FrontMatterHtml : public ::testing::TestWithParam<HtmlCase>
{
};

TEST_P(FrontMatterHtml, RendersTheSection)
{
    // The title contains markup characters, so every rendered section also proves that it is
    // escaped. An absent block and one without entries give an empty string, with no title either.
    EXPECT_EQ(FM::html(GetParam().frontMatter, QStringLiteral("T<>")), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, FrontMatterHtml,
    ::testing::Values(
        HtmlCase{"none", std::nullopt, ""},
        HtmlCase{"no_entries", FM::Fields{}, ""},
        HtmlCase{"entries",
                 FM::Fields{{text("title", "a<b>&\"c'"), list("tags", {"x", "<y>"}), empty("due")}},
                 "<section class=\"fm\"><div class=\"fm-hd\">T&lt;&gt;</div><dl><dt>title</dt>"
                 "<dd>a&lt;b&gt;&amp;&quot;c&#39;</dd><dt>tags</dt><dd><span class=\"fm-chip\">x</span>"
                 "<span class=\"fm-chip\">&lt;y&gt;</span></dd><dt>due</dt><dd class=\"fm-empty\">\u2014</dd>"
                 "</dl></section>"},
        HtmlCase{"web_addresses",
                 FM::Fields{{text("a", "https://x.test/?q=1&r=2"), text("b", "http://x.test"), text("c", "https://"),
                             text("d", "http://"), text("e", "https://x y"), text("f", "HTTPS://x.test"),
                             text("g", "javascript:alert(1)")}},
                 "<section class=\"fm\"><div class=\"fm-hd\">T&lt;&gt;</div><dl>"
                 "<dt>a</dt><dd><a href=\"https://x.test/?q=1&amp;r=2\">https://x.test/?q=1&amp;r=2</a></dd>"
                 "<dt>b</dt><dd><a href=\"http://x.test\">http://x.test</a></dd>"
                 "<dt>c</dt><dd>https://</dd><dt>d</dt><dd>http://</dd><dt>e</dt><dd>https://x y</dd>"
                 "<dt>f</dt><dd>HTTPS://x.test</dd><dt>g</dt><dd>javascript:alert(1)</dd></dl></section>"},
        HtmlCase{"raw_block", FM::Raw{"a:\n  <b>: 'c'"},
                 "<section class=\"fm fm-raw\"><div class=\"fm-hd\">T&lt;&gt;</div><pre>\na:\n  &lt;b&gt;: &#39;c&#39;"
                 "</pre></section>"}),
    [](const ::testing::TestParamInfo<HtmlCase> &info) { return std::string(info.param.name); });

// Called without a title, html() uses the interface language current at the call: the same block
// is titled in Chinese, then in English after the switch.
TEST(FrontMatterTitle, FollowsTheInterfaceLanguage)
{
    // The language list outlives this test, so the replaced one is kept and put back at the end.
    // The checks in between are EXPECT rather than ASSERT, so a mismatch does not skip the
    // restoration.
    const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
    // At least one entry is needed, since a block without entries renders as an empty string and
    // would show no title.
    const std::optional<FM::FrontMatter> block = FM::Fields{{text("a", "b")}};
    EXPECT_TRUE(FM::html(block).startsWith(u"<section class=\"fm\"><div class=\"fm-hd\">属性</div>"));
    KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en-US")});
    EXPECT_TRUE(FM::html(block).startsWith(u"<section class=\"fm\"><div class=\"fm-hd\">Properties</div>"));
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

} // namespace
} // namespace zelvo
