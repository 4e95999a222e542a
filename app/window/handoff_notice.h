#pragma once

#include <QString>
#include <QWidget>

namespace zelvo {

class CanvasNotice;

/// The notice a window shows when the desktop took none of what it was handed (a link, a mail, a file to open or
/// to show in the file manager): the notice card with what failed, the address or path selectable in full, a button
/// that copies it and a close button. At the top centre of its window, below the canvas's notices while they show;
/// one per window, a newer one in place of the older. It stays until it is closed.
class HandoffNotice final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "window.handoffNotice";
    static constexpr const char *copyIdentifier = "window.handoffNotice.copy";

    /// Shows the notice over `window` (a top-level widget), replacing the one shown there before.
    static HandoffNotice *present(QWidget *window, const QString &message, const QString &target);
    /// The notice `window` shows now; null while none.
    static HandoffNotice *of(const QWidget *window);

    ~HandoffNotice() override;

    const QString &message() const { return m_message; }
    /// The address or path, as the copy button copies it.
    const QString &target() const { return m_target; }
    CanvasNotice *card() const { return m_card; }

    /// Places the notice again in its window.
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HandoffNotice(QWidget *window, QString message, QString target);
    void refreshShadow();

    QString m_message;
    QString m_target;
    CanvasNotice *m_card = nullptr;
    int m_naturalWidth = 0;
};

} // namespace zelvo
