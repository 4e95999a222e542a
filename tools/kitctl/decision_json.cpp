/*
 * Converts between JSON text and the types of a semantic decision. Standard input becomes a JSON
 * value and that value a SemanticChoiceRequest, while a SemanticChoice or a ModelProviderError
 * goes the other way into JSON. The functions share no state, and input of the wrong shape leaves
 * them as a UsageError.
 */
#include "tools/kitctl/decision_json.h"

#include "kit/base/json_nesting.h"
#include "tools/kitctl/command_line.h"

#include <iostream>
#include <iterator>
#include <string>

namespace zelvo::kitctl {

using nlohmann::json;

std::string decisionJsonText(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return {};
    // Only an absent key gives empty text; a null value is refused here just as a number is.
    if (!found->is_string())
        throw UsageError(QStringLiteral("\"%1\" is a text").arg(QLatin1String(key)));
    return found->get<std::string>();
}

json decisionStandardInput()
{
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // The raw text is checked before it is parsed, so input nested too deep never becomes a JSON
    // value.
    if (!jsonNestingWithin(text))
        throw UsageError(QStringLiteral("standard input: ") + jsonNestingRefusal());
    // With exceptions turned off, a failed parse returns a discarded value; empty input ends up
    // there too.
    json input = json::parse(text, nullptr, false);
    if (input.is_discarded())
        throw UsageError(QStringLiteral("standard input is not JSON"));
    return input;
}

SemanticChoiceRequest decisionRequestFromJson(const json &input)
{
    if (!input.is_object())
        throw UsageError(QStringLiteral("a request is {\"state\",\"instructions\",\"candidates\":{id: text}}"));
    SemanticChoiceRequest request{QString::fromStdString(decisionJsonText(input, "state")),
                                  QString::fromStdString(decisionJsonText(input, "instructions")),
                                  {}};
    const auto candidates = input.find("candidates");
    if (candidates == input.end() || !candidates->is_object())
        throw UsageError(QStringLiteral("\"candidates\" is an object from identifier to description"));
    // An empty object passes and leaves the request without candidates.
    for (auto it = candidates->begin(); it != candidates->end(); ++it) {
        if (!it->is_string())
            throw UsageError(QStringLiteral("each candidate's description is a text"));
        request.candidates.insert(QString::fromStdString(it.key()), QString::fromStdString(it->get<std::string>()));
    }
    return request;
}

json decisionChoiceJson(const SemanticChoice &choice)
{
    // Starts as an object so that a choice without probabilities prints {} and not null.
    json probabilities = json::object();
    for (auto it = choice.probabilities.cbegin(); it != choice.probabilities.cend(); ++it)
        probabilities[it.key().toStdString()] = it.value();
    return json{{"choice", choice.choice.toStdString()},
                {"confidence", choice.confidence},
                {"probabilities", probabilities},
                {"model", choice.model.toStdString()}};
}

json decisionErrorJson(const ModelProviderError &error)
{
    // When the error has a defect, its token takes the place of the error's own detail text.
    return {{"case", ModelProviderError::caseName(error.errorCase()).toStdString()},
            {"detail", error.defect() ? responseDefectToken(*error.defect()).toStdString() : error.detail().toStdString()},
            {"description", std::string(error.what())}};
}

} // namespace zelvo::kitctl
