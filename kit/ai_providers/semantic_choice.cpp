#include "kit/ai_providers/semantic_choice.h"

#include <cmath>

namespace zelvo {

namespace {

bool semanticChoiceUnitValue(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

} // namespace

bool SemanticChoice::isValid(const QMap<QString, QString> &candidates) const
{
    if (!semanticChoiceUnitValue(confidence) || model.isEmpty())
        return false;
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
    return std::abs(sum - 1.0) <= 0.01 && *chosen >= largest;
}

} // namespace zelvo
