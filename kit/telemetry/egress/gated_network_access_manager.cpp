/*
 * Turns each request into either a real network request or an already cancelled reply. The gated
 * manager works out which generation the request names, strips the header that carried it, and
 * asks the gate to start the request. When the gate refuses, the caller still gets a reply object
 * rather than null. The inert manager takes the same refusal path without consulting a gate.
 */
#include "kit/telemetry/egress/gated_network_access_manager.h"

#include "kit/telemetry/egress/cancelled_network_reply.h"
#include "kit/telemetry/egress/egress_gate.h"

#include <limits>

namespace zelvo {

namespace {

QNetworkReply *gatedManagerRefuse(QNetworkAccessManager *manager, QNetworkAccessManager::Operation operation,
                                  const QNetworkRequest &request)
{
    // The manager forwards the reply's `finished` to its own, as for every reply it hands out.
    return new CancelledNetworkReply(operation, request, manager);
}

} // namespace

GatedNetworkAccessManager::GatedNetworkAccessManager(std::optional<qint64> generation, EgressGate *gate,
                                                     QObject *parent)
    : QNetworkAccessManager(parent), m_generation(generation), m_gate(gate ? *gate : EgressGate::shared())
{
}

std::optional<qint64> GatedNetworkAccessManager::parseGeneration(const QByteArray &value)
{
    // By hand: the library's integer readers forgive blanks around the digits, and the header's form is strict.
    qsizetype index = 0;
    bool negative = false;
    if (index < value.size() && (value[index] == '+' || value[index] == '-')) {
        negative = value[index] == '-';
        ++index;
    }
    // Reached with an empty value or a lone sign; without this check both would read as generation
    // 0.
    if (index == value.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range holds the smallest value too.
    qint64 magnitude = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; index < value.size(); ++index) {
        const char c = value[index];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, so the step below cannot overflow. At -922337203685477580 a
        // further digit 8 has that same number as its bound and passes, giving the minimum
        // exactly; digit 9 has the bound -922337203685477579 and is refused.
        if (magnitude < (lowest + digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 - digit;
    }
    if (negative)
        return magnitude;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign ends
    // here.
    if (magnitude == lowest)
        return std::nullopt;
    return -magnitude;
}

QNetworkReply *GatedNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                        QIODevice *outgoingData)
{
    const QByteArray header(kTelemetryGateHeader);
    QNetworkRequest copy = request;
    if (!copy.hasRawHeader(header) && m_generation)
        copy.setRawHeader(header, QByteArray::number(*m_generation));
    // A header that is present but malformed names no generation, which the gate refuses; the
    // manager's own generation does not replace it.
    const std::optional<qint64> named =
        copy.hasRawHeader(header) ? parseGeneration(copy.rawHeader(header)) : std::nullopt;
    // A null value removes the header.
    copy.setRawHeader(header, QByteArray());
    copy.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    copy.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkReply *reply = nullptr;
    m_gate.admit(named, [&] { reply = QNetworkAccessManager::createRequest(operation, copy, outgoingData); });
    return reply ? reply : gatedManagerRefuse(this, operation, copy);
}

InertNetworkAccessManager::InertNetworkAccessManager(QObject *parent) : QNetworkAccessManager(parent) {}

QNetworkReply *InertNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                        QIODevice *)
{
    return gatedManagerRefuse(this, operation, request);
}

} // namespace zelvo
