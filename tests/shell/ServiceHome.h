#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace velnora::test {

// A private home for one velnora process: settings, data, an owner-only runtime folder and a
// temporary folder, with the settings file written first when given.
class ServiceHome {
public:
    explicit ServiceHome(const QByteArray& settings = {});
    // False when a folder or the settings file could not be made.
    bool isValid() const { return m_valid; }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }
    // `environment` with the XDG folders and TMPDIR pointed here.
    QProcessEnvironment apply(QProcessEnvironment environment) const;

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};

} // namespace velnora::test
