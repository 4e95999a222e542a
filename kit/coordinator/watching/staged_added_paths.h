#pragma once

#include "kit/database/file_ref_record.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

namespace zelvo {

class DatabaseQueue;

/// The files and folders a user chose to add to a space, read from the disk off the GUI thread: each chosen path
/// sorted into file or folder, the files staged (their status and identity read), and each folder's top-level files
/// staged. Nothing is written; the GUI thread saves the references with the cards it places.
struct StagedAddedPaths
{
    struct Folder
    {
        QString path;
        /// The group's name: the folder's own name.
        QString name;
        std::vector<FileRefRecord> staged;
    };

    /// The chosen files, in the order chosen (folders and links among them are not staged).
    std::vector<FileRefRecord> files;
    /// Whether any chosen path was a file (staged or not).
    bool choseFiles = false;
    /// The chosen folders in the order chosen, up to the first that could not be read; a folder without top-level
    /// files is left out.
    std::vector<Folder> folders;
    /// Reading the files failed: nothing is placed.
    std::exception_ptr filesError;
    /// Reading the folder after the last of `folders` failed: the folders before it are placed.
    std::exception_ptr foldersError;

    /// Reads the chosen local paths for the space. Never throws: failures land in the two errors (each logged).
    /// Runs on a worker.
    static StagedAddedPaths read(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                 const QStringList &paths);
};

} // namespace zelvo
