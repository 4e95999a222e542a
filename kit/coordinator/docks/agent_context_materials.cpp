/*
 * Names the folder for material lists inside the user's Documents folder, falling back to
 * Documents under the home directory when the platform reports none.
 */
#include "kit/coordinator/docks/agent_context_materials.h"

#include <QDir>
#include <QStandardPaths>

namespace zelvo {

QString AgentContextMaterials::defaultDirectory()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::home().filePath(QStringLiteral("Documents"));
    return QDir(documents).filePath(QStringLiteral("Zelvo Materials"));
}

} // namespace zelvo
