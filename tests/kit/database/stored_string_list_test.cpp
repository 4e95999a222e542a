/*
 * Holds parseStoredStringList to the result of a general JSON parser. Each text in the table is
 * checked against a written list and against parsedByJson, so neither a wrong expectation nor a
 * drift between the two readers can go unnoticed.
 */
#include "kit/database/stored_json.h"

#include "tests/support/qstring_printer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// The lists as the JSON parser alone reads them: an array of strings, anything else empty.
QStringList parsedByJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The last argument turns exceptions off: malformed text gives a discarded value, which is not
    // an array and so ends in the empty list below.
    const nlohmann::json json = nlohmann::json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (!json.is_array())
        return {};
    QStringList list;
    for (const nlohmann::json &element : json) {
        // One element of another type empties the whole list: ["a", 1] gives nothing, not "a".
        if (!element.is_string())
            return {};
        list.append(QString::fromStdString(element.get<std::string>()));
    }
    return list;
}

TEST(StoredStringListTest, ReadsEveryTextAsTheJsonParserDoes)
{
    struct Case
    {
        QString text;
        QStringList expected;
    };
    // A lone surrogate has no UTF-8 form of its own, so the expected list for it comes from
    // parsedByJson instead of being written out.
    const QString lone = QString(QChar(0xD800));
    const Case cases[] = {
        {"[]", {}},
        {" \t\r\n[ \n ] \n", {}},
        {R"(["a"])", {"a"}},
        {R"(["Acme Ltd", "合同", "résumé", ""])", {"Acme Ltd", "合同", "résumé", ""}},
        {R"([ "x" ,"y",  "z" ])", {"x", "y", "z"}},
        {R"(["a\/b", "q\"uote", "tab\there", "\u00e9"])", {"a/b", "q\"uote", "tab\there", "é"}},
        {QStringLiteral("[\"😀 smile\"]"), {QStringLiteral("😀 smile")}},
        {"[\"\x7f\"]", {"\x7f"}},
        // Not a list of strings, or not JSON at all: empty.
        {"", {}},
        {"   ", {}},
        {"{}", {}},
        {"\"a\"", {}},
        {R"(["a", 1])", {}},
        {R"(["a", ["b"]])", {}},
        {R"(["a",])", {}},
        {R"([,"a"])", {}},
        {R"(["a" "b"])", {}},
        {R"(["a"] x)", {}},
        {R"(["a"][])", {}},
        {R"(["unterminated)", {}},
        {R"(["a")", {}},
        {"[\"line\nbreak\"]", {}},
        {R"(['single'])", {}},
        {R"(["bad \x escape"])", {}},
        {QStringLiteral("[\"") + lone + QStringLiteral("\"]"), parsedByJson(QStringLiteral("[\"") + lone + "\"]")},
        {"\xef\xbb\xbf[\"bom\"]", parsedByJson("\xef\xbb\xbf[\"bom\"]")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parseStoredStringList(c.text), c.expected) << c.text.toStdString();
        EXPECT_EQ(parseStoredStringList(c.text), parsedByJson(c.text)) << c.text.toStdString();
    }
    // No text at all reads as an empty list too, just like malformed text.
    EXPECT_EQ(parseStoredStringList(std::nullopt), QStringList());
}

} // namespace
} // namespace zelvo::test
