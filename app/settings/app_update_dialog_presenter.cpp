/*
 * Turns the outcome of an update check into a message box that does not block, and offers the
 * release page only when a release is available at a valid https address. The box is tracked
 * through a weak pointer: once it deletes itself on closing, the pointer is null, so a new result
 * and the destructor close just a box that still exists.
 */
#include "app/settings/app_update_dialog_presenter.h"

#include "app/window/desktop_handoff.h"
#include "kit/base/version.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace zelvo {

AppUpdateDialogPresenter::AppUpdateDialogPresenter(UrlOpener openUrl) : m_openUrl(std::move(openUrl))
{
    // Calling an empty std::function throws, so the fallback set here lets the button's handler
    // call the opener unchecked.
    if (!m_openUrl)
        m_openUrl = &DesktopHandoff::openWithDesktop;
}

AppUpdateDialogPresenter::~AppUpdateDialogPresenter()
{
    if (m_dialog)
        m_dialog->close();
}

void AppUpdateDialogPresenter::present(const AppUpdateResult &result)
{
    if (m_dialog)
        m_dialog->close();
    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("updates.result"));
    box->setWindowTitle(QString::fromUtf8(kApplicationDisplayName));
    box->setTextFormat(Qt::PlainText);
    box->setText(AppUpdateCopy::message(result));
    box->setIcon(result.kind == AppUpdateResult::Kind::Failed || result.kind == AppUpdateResult::Kind::NotConfigured
                     ? QMessageBox::Warning
                     : QMessageBox::Information);

    // The page comes from the feed: only an https address is offered.
    const QUrl page(result.url, QUrl::StrictMode);
    // An available release at an http address, or one that strict parsing rejects, falls to the
    // other branch: its message still shows, but with a plain OK button.
    if (result.kind == AppUpdateResult::Kind::Available && page.isValid() && page.scheme() == QLatin1String("https")) {
        if (!result.notes.isEmpty())
            box->setInformativeText(result.notes);
        QAbstractButton *open = box->addButton(QMessageBox::Open);
        open->setObjectName(QStringLiteral("updates.openReleasePage"));
        box->addButton(QMessageBox::Close);
        box->setDefaultButton(QMessageBox::Open);
        // The box closes on any of its buttons: a page that nothing opened is said over the window left in front.
        QObject::connect(open, &QAbstractButton::clicked, box, [box, openUrl = m_openUrl, page] {
            if (!openUrl(page))
                QObject::connect(box, &QDialog::finished, box, [page] { DesktopHandoff::showFailure(nullptr, page); });
        });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    m_dialog = box;
    box->setModal(false);
    box->show();
}

QMessageBox *AppUpdateDialogPresenter::dialog() const
{
    return m_dialog.data();
}

} // namespace zelvo
