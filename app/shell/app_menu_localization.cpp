/*
 * Turns Chinese source texts into menu titles and mail texts in the interface's language. The
 * title methods all end in text(), which picks a catalog through currentLocalization() on each
 * call and falls back to the source text; where a title takes an argument, KitTextFormatter fills
 * it in afterwards. The catalogs and the list of their localizations are built once, on first use,
 * while the choice among them is asked of the kit every time. Qt's own texts take a separate path:
 * installQtTranslations() loads another translator and hands it to the caller.
 */
#include "app/shell/app_menu_localization.h"

#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_formatter.h"

#include "app/shell/app_menu_log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <map>
#include <memory>

namespace zelvo {

namespace {

// The compiled catalogs, "app_<localization>.qm", embedded in this library.
constexpr QLatin1StringView kCatalogFolder(":/zelvo/app-texts/");

const std::map<QString, std::shared_ptr<QTranslator>> &catalogs()
{
    // Loaded on the first call and kept for the life of the process. These translators are not
    // installed in the application; text() queries them directly. A catalog that fails to load is
    // left out without a log line, so the map holds between zero and two entries.
    static const auto loaded = [] {
        std::map<QString, std::shared_ptr<QTranslator>> result;
        for (const QString &localization : {QStringLiteral("en"), QStringLiteral("zh-Hans")}) {
            auto translator = std::make_shared<QTranslator>();
            if (translator->load(kCatalogFolder + QStringLiteral("app_") + localization + QStringLiteral(".qm")))
                result.emplace(localization, std::move(translator));
        }
        return result;
    }();
    return loaded;
}

// The menu labels of the registered commands the menus name: the commands carry them, the menus' catalogs hold
// their texts, and these marks keep lupdate collecting them.
[[maybe_unused]] constexpr const char *appMenuLocCommandLabels[] = {
    QT_TRANSLATE_NOOP("AppMenu", "成组"),
    QT_TRANSLATE_NOOP("AppMenu", "解散组"),
    QT_TRANSLATE_NOOP("AppMenu", "对齐与分布"),
    QT_TRANSLATE_NOOP("AppMenu", "审阅并移动…"),
    QT_TRANSLATE_NOOP("AppMenu", "展开/收起预览"),
    QT_TRANSLATE_NOOP("AppMenu", "并排对比"),
    QT_TRANSLATE_NOOP("AppMenu", "放大"),
    QT_TRANSLATE_NOOP("AppMenu", "缩小"),
    QT_TRANSLATE_NOOP("AppMenu", "实际大小"),
};

} // namespace

QStringList AppMenuLocalization::preferredLocalizations()
{
    // Every menu text asks for this: the kit keeps the match until the UI languages change.
    static const QStringList available = [] {
        QStringList localizations;
        // The map yields its keys sorted, "en" before "zh-Hans". That is no preference: the kit
        // puts them in the order of the UI languages.
        for (const auto &[localization, translator] : catalogs())
            localizations.append(localization);
        return localizations;
    }();
    return KitLocalization::preferredLocalizationsAmong(available);
}

QString AppMenuLocalization::currentLocalization()
{
    const QStringList preferred = preferredLocalizations();
    // Without any catalog this still names zh-Hans, the language of the source texts, so the
    // result is never empty but may have no entry in catalogs().
    return preferred.isEmpty() ? QString::fromLatin1(KitLocalization::zhHans) : preferred.constFirst();
}

QString AppMenuLocalization::text(const char *sourceText)
{
    const auto &loaded = catalogs();
    const auto found = loaded.find(currentLocalization());
    if (found != loaded.end()) {
        const QString translated = found->second->translate(catalogContext, sourceText);
        // QTranslator answers an unknown key with an empty string, so an empty result means not
        // translated and the source text is shown instead.
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(sourceText);
}

QString AppMenuLocalization::commandTitle(const QString &menuLabel)
{
    Q_ASSERT(!menuLabel.isEmpty());
    // Kept in a named variable because constData() points into it and must stay valid while text()
    // runs.
    const QByteArray source = menuLabel.toUtf8();
    return text(source.constData());
}

QString AppMenuLocalization::restoreGroupMoveTitle(const std::optional<QString> &destinationName)
{
    if (!destinationName || destinationName->isEmpty())
        return text(QT_TRANSLATE_NOOP("AppMenu", "恢复移动"));
    // The pattern is looked up first and the name filled in after: the key stays fixed whatever
    // the name is, and a translation may place %@ where its grammar wants it.
    return KitTextFormatter::format(text(QT_TRANSLATE_NOOP("AppMenu", "恢复移动到 %@")), {*destinationName});
}

QString AppMenuLocalization::undoTitle(const std::optional<QString> &stepLabel)
{
    if (!stepLabel || stepLabel->isEmpty())
        return text(QT_TRANSLATE_NOOP("AppMenu", "撤销"));
    // For example, the step label "移动" with the untranslated pattern gives "撤销 移动".
    return KitTextFormatter::format(text(QT_TRANSLATE_NOOP("AppMenu", "撤销 %@")), {*stepLabel});
}

QString AppMenuLocalization::redoTitle(const std::optional<QString> &stepLabel)
{
    if (!stepLabel || stepLabel->isEmpty())
        return text(QT_TRANSLATE_NOOP("AppMenu", "重做"));
    return KitTextFormatter::format(text(QT_TRANSLATE_NOOP("AppMenu", "重做 %@")), {*stepLabel});
}

std::optional<QString> AppMenuLocalization::qtCatalogName(const QString &localization)
{
    if (localization == QLatin1String(KitLocalization::zhHans))
        return QStringLiteral("qtbase_zh_CN");
    return std::nullopt;
}

std::unique_ptr<QTranslator> AppMenuLocalization::installQtTranslations()
{
    // The localization is chosen once, at this call; a later change of the UI languages does not
    // swap the installed translator.
    const std::optional<QString> name = qtCatalogName(currentLocalization());
    if (!name)
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(*name, folder)) {
        qCWarning(lcMenus) << "[AppMenuLocalization] no Qt catalog" << *name << "in" << folder;
        return nullptr;
    }
    // Qt stores only the pointer and does not take ownership. The destructor of QTranslator
    // removes it from the application, so the caller must hold the returned object for as long as
    // the texts are needed.
    if (!QCoreApplication::installTranslator(translator.get())) {
        qCWarning(lcMenus) << "[AppMenuLocalization] cannot install the Qt catalog" << *name;
        return nullptr;
    }
    return translator;
}

QString AppMenuLocalization::alignmentTitle(AlignmentAction action)
{
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a new action without a title.
    switch (action) {
    case AlignmentAction::AlignLeft: return text(QT_TRANSLATE_NOOP("AppMenu", "左对齐"));
    case AlignmentAction::AlignCenterX: return text(QT_TRANSLATE_NOOP("AppMenu", "水平居中"));
    case AlignmentAction::AlignRight: return text(QT_TRANSLATE_NOOP("AppMenu", "右对齐"));
    case AlignmentAction::AlignTop: return text(QT_TRANSLATE_NOOP("AppMenu", "顶部对齐"));
    case AlignmentAction::AlignCenterY: return text(QT_TRANSLATE_NOOP("AppMenu", "垂直居中"));
    case AlignmentAction::AlignBottom: return text(QT_TRANSLATE_NOOP("AppMenu", "底部对齐"));
    case AlignmentAction::DistributeHorizontally: return text(QT_TRANSLATE_NOOP("AppMenu", "水平等间距"));
    case AlignmentAction::DistributeVertically: return text(QT_TRANSLATE_NOOP("AppMenu", "垂直等间距"));
    }
    // Tells the compiler that the switch covers every value; the return below is not a fallback to
    // rely on.
    Q_UNREACHABLE();
    return QString();
}

QString AppMenuLocalization::feedbackMailSubject(const QString &version)
{
    // The "v" belongs to the pattern, so pass the bare number: "1.2" gives "（v1.2）" in the source
    // text.
    return KitTextFormatter::format(text(QT_TRANSLATE_NOOP("AppMenu", "Zelvo Rozidedor 反馈（v%@）")), {version});
}

QString AppMenuLocalization::featureRequestMailSubject(const QString &version)
{
    return KitTextFormatter::format(text(QT_TRANSLATE_NOOP("AppMenu", "Zelvo Rozidedor 功能请求（v%@）")), {version});
}

QString AppMenuLocalization::featureRequestMailBody(const QString &utterance)
{
    return KitTextFormatter::format(text(QT_TRANSLATE_NOOP("AppMenu", "希望 Zelvo Rozidedor 支持：\n\n%@\n")),
                                    {utterance});
}

QString AppMenuLocalization::arrangeTitle()
{
    return text(QT_TRANSLATE_NOOP("AppMenu", "组内排列"));
}

QString AppMenuLocalization::groupLayoutTitle(const GroupLayoutAction &action)
{
    using Rule = GroupRecord::ArrangementRule;
    switch (action.kind) {
    case GroupLayoutAction::Kind::Arrange:
        // An Arrange action without a rule is titled as Compact, "紧凑".
        switch (action.rule.value_or(Rule::Compact)) {
        case Rule::Compact: return text(QT_TRANSLATE_NOOP("AppMenu", "紧凑"));
        case Rule::Name: return text(QT_TRANSLATE_NOOP("AppMenu", "按名称"));
        case Rule::Type: return text(QT_TRANSLATE_NOOP("AppMenu", "按类型"));
        case Rule::Modified: return text(QT_TRANSLATE_NOOP("AppMenu", "按修改日期"));
        }
        // Only a rule outside the four enumerators gets here, and it ends at Q_UNREACHABLE below.
        break;
    case GroupLayoutAction::Kind::ToggleAutomatic: return text(QT_TRANSLATE_NOOP("AppMenu", "自动排列"));
    case GroupLayoutAction::Kind::Fit: return text(QT_TRANSLATE_NOOP("AppMenu", "恢复自动大小"));
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
