/*
 * Reduces a file's running flag, stored purpose and stored error to one display kind by testing
 * them in a fixed order.
 */
#include "kit/understanding/understanding_display_state.h"

namespace zelvo {

UnderstandingDisplayState UnderstandingDisplayState::derive(bool isActive, const std::optional<QString> &purpose,
                                                            const std::optional<QString> &error)
{
    // Tested first, so a file being analysed again shows as running even though an earlier purpose
    // or error is still stored.
    if (isActive)
        return inProgress();
    if (purpose)
        return understood();
    // QString::trimmed removes every Unicode white space and line break at both ends.
    const QString trimmed = error.value_or(QString()).trimmed();
    // An absent error and one of blanks only both end up empty here, so neither is shown as a
    // failure with no message.
    if (!trimmed.isEmpty())
        return failed(trimmed);
    return notUnderstood();
}

QString UnderstandingDisplayState::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Failed:
        return QStringLiteral("failed");
    case Kind::InProgress:
        return QStringLiteral("inProgress");
    case Kind::Understood:
        return QStringLiteral("understood");
    case Kind::NotUnderstood:
        return QStringLiteral("notUnderstood");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace zelvo
