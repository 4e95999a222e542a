/*
 * Builds the rows of a shortcut overview, grouped into titled sections. The menu sections are
 * gathered from the command descriptors, walking down through submenus, so they follow the
 * shortcuts set there. Two closing sections, for the canvas and the command bar, are written out
 * by hand. Titles and key names are looked up as translations when the sections are built.
 */
#include "app/shell/shortcut_cheatsheet.h"

#include "app/shell/app_command_registry.h"
#include "app/shell/app_menu_localization.h"
#include "kit/canvas_interaction/canvas_action_menu.h"

#include <QKeySequence>

namespace zelvo {
namespace {

// The modifier glyphs of the fixed rows, shown as this platform names the keys.
QString cheatsheetCommandGlyph()
{
    return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "⌘"));
}

QString cheatsheetOptionGlyph()
{
    return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "⌥"));
}

QString cheatsheetShiftGlyph()
{
    return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "⇧"));
}

QString cheatsheetSpaceKey()
{
    return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "空格"));
}

// Matches the plain name and names such as "switchWorkspace:3". Submenus are excluded, so a
// submenu of that name is still walked for its children.
bool switchesWorkspace(const AppCommandDescriptor &descriptor)
{
    const QString &name = descriptor.id.name();
    return !descriptor.id.isSubmenu()
        && (name == QLatin1String("switchWorkspace") || name.startsWith(QLatin1String("switchWorkspace:")));
}

} // namespace

QString ShortcutCheatsheet::keysText(const AppCommandShortcut &shortcut)
{
    // Qt's native text gives the platform's own notation, symbols on macOS and names such as
    // "Ctrl+K" elsewhere.
    return shortcut.keySequence().toString(QKeySequence::NativeText);
}

// Walks the tree depth first; the list and the flag are passed by reference, so nested levels add
// to the same section and share one collapsed row.
void ShortcutCheatsheet::collect(const QList<AppCommandDescriptor> &descriptors, QList<Entry> &entries,
                                 bool &workspaceSwitchCollapsed)
{
    for (const AppCommandDescriptor &descriptor : descriptors) {
        // One row stands for every numbered space, where the first of them is.
        if (switchesWorkspace(descriptor)) {
            // With three numbered spaces, the first adds the row "⌘1–9" and the other two add
            // nothing.
            if (!workspaceSwitchCollapsed) {
                entries.append({AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "切换空间")),
                                cheatsheetCommandGlyph() + QStringLiteral("1\u20139")});
                workspaceSwitchCollapsed = true;
            }
            // Skips the rest for this command, so its own shortcut never makes a second row.
            continue;
        }
        // A command without a shortcut gets no row, though its children are still visited.
        if (descriptor.shortcut)
            entries.append({descriptor.title, keysText(*descriptor.shortcut)});
        // A submenu's rows follow its parent's row, whether the parent had one or not.
        collect(descriptor.children, entries, workspaceSwitchCollapsed);
    }
}

QList<ShortcutCheatsheet::Section> ShortcutCheatsheet::sections(const AppCommandRegistry &registry)
{
    // Capturing the registry by reference is enough, because the callback is used only before the
    // inner call returns.
    return sections([&registry](AppCommandMenu menu) { return registry.commands(menu); });
}

QList<ShortcutCheatsheet::Section> ShortcutCheatsheet::sections(const MenuCommands &commandsIn)
{
    const std::pair<AppCommandMenu, const char *> menus[] = {
        {AppCommandMenu::File, QT_TRANSLATE_NOOP("AppMenu", "文件")},
        {AppCommandMenu::Edit, QT_TRANSLATE_NOOP("AppMenu", "编辑")},
        {AppCommandMenu::View, QT_TRANSLATE_NOOP("AppMenu", "显示")},
        {AppCommandMenu::Organize, QT_TRANSLATE_NOOP("AppMenu", "整理")},
        {AppCommandMenu::Window, QT_TRANSLATE_NOOP("AppMenu", "窗口")},
        {AppCommandMenu::Help, QT_TRANSLATE_NOOP("AppMenu", "帮助")},
    };
    QList<Section> result;
    for (const auto &[menu, title] : menus) {
        QList<Entry> entries;
        // Reset for each menu, so the space row is collapsed within one menu and not across menus.
        bool workspaceSwitchCollapsed = false;
        collect(commandsIn(menu), entries, workspaceSwitchCollapsed);
        // A menu in which no command has a shortcut leaves out its title as well.
        if (!entries.isEmpty())
            result.append({AppMenuLocalization::text(title), entries});
    }
    // These two sections are added even when no menu gave a row, and they stay last.
    result.append({AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "画布")), canvasAccelerators()});
    result.append({AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "命令栏")), overlayAccelerators()});
    return result;
}

// These rows are literals, not read from the registry, so a key changed elsewhere must be changed
// here too.
QList<ShortcutCheatsheet::Entry> ShortcutCheatsheet::canvasAccelerators()
{
    const QString space = cheatsheetSpaceKey();
    QList<Entry> entries{{AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "成组")), QStringLiteral("G")}};
    // The return key renames only where a card can be renamed by hand; the sheet does not promise it otherwise.
    if (CanvasActionMenu::offersRenameByHand)
        entries.append({AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "重命名（选中一张时）")),
                        QStringLiteral("\u21A9")});
    // Glyph and key name are joined without a separator, so any plus sign between them has to come
    // from the translated glyph.
    entries.append({
        {AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "快速预览")), space},
        {AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "平移画布（按住）")), space},
        {AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "并排对比")), cheatsheetShiftGlyph() + space},
        {AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "展开/收起预览")), cheatsheetOptionGlyph() + space},
    });
    return entries;
}

QList<ShortcutCheatsheet::Entry> ShortcutCheatsheet::overlayAccelerators()
{
    return {
        {AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "打开命令栏")), cheatsheetCommandGlyph() + QStringLiteral("K")},
        {AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "关闭浮层或取消选择")), QStringLiteral("Esc")},
    };
}

} // namespace zelvo
