/*
 * Turns whatever the application hands to the desktop into text: open() and reveal() requests, and
 * addresses that arrive through QDesktopServices, are appended to two lists. take() converts those
 * lists to JSON and empties them, so each report covers only what came since the one before.
 */
#include "tools/kitctl/app_player_desktop.h"

#include <QDesktopServices>

namespace zelvo::kitctl {

namespace {

const char *const recordedSchemes[] = {"file", "http", "https", "mailto"};

nlohmann::json recordedList(const QStringList &items)
{
    nlohmann::json list = nlohmann::json::array();
    for (const QString &item : items)
        list.push_back(item.toStdString());
    return list;
}

} // namespace

RecordedDesktop::RecordedDesktop()
{
    for (const char *scheme : recordedSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

RecordedDesktop::~RecordedDesktop()
{
    for (const char *scheme : recordedSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void RecordedDesktop::open(const QList<QUrl> &files)
{
    for (const QUrl &file : files)
        m_opened.append(file.toLocalFile());
}

void RecordedDesktop::reveal(const QList<QUrl> &files)
{
    for (const QUrl &file : files)
        m_revealed.append(file.toLocalFile());
}

void RecordedDesktop::openUrl(const QUrl &url)
{
    m_opened.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
}

nlohmann::json RecordedDesktop::take()
{
    nlohmann::json handed = nlohmann::json::object();
    // An empty list adds no key, so a quiet stretch gives {}.
    if (!m_opened.isEmpty())
        handed["opened"] = recordedList(std::exchange(m_opened, {}));
    if (!m_revealed.isEmpty())
        handed["revealed"] = recordedList(std::exchange(m_revealed, {}));
    return handed;
}

} // namespace zelvo::kitctl
