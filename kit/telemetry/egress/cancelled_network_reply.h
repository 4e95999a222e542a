#pragma once

#include <QNetworkReply>

namespace zelvo {

/// A reply that never reached the network: it fails with `OperationCanceledError` as soon as the event loop runs,
/// carries no data, and opens no socket.
class CancelledNetworkReply final : public QNetworkReply
{
    Q_OBJECT
public:
    CancelledNetworkReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                          QObject *parent = nullptr);

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace zelvo
