#include "kit/fileref/discovery_exclusion.h"

#include <QVarLengthArray>
#include <QSet>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace zelvo::DiscoveryExclusion {

namespace {

// The sets are never destroyed: a watcher's thread may still ask them while the process ends.
const QSet<QString> &leafExtensions()
{
    static const auto *set = new QSet<QString>{
        QStringLiteral("crdownload"), QStringLiteral("part"), QStringLiteral("partial"),
        QStringLiteral("opdownload"), QStringLiteral("!qb"),  QStringLiteral("!ut"),
        QStringLiteral("bc!"),        QStringLiteral("tmp"),  QStringLiteral("temp"),
    };
    return *set;
}

const QSet<QString> &componentExtensions()
{
    static const auto *set = new QSet<QString>{QStringLiteral("download")};
    return *set;
}

// Name lengths are user-perceived characters, so a combining mark does not make "#" + mark + "#" long enough.
qsizetype characterCount(QStringView text)
{
    qsizetype ascii = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            break;
        ++ascii;
    }
    // Pure ASCII (apart from "\r\n", which is one character) counts one character per unit.
    if (ascii == text.size() && !text.contains(QLatin1String("\r\n")))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

using Components = QVarLengthArray<QStringView, 16>;

// The components of `path` below `root`, outermost first; empty when the path is not below the root.
Components componentsBelow(const QString &path, const QString &root)
{
    Components components;
    const bool rootHasSlash = root.endsWith(u'/');
    const qsizetype prefixLength = rootHasSlash ? root.size() : root.size() + 1;
    if (path.size() < prefixLength || !path.startsWith(root) || (!rootHasSlash && path.at(root.size()) != u'/'))
        return components;
    const QStringView rest = QStringView(path).mid(prefixLength);
    for (const QStringView piece : rest.tokenize(u'/', Qt::SkipEmptyParts))
        components.append(piece);
    return components;
}

bool excludedByName(QStringView component)
{
    return component.startsWith(u'.') || componentExtensions().contains(lowercasedExtension(component));
}

} // namespace

QString lowercasedExtension(QStringView component)
{
    const qsizetype dot = component.lastIndexOf(u'.');
    if (dot <= 0 || dot == component.size() - 1)
        return {};
    return component.mid(dot + 1).toString().toLower();
}

bool excludesAsLeaf(QStringView leaf)
{
    // The custom folder icon file of some file managers: "Icon" followed by a carriage return.
    if (leaf == QStringView(u"Icon\r"))
        return true;
    if (leaf.startsWith(QStringView(u"~$")))
        return true;
    if (leaf.endsWith(u'~') && characterCount(leaf) >= 2)
        return true;
    if (leaf.startsWith(u'#') && leaf.endsWith(u'#') && characterCount(leaf) >= 3)
        return true;
    const QString extension = lowercasedExtension(leaf);
    if (extension.isEmpty())
        return false;
    return leafExtensions().contains(extension) || extension.startsWith(QLatin1String("sb-"));
}

bool excludes(const QString &normalizedPath, const QString &belowRoot, bool leafIsHidden,
              const HiddenDirectoryPredicate &isHiddenDirectory)
{
    const Components components = componentsBelow(normalizedPath, belowRoot);
    if (components.isEmpty())
        return false;
    if (leafIsHidden)
        return true;
    for (const QStringView component : components) {
        if (excludedByName(component))
            return true;
    }
    if (excludesAsLeaf(components.back()))
        return true;
    if (isHiddenDirectory) {
        // Asked last: in practice the predicate reads the file system.
        QString folder = belowRoot.endsWith(u'/') ? belowRoot.chopped(1) : belowRoot;
        for (qsizetype i = 0; i + 1 < components.size(); ++i) {
            folder += u'/';
            folder += components.at(i);
            if (isHiddenDirectory(folder))
                return true;
        }
    }
    return false;
}

bool excludesDirectory(const QString &normalizedPath, const QString &belowRoot)
{
    for (const QStringView component : componentsBelow(normalizedPath, belowRoot)) {
        if (excludedByName(component))
            return true;
    }
    return false;
}

} // namespace zelvo::DiscoveryExclusion
