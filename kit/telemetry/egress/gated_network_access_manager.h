#pragma once

#include <QNetworkAccessManager>

#include <optional>

namespace zelvo {

class EgressGate;

/// The header that names the generation a request was made for, in decimal; it never reaches the network.
inline constexpr const char *kTelemetryGateHeader = "X-Zelvo-Telemetry-Gate";

/// The network access of one live analytics client. Every request it is given is stamped with the manager's
/// generation (unless it names one itself), and goes out only when the gate is open at exactly the generation the
/// request names; every other request fails at once with `OperationCanceledError`, without a connection. The gate
/// header is removed before anything is sent, and nothing it admits is cached.
class GatedNetworkAccessManager final : public QNetworkAccessManager
{
    Q_OBJECT
public:
    /// Over the process's gate unless one is given; a manager without a generation stamps nothing.
    explicit GatedNetworkAccessManager(std::optional<qint64> generation, EgressGate *gate = nullptr,
                                       QObject *parent = nullptr);

    std::optional<qint64> generation() const { return m_generation; }

    /// The generation a gate header's value names: an optional "+" or "-" and one or more decimal digits, nothing
    /// else, within a signed 64-bit integer; none for anything else (an empty value included).
    static std::optional<qint64> parseGeneration(const QByteArray &value);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;

private:
    std::optional<qint64> m_generation;
    EgressGate &m_gate;
};

/// The network access of the idle analytics client: every request fails at once with `OperationCanceledError`,
/// before any network activity.
class InertNetworkAccessManager final : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit InertNetworkAccessManager(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;
};

} // namespace zelvo
