#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace zelvo::test {

/// Takes over the desktop's handler for one URL scheme while it lives and records every URL handed to it, so that
/// nothing is opened for real.
class UrlHandlerRecorder final : public QObject
{
    Q_OBJECT

public:
    explicit UrlHandlerRecorder(QString scheme) : m_scheme(std::move(scheme))
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "openUrl");
    }
    ~UrlHandlerRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> opened;

public Q_SLOTS:
    void openUrl(const QUrl &url) { opened.append(url); }

private:
    QString m_scheme;
};

} // namespace zelvo::test
