#pragma once

#include "kit/canvas_interaction/canvas_transfer_destination.h"
#include "kit/database/session_record.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

class TransferDestinations final
{
public:
    TransferDestinations() = delete;

    using DateFormatter = std::function<QString(const QDateTime &)>;

    /// The active spaces other than `openSessionId`, in the given order (that of `SessionStore::listSessions`).
    /// A space whose name another candidate shares gets its creation date and time as detail; labels ("name" or
    /// "name · detail") that still collide get " (2)", " (3)", … appended to the detail until they are unique.
    static QList<CanvasTransferDestination> from(const QList<SessionRecord> &sessions, const QString &openSessionId);
    /// The same with a chosen formatter of the creation date.
    static QList<CanvasTransferDestination> from(const QList<SessionRecord> &sessions, const QString &openSessionId,
                                                 const DateFormatter &formatDate);

    /// Medium date and short time in `localization` (a BCP 47 tag) and the time zone `timeZoneId` (an IANA name;
    /// empty: the system's).
    static QString formatCreationDate(const QDateTime &date, const QString &localization,
                                      const QString &timeZoneId = {});
};

} // namespace zelvo
