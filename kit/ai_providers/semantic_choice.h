#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace zelvo {

/// One question with a closed set of answers: which of the candidates fits the state best.
struct SemanticChoiceRequest
{
    /// What the question is about (a file, a stage of a flow), in the asking feature's words.
    QString state;
    QString instructions;
    /// Candidate identifier → its description.
    QMap<QString, QString> candidates;

    friend bool operator==(const SemanticChoiceRequest &, const SemanticChoiceRequest &) = default;
};

/// The answer to a `SemanticChoiceRequest`, as a decision service gives it.
struct SemanticChoice
{
    QString choice;
    double confidence = 0;
    /// Candidate identifier → its probability.
    QMap<QString, double> probabilities;
    QString model;

    /// Accepts only a coherent answer for these candidates: confidence finite in [0, 1]; a model named; probabilities
    /// for exactly the candidate identifiers (at least one), each finite in [0, 1], summing to 1 within 0.01; and the
    /// chosen identifier among them with a probability not below any other.
    bool isValid(const QMap<QString, QString> &candidates) const;

    /// Reads a JSON object with "choice", "confidence", "probabilities" and "model", all four required and typed
    /// (other keys ignored); none for anything else. Whether the answer is valid is not checked here.
    static std::optional<SemanticChoice> fromJson(const QByteArray &text);

    friend bool operator==(const SemanticChoice &, const SemanticChoice &) = default;
};

} // namespace zelvo
