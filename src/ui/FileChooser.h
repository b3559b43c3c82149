#pragma once

#include <QString>

namespace velnora {

// The desktop's file dialogs. Each call is modal and answers the chosen path, or an empty text when
// the user cancelled; tests answer them without a dialog.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // One existing file; filter is a name filter such as "JSON files (*.json)".
    virtual QString openFile(const QString& message, const QString& filter) = 0;
    // Where to write, proposing proposedName in the user's documents folder.
    virtual QString saveFile(const QString& message, const QString& proposedName, const QString& filter) = 0;
    // One existing folder.
    virtual QString openFolder(const QString& message) = 0;
};

// Qt's file dialogs: the desktop portal's or the platform theme's native ones where the desktop
// offers them, Qt's own otherwise.
class DesktopFileChooser final : public FileChooser {
public:
    QString openFile(const QString& message, const QString& filter) override;
    QString saveFile(const QString& message, const QString& proposedName, const QString& filter) override;
    QString openFolder(const QString& message) override;
};

} // namespace velnora
