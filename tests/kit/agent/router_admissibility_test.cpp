/*
 * Decodes predicates from JSON text and checks which ones RouterAdmissibility::require lets
 * through and which it refuses with a StrictJsonError. A refusal must carry the names that the
 * caller passed in.
 */
#include "kit/agent/file_predicate.h"
#include "kit/agent/file_predicate_json.h"
#include "kit/agent/router_admissibility.h"
#include "kit/agent/strict_json_error.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

TEST(RouterAdmissibility, RefusesDegeneratePredicatesWithTheCallersName)
{
    struct Row
    {
        const char *predicate;
        bool refused;
    };
    // An empty "and" or "or" is refused at any depth, as is a "contains" with empty text, which
    // every text would match. "equals" with empty text and an empty type list pass. For
    // inLastDays, 106751 is accepted and 106752 is not.
    const Row rows[] = {
        {R"({"and":[]})", true},
        {R"({"or":[]})", true},
        {R"({"or":[{"name":{"contains":"a"}}]})", false},
        {R"({"and":[{"name":{"contains":"a"}},{"name":{"contains":""}}]})", true},
        {R"({"and":[{"name":{"contains":"a"}},{"or":[{"and":[]}]}]})", true},
        {R"({"note":{"equals":""}})", false},
        {R"({"note":{"contains":""}})", true},
        {R"({"mtime":{"inLastDays":106751}})", false},
        {R"({"mtime":{"inLastDays":106752}})", true},
        {R"({"mtime":{"inLastDays":-1}})", true},
        {R"({"tags":{"containsAny":[""]}})", true},
        {R"({"entities":{"containsAny":[]}})", true},
        {R"({"type":{"in":[]}})", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.predicate);
        // Decoding stays outside the try block, so an error from the decoder fails the test and
        // cannot pass for a refusal.
        const FilePredicate predicate = FilePredicateJson::decodeText(row.predicate);
        try {
            // The first name goes into the message, the second becomes the error's path.
            RouterAdmissibility::require(predicate, QStringLiteral("query_cards.scope.predicate"),
                                         QStringLiteral("scope.predicate"));
            EXPECT_FALSE(row.refused) << "passed";
        } catch (const StrictJsonError &error) {
            EXPECT_TRUE(row.refused) << "refused";
            EXPECT_EQ(error.kind(), StrictJsonError::Kind::DataCorrupted);
            EXPECT_EQ(error.path(), QStringLiteral("scope.predicate"));
            EXPECT_EQ(error.description(),
                      QStringLiteral("query_cards.scope.predicate 退化（空 and/or 或恒真叶）——拒收，不静默放大"));
        }
    }
}

} // namespace
} // namespace zelvo::test
