#pragma once

#include "ui/FileChooser.h"

#include <QStringList>

namespace velnora::test {

// Answers the file dialogs with the paths a test queued (empty: the user cancelled) and keeps what
// each dialog was asked, as "open|save|folder: message [proposed name]".
class ScriptedFileChooser final : public FileChooser {
public:
    QStringList answers;
    QStringList asked;

    QString openFile(const QString& message, const QString& filter) override
    {
        asked << QStringLiteral("open: %1 [%2]").arg(message, filter);
        return next();
    }
    QString saveFile(const QString& message, const QString& proposedName, const QString& filter) override
    {
        asked << QStringLiteral("save: %1 [%2] [%3]").arg(message, proposedName, filter);
        return next();
    }
    QString openFolder(const QString& message) override
    {
        asked << QStringLiteral("folder: ") + message;
        return next();
    }

private:
    QString next() { return answers.isEmpty() ? QString() : answers.takeFirst(); }
};

} // namespace velnora::test
