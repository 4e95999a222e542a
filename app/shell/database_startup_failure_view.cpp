#include "app/shell/database_startup_failure_view.h"

#include "app/shell/app_menu_localization.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

DatabaseStartupFailureView::DatabaseStartupFailureView(const QString &detail, std::function<void()> retry,
                                                       std::function<void()> quit, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("databaseStartupFailure"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->addStretch();

    auto *title = new QLabel(AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "无法安全升级数据库")), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    auto *explanation = new QLabel(AppMenuLocalization::text(QT_TRANSLATE_NOOP(
                                       "AppMenu", "Zelvo Rozidedor 没有进入工作区。请按下方诊断检查磁盘空间与数据目录权限，然后重试。")),
                                   this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    // The diagnostic text comes from the system (paths, reasons): plain, selectable, never interpreted.
    m_detail = new QPlainTextEdit(this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setReadOnly(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_detail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_detail->setMaximumWidth(520);
    m_detail->setMaximumHeight(160);
    column->addWidget(m_detail, 0, Qt::AlignHCenter);
    setDetail(detail);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_quit = new QPushButton(AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "退出 Zelvo Rozidedor")), this);
    m_retry = new QPushButton(AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "重试")), this);
    m_retry->setDefault(true);
    m_retry->setAutoDefault(true);
    buttons->addWidget(m_quit);
    buttons->addWidget(m_retry);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();

    connect(m_quit, &QPushButton::clicked, this, [quit = std::move(quit)] {
        if (quit)
            quit();
    });
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    setFocusProxy(m_retry);
}

DatabaseStartupFailureView::~DatabaseStartupFailureView() = default;

void DatabaseStartupFailureView::setDetail(const QString &detail)
{
    m_detail->setPlainText(detail.isEmpty()
                               ? AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "未知数据库启动错误"))
                               : detail);
}

QString DatabaseStartupFailureView::detail() const
{
    return m_detail->toPlainText();
}

} // namespace zelvo
