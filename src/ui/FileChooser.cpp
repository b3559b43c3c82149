/*
 * Opens Qt's modal file dialogs with no parent window and returns whatever path they give back.
 */
#include "ui/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace velnora {

QString DesktopFileChooser::openFile(const QString& message, const QString& filter)
{
    // Browsing starts in the home folder.
    return QFileDialog::getOpenFileName(nullptr, message, QDir::homePath(), filter);
}

QString DesktopFileChooser::saveFile(const QString& message, const QString& proposedName, const QString& filter)
{
    // The documents folder is used when the platform names one that exists, and the home folder
    // otherwise. The proposed name is joined to it, so the dialog opens with that file name
    // already filled in.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QFileDialog::getSaveFileName(nullptr, message, QDir(folder).filePath(proposedName), filter);
}

QString DesktopFileChooser::openFolder(const QString& message)
{
    return QFileDialog::getExistingDirectory(nullptr, message, QDir::homePath());
}

} // namespace velnora
