#pragma once

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/vocabulary/alignment_action.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTranslator;

namespace zelvo {

/// The menu texts: fixed titles looked up in the application's catalogs (the Chinese source text is the key), and
/// the titles that take an argument or depend on a value. Without a catalog a text is its key.
///
/// Write source texts as QT_TRANSLATE_NOOP("AppMenu", "…") so that lupdate collects them into
/// resources/i18n/app_*.ts (`cmake --build … --target app_lupdate`).
class AppMenuLocalization final
{
public:
    AppMenuLocalization() = delete;

    static constexpr const char *catalogContext = "AppMenu";

    /// The text of a fixed message in the current localization.
    static QString text(const char *sourceText);
    /// The title of a registered command's menu items: its menu label (a source text of the menus' catalogs) in
    /// the current localization.
    static QString commandTitle(const QString &menuLabel);
    /// The localization texts are shown in: the first of the shipped ones in the order of the UI languages.
    static QString currentLocalization();
    /// The localizations of the embedded catalogs in the order of the UI languages; empty without catalogs.
    static QStringList preferredLocalizations();

    /// "恢复移动到 %@" with the destination's name, or "恢复移动" when the name is absent or empty.
    static QString restoreGroupMoveTitle(const std::optional<QString> &destinationName);
    static QString alignmentTitle(AlignmentAction action);
    /// "Zelvo Rozidedor 反馈（v%@）" with the version text unchanged.
    static QString feedbackMailSubject(const QString &version);
    /// The command bar's feature request: its subject for the version, and its body for the request's words.
    static QString featureRequestMailSubject(const QString &version);
    static QString featureRequestMailBody(const QString &utterance);
    /// "组内排列", and the title of one group layout verb.
    static QString arrangeTitle();
    static QString groupLayoutTitle(const GroupLayoutAction &action);
    /// "撤销 %@" / "重做 %@" with the label of the step they would restore, or the bare verb without one.
    static QString undoTitle(const std::optional<QString> &stepLabel);
    static QString redoTitle(const std::optional<QString> &stepLabel);

    /// The name of Qt's own catalog for a localization ("qtbase_zh_CN" for "zh-Hans"); none where Qt's source
    /// texts are already the ones shown (English).
    static std::optional<QString> qtCatalogName(const QString &localization);
    /// Installs Qt's own texts (the standard dialogs' titles and buttons) for the current localization from Qt's
    /// translations folder; they stay installed while the returned translator lives. Null when none applies or
    /// none could be loaded (logged).
    static std::unique_ptr<QTranslator> installQtTranslations();
};

} // namespace zelvo
