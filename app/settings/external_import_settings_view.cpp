#include "app/settings/external_import_settings_view.h"

#include "app/settings/file_preservation_view.h"
#include "app/settings/settings_section.h"
#include "app/settings/settings_style.h"
#include "app/shell/app_model.h"
#include "app/window/design_button.h"
#include "kit/apply/external_import_failure.h"
#include "kit/base/preferences.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/import/external_import_localization.h"
#include "kit/import/external_import_location.h"
#include "kit/vocabulary/design_tokens.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cerrno>

namespace zelvo {
namespace {

using ImportSettingsText = ExternalImportLocalization::Key;

QString importSettingsText(ImportSettingsText key)
{
    return ExternalImportLocalization::text(key);
}

QLabel *makeImportSettingsLabel(const QString &text, const QFont &font, QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

/// What the user is told when the folder cannot be resolved or chosen: the import feature's own texts for its
/// failures, the system's description of the error with the folder for a bookmark, else what the error says.
QString describeImportLocationFailure(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const ExternalImportFailure *>(&error))
        return ExternalImportLocalization::description(failure->failureCase());
    if (const auto *bookmark = dynamic_cast<const BookmarkError *>(&error)) {
        const int code = bookmark->code() ? bookmark->code()
                                          : (bookmark->errorCase() == BookmarkError::Case::MalformedData ? EINVAL
                                                                                                          : ENOENT);
        return bookmark->path().isEmpty() ? qt_error_string(code)
                                          : QStringLiteral("%1: %2").arg(bookmark->path(), qt_error_string(code));
    }
    return QString::fromUtf8(error.what());
}

/// A secondary button 30 high. Wide enough for its text as drawn: the plain advance of CJK text in the bold font
/// can fall short of the laid-out width, which would elide the text.
DesignButton *makeImportSettingsButton(const QString &text, QWidget *parent, const QString &objectName)
{
    auto *button = new DesignButton(DesignButton::Kind::Secondary, text, 30, parent);
    button->setObjectName(objectName);
    button->setMinimumWidth(QFontMetrics(button->font()).size(Qt::TextSingleLine, text).width() + 2 * 12 + 2);
    return button;
}

} // namespace

struct ExternalImportSettingsView::Parts
{
    SettingsContext context;
    ExternalFileImportPolicy policy = ExternalFileImportPolicy::system();
    std::optional<QString> location;
    std::optional<QString> error;
    QPointer<FilePreservationView> review;

    QLabel *path = nullptr;
    DesignButton *choose = nullptr;
    DesignButton *reveal = nullptr;
    QLabel *errorLine = nullptr;
    DesignButton *check = nullptr;
};

ExternalImportSettingsView::ExternalImportSettingsView(const SettingsContext &context, QWidget *parent)
    : QWidget(parent), m_parts(std::make_unique<Parts>())
{
    Q_ASSERT(context.preferences);
    Parts &p = *m_parts;
    p.context = context;
    setObjectName(QStringLiteral("externalImportSettings"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(importSettingsText(ImportSettingsText::Section), this);
    column->addWidget(section);

    auto *explanation = SettingsStyle::hint(importSettingsText(ImportSettingsText::Explanation), section);
    explanation->setObjectName(QStringLiteral("settings.general.import.explanation"));
    section->addRow(explanation);
    section->addRow(makeImportSettingsLabel(importSettingsText(ImportSettingsText::Location),
                                            DesignTokens::Fonts::bodyEmphasis(), section,
                                            QStringLiteral("settings.general.import.locationTitle")));
    p.path = makeImportSettingsLabel(QString(), DesignTokens::Fonts::caption(), section,
                                     QStringLiteral("settings.general.import.location"));
    p.path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section->addRow(p.path);

    auto *buttons = new QHBoxLayout;
    p.choose = makeImportSettingsButton(importSettingsText(ImportSettingsText::Choose), section,
                                        QStringLiteral("settings.general.import.choose"));
    p.reveal = makeImportSettingsButton(importSettingsText(ImportSettingsText::Reveal), section,
                                        QStringLiteral("settings.general.import.reveal"));
    buttons->addWidget(p.choose);
    buttons->addWidget(p.reveal);
    buttons->addStretch(1);
    section->addRow(buttons);

    auto *hint = SettingsStyle::hint(importSettingsText(ImportSettingsText::LocationHint), section);
    hint->setObjectName(QStringLiteral("settings.general.import.hint"));
    section->addRow(hint);
    p.errorLine = SettingsStyle::hint(QString(), section);
    p.errorLine->setObjectName(QStringLiteral("settings.general.import.error"));
    p.errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section->addRow(p.errorLine);

    auto *checkRow = new QHBoxLayout;
    checkRow->addStretch(1);
    p.check = makeImportSettingsButton(importSettingsText(ImportSettingsText::Check), section,
                                       QStringLiteral("settings.general.import.check"));
    checkRow->addWidget(p.check);
    section->addRow(checkRow);

    connect(p.choose, &QAbstractButton::clicked, this, &ExternalImportSettingsView::choose);
    connect(p.reveal, &QAbstractButton::clicked, this, &ExternalImportSettingsView::reveal);
    connect(p.check, &QAbstractButton::clicked, this, &ExternalImportSettingsView::openReview);
    refresh();
}

ExternalImportSettingsView::~ExternalImportSettingsView() = default;

const std::optional<QString> &ExternalImportSettingsView::location() const
{
    return m_parts->location;
}

const std::optional<QString> &ExternalImportSettingsView::error() const
{
    return m_parts->error;
}

FilePreservationView *ExternalImportSettingsView::review() const
{
    return m_parts->review.data();
}

void ExternalImportSettingsView::setPolicy(ExternalFileImportPolicy policy)
{
    m_parts->policy = std::move(policy);
}

void ExternalImportSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the block comes on screen: a choice made elsewhere shows then.
    reloadLocation();
}

void ExternalImportSettingsView::reloadLocation()
{
    Parts &p = *m_parts;
    try {
        p.location = ExternalImportLocation::directory(*p.context.preferences);
        p.error.reset();
    } catch (const std::exception &error) {
        p.location.reset();
        p.error = describeImportLocationFailure(error);
    }
    refresh();
}

void ExternalImportSettingsView::choose()
{
    Parts &p = *m_parts;
    if (!p.context.folderChooser)
        return;
    const QPointer<ExternalImportSettingsView> guard(this);
    p.context.folderChooser->chooseFolder(window(), importSettingsText(ImportSettingsText::Choose),
                                          p.location.value_or(QString()), [guard](std::optional<QString> folder) {
                                              // Cancelled: nothing changes, not even an earlier error.
                                              if (!guard || !folder || folder->isEmpty())
                                                  return;
                                              guard->storeChoice(*folder);
                                          });
}

void ExternalImportSettingsView::storeChoice(const QString &folder)
{
    Parts &p = *m_parts;
    try {
        ExternalImportLocation::select(folder, *p.context.preferences, p.policy);
    } catch (const std::exception &error) {
        // The earlier folder stays in force.
        p.error = describeImportLocationFailure(error);
        refresh();
        return;
    }
    reloadLocation();
}

void ExternalImportSettingsView::reveal()
{
    const Parts &p = *m_parts;
    if (!p.location || !p.context.reveal)
        return;
    // A folder not made yet (the default before the first copy): its parent is shown instead.
    const QString target = QFileInfo::exists(*p.location) ? *p.location : QFileInfo(*p.location).absolutePath();
    p.context.reveal({target});
}

void ExternalImportSettingsView::openReview()
{
    Parts &p = *m_parts;
    if (!p.context.model || !p.location || p.review)
        return;
    const std::weak_ptr<AppModel> model = p.context.model->weak_from_this();
    FilePreservationInputs inputs;
    inputs.db = p.context.model->db();
    inputs.destination = *p.location;
    inputs.policy = p.policy;
    inputs.afterRun = [model] {
        if (const std::shared_ptr<AppModel> alive = model.lock())
            alive->refreshAfterFilePreservation();
    };
    auto *sheet = new FilePreservationView(std::move(inputs), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    p.review = sheet;
    sheet->open();
}

void ExternalImportSettingsView::refresh()
{
    Parts &p = *m_parts;
    p.path->setVisible(p.location.has_value());
    p.path->setText(p.location.value_or(QString()));
    p.reveal->setEnabled(p.location.has_value());
    p.errorLine->setVisible(p.error.has_value());
    p.errorLine->setText(p.error.value_or(QString()));
    p.check->setEnabled(p.context.model && p.location);
}

} // namespace zelvo
