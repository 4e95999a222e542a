#include "kit/ai_providers/semantic_choice.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo {
namespace {

QMap<QString, QString> twoCandidates()
{
    return {{QStringLiteral("a"), QStringLiteral("Alpha")}, {QStringLiteral("b"), QStringLiteral("Beta")}};
}

SemanticChoice choiceOf(const QString &choice, QMap<QString, double> probabilities, double confidence = 0.7,
                        const QString &model = QStringLiteral("m"))
{
    return SemanticChoice{choice, confidence, std::move(probabilities), model};
}

struct ValidityCase
{
    const char *name;
    SemanticChoice choice;
    bool valid;
};

TEST(SemanticChoiceTest, ValidityFollowsEveryRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const ValidityCase cases[] = {
        {"plain", choiceOf(a, {{a, 0.7}, {b, 0.3}}), true},
        {"sum 0.991 is within the tolerance", choiceOf(a, {{a, 0.6}, {b, 0.391}}), true},
        {"sum 0.98 is not", choiceOf(a, {{a, 0.6}, {b, 0.38}}), false},
        {"sum 1.009", choiceOf(a, {{a, 0.6}, {b, 0.409}}), true},
        {"sum 1.02", choiceOf(a, {{a, 0.6}, {b, 0.42}}), false},
        {"a tie: the first", choiceOf(a, {{a, 0.5}, {b, 0.5}}), true},
        {"a tie: the second", choiceOf(b, {{a, 0.5}, {b, 0.5}}), true},
        {"the chosen is below another", choiceOf(a, {{a, 0.4}, {b, 0.6}}, 0.99), false},
        {"confidence 0 and 1 are bounds", choiceOf(a, {{a, 1.0}, {b, 0.0}}, 0.0), true},
        {"confidence 1", choiceOf(a, {{a, 1.0}, {b, 0.0}}, 1.0), true},
        {"confidence above 1", choiceOf(a, {{a, 0.7}, {b, 0.3}}, 1.01), false},
        {"confidence negative", choiceOf(a, {{a, 0.7}, {b, 0.3}}, -0.01), false},
        {"confidence NaN", choiceOf(a, {{a, 0.7}, {b, 0.3}}, nan), false},
        {"confidence infinite", choiceOf(a, {{a, 0.7}, {b, 0.3}}, infinity), false},
        {"no model", choiceOf(a, {{a, 0.7}, {b, 0.3}}, 0.7, QString()), false},
        {"a candidate without probability", choiceOf(a, {{a, 1.0}}), false},
        {"a probability for a stranger", choiceOf(a, {{a, 0.7}, {b, 0.2}, {QStringLiteral("c"), 0.1}}), false},
        {"a stranger in place of a candidate", choiceOf(a, {{a, 0.7}, {QStringLiteral("c"), 0.3}}), false},
        {"the choice is no candidate", choiceOf(QStringLiteral("c"), {{a, 0.7}, {b, 0.3}}), false},
        {"a negative probability", choiceOf(a, {{a, 1.1}, {b, -0.1}}), false},
        {"a probability above 1", choiceOf(a, {{a, 1.2}, {b, 0.0}}), false},
        {"a NaN probability", choiceOf(a, {{a, 1.0}, {b, nan}}), false},
    };
    for (const ValidityCase &test : cases)
        EXPECT_EQ(test.choice.isValid(twoCandidates()), test.valid) << test.name;
}

TEST(SemanticChoiceTest, NoCandidatesIsNeverValid)
{
    EXPECT_FALSE(choiceOf(QString(), {}).isValid({}));
}

TEST(SemanticChoiceTest, TwoHundredFiftyFiveEvenCandidatesAreValid)
{
    QMap<QString, QString> candidates;
    QMap<QString, double> probabilities;
    for (int index = 0; index < 255; ++index) {
        const QString id = QStringLiteral("c%1").arg(index);
        candidates.insert(id, QString());
        probabilities.insert(id, 1.0 / 255);
    }
    EXPECT_TRUE(choiceOf(QStringLiteral("c17"), probabilities).isValid(candidates));
    probabilities.remove(QStringLiteral("c200"));
    EXPECT_FALSE(choiceOf(QStringLiteral("c17"), probabilities).isValid(candidates));
}

TEST(SemanticChoiceTest, ReadsFromJsonOnlyWithAllFourMembersTyped)
{
    const SemanticChoice expected = choiceOf(QStringLiteral("a"), {{QStringLiteral("a"), 0.7}, {QStringLiteral("b"), 0.3}},
                                             0.9, QStringLiteral("m"));
    const struct
    {
        const char *text;
        bool read;
    } cases[] = {
        {R"({"choice":"a","confidence":0.9,"probabilities":{"a":0.7,"b":0.3},"model":"m"})", true},
        {R"({"choice":"a","confidence":0.9,"probabilities":{"a":0.7,"b":0.3},"model":"m","extra":[1]})", true},
        {R"({"confidence":0.9,"probabilities":{"a":0.7,"b":0.3},"model":"m"})", false},
        {R"({"choice":"a","probabilities":{"a":0.7,"b":0.3},"model":"m"})", false},
        {R"({"choice":"a","confidence":0.9,"model":"m"})", false},
        {R"({"choice":"a","confidence":0.9,"probabilities":{"a":0.7,"b":0.3}})", false},
        {R"({"choice":"a","confidence":"0.9","probabilities":{"a":0.7,"b":0.3},"model":"m"})", false},
        {R"({"choice":"a","confidence":0.9,"probabilities":{"a":"0.7","b":0.3},"model":"m"})", false},
        {R"({"choice":1,"confidence":0.9,"probabilities":{"a":0.7,"b":0.3},"model":"m"})", false},
        {R"([1,2])", false},
        {"not json", false},
    };
    for (const auto &c : cases) {
        const std::optional<SemanticChoice> read = SemanticChoice::fromJson(QByteArray(c.text));
        EXPECT_EQ(read.has_value(), c.read) << c.text;
        if (read)
            EXPECT_EQ(*read, expected) << c.text;
    }
}

} // namespace
} // namespace zelvo
