/*
 * Reads a decision service's JSON answer and judges it against the candidates that were offered.
 * The two steps are separate: fromJson checks shape and types only, so a confidence of 7 is read
 * without complaint, and isValid then refuses it. A caller needs both, in that order, before
 * acting on the choice.
 */
#include "kit/ai_providers/semantic_choice.h"

#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string_view>

namespace zelvo {

namespace {

bool semanticChoiceUnitValue(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

} // namespace

std::optional<SemanticChoice> SemanticChoice::fromJson(const QByteArray &text)
{
    if (!jsonNestingWithin(std::string_view(text.constData(), std::size_t(text.size()))))
        return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value instead of a
    // throw.
    const nlohmann::json object = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto choice = object.find("choice");
    const auto confidence = object.find("confidence");
    const auto probabilities = object.find("probabilities");
    const auto model = object.find("model");
    // Each comparison with end() must stay ahead of the type test beside it, because an end
    // iterator may not be dereferenced.
    if (choice == object.end() || !choice->is_string() || confidence == object.end() || !confidence->is_number()
        || probabilities == object.end() || !probabilities->is_object() || model == object.end()
        || !model->is_string())
        return std::nullopt;
    SemanticChoice read;
    read.choice = QString::fromStdString(choice->get<std::string>());
    read.confidence = confidence->get<double>();
    read.model = QString::fromStdString(model->get<std::string>());
    for (auto it = probabilities->begin(); it != probabilities->end(); ++it) {
        if (!it->is_number())
            return std::nullopt;
        read.probabilities.insert(QString::fromStdString(it.key()), it->get<double>());
    }
    return read;
}

bool SemanticChoice::isValid(const QMap<QString, QString> &candidates) const
{
    if (!semanticChoiceUnitValue(confidence) || model.isEmpty())
        return false;
    // Equal sizes, together with the lookup of each key below, make the two sets of identifiers
    // identical, so no candidate can be left out.
    if (probabilities.isEmpty() || probabilities.size() != candidates.size())
        return false;
    double sum = 0;
    double largest = 0;
    for (auto it = probabilities.cbegin(); it != probabilities.cend(); ++it) {
        if (!candidates.contains(it.key()) || !semanticChoiceUnitValue(it.value()))
            return false;
        sum += it.value();
        largest = std::max(largest, it.value());
    }
    const auto chosen = probabilities.constFind(choice);
    if (chosen == probabilities.cend())
        return false;
    // Ties pass: with 0.4, 0.4 and 0.2, either of the first two may be the choice. The tolerance
    // allows for rounded values, such as three times 0.333, which sum to 0.999.
    return std::abs(sum - 1.0) <= 0.01 && *chosen >= largest;
}

} // namespace zelvo
