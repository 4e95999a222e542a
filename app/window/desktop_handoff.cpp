#include "app/window/desktop_handoff.h"

#include "app/window/handoff_notice.h"
#include "kit/base/child_environment.h"
#include "kit/vocabulary/kit_text_table.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <array>

namespace zelvo {

Q_LOGGING_CATEGORY(lcDesktopHandoff, "window.desktopHandoff")

namespace {

using HandoffFailure = DesktopHandoff::Failure;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array handoffTexts{
    KitTextEntry<HandoffFailure>{HandoffFailure::Link,
                                 QT_TRANSLATE_NOOP("Kit", "无法打开这个链接，可以复制地址到浏览器中打开"), false},
    KitTextEntry<HandoffFailure>{HandoffFailure::Mail,
                                 QT_TRANSLATE_NOOP("Kit", "无法打开邮件应用，可以复制地址自己发邮件"), false},
    KitTextEntry<HandoffFailure>{HandoffFailure::Open, QT_TRANSLATE_NOOP("Kit", "无法打开这个位置，可以复制下面的路径"),
                                 false},
    KitTextEntry<HandoffFailure>{HandoffFailure::Reveal,
                                 QT_TRANSLATE_NOOP("Kit", "无法在文件管理器中显示，可以复制下面的路径"), false},
};
static_assert(followsDeclarationOrder(handoffTexts));

const char *handoffFailureName(HandoffFailure failure)
{
    switch (failure) {
    case HandoffFailure::Link:
        return "link";
    case HandoffFailure::Mail:
        return "mail";
    case HandoffFailure::Open:
        return "file";
    case HandoffFailure::Reveal:
        return "reveal";
    }
    Q_UNREACHABLE();
}

/// The window a notice goes to without a widget that asked: the active one, else the visible main window.
QWidget *handoffFallbackWindow()
{
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(top) && top->isVisible())
            return top;
    }
    return nullptr;
}

} // namespace

bool DesktopHandoff::openWithDesktop(const QUrl &url)
{
    // The opener and the application it starts get the desktop session's variables, none of ours (keys, tokens).
    if (const std::optional<bool> started = startDesktopOpener(url))
        return *started;
    return QDesktopServices::openUrl(url);
}

bool DesktopHandoff::open(const QUrl &url, const QWidget *from, const UrlOpener &opener)
{
    const bool taken = opener ? opener(url) : openWithDesktop(url);
    if (!taken)
        showFailure(from, url);
    return taken;
}

void DesktopHandoff::reveal(const QStringList &paths, const QWidget *from, const FileManagerReveal &reveal)
{
    // The file manager answers later; the notice goes to the window only while it is still there.
    const QPointer<const QWidget> asking(from ? from->window() : handoffFallbackWindow());
    reveal.reveal(paths, [asking](const QStringList &unshown) {
        if (asking)
            showFailure(asking, Failure::Reveal, unshown.join(u'\n'));
        else
            qCWarning(lcDesktopHandoff) << "[DesktopHandoff] no file manager showed" << unshown.size()
                                        << "files, and their window is gone";
    });
}

HandoffNotice *DesktopHandoff::showFailure(const QWidget *from, Failure failure, const QString &target)
{
    qCWarning(lcDesktopHandoff) << "[DesktopHandoff] the desktop took no" << handoffFailureName(failure);
    QWidget *window = from ? from->window() : handoffFallbackWindow();
    if (!window)
        return nullptr;
    return HandoffNotice::present(window, message(failure), target);
}

HandoffNotice *DesktopHandoff::showFailure(const QWidget *from, const QUrl &url)
{
    return showFailure(from, failureOf(url), targetOf(url));
}

DesktopHandoff::Failure DesktopHandoff::failureOf(const QUrl &url)
{
    if (url.scheme() == QLatin1String("mailto"))
        return Failure::Mail;
    if (url.isLocalFile())
        return Failure::Open;
    return Failure::Link;
}

QString DesktopHandoff::targetOf(const QUrl &url)
{
    switch (failureOf(url)) {
    case Failure::Mail:
        // The address alone: what a user types into a mail of their own.
        return url.path(QUrl::FullyDecoded);
    case Failure::Open:
    case Failure::Reveal:
        return url.toLocalFile();
    case Failure::Link:
        break;
    }
    return url.toDisplayString();
}

QString DesktopHandoff::message(Failure failure)
{
    return KitTextContext::current().text(kitTextEntry(handoffTexts, failure).source);
}

} // namespace zelvo
