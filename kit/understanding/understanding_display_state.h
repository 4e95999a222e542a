#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// What a file's understanding is shown as: running, done, failed with a message, or missing.
class UnderstandingDisplayState final
{
public:
    enum class Kind { Failed, InProgress, Understood, NotUnderstood };

    static UnderstandingDisplayState failed(QString message) { return {Kind::Failed, std::move(message)}; }
    static UnderstandingDisplayState inProgress() { return {Kind::InProgress, {}}; }
    static UnderstandingDisplayState understood() { return {Kind::Understood, {}}; }
    static UnderstandingDisplayState notUnderstood() { return {Kind::NotUnderstood, {}}; }

    /// The first rule that applies: a running batch holds the file (`InProgress`); a purpose is stored, even an
    /// empty one (`Understood`); the stored error, trimmed of white space and line breaks at both ends, is not empty
    /// (`Failed` with that trimmed text); otherwise `NotUnderstood`.
    static UnderstandingDisplayState derive(bool isActive, const std::optional<QString> &purpose,
                                            const std::optional<QString> &error);

    Kind kind() const { return m_kind; }
    /// The stored error text, trimmed; empty for every kind but `Failed`.
    const QString &message() const { return m_message; }

    /// "failed", "inProgress", "understood" or "notUnderstood".
    static QString kindName(Kind kind);

    bool operator==(const UnderstandingDisplayState &other) const = default;

private:
    UnderstandingDisplayState(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

} // namespace zelvo
