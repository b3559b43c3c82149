#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace velnora::test {

// A folder on a disk the test can fill up, for the programs it runs against that folder.
// `tmpfs`: a 1 MB tmpfs mounted over the folder in a private mount namespace (needs the right to
// mount, as root in CI has), which the programs enter. `injector`: a preloaded library that
// fails every write and flush to the disk below the folder with "No space left on device" once
// the disk is full, where nothing may be mounted.
class FullDisk {
public:
    enum class Kind { tmpfs, injector };

    FullDisk(Kind kind, const QString& folder);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when the disk is ready, otherwise why this kind cannot run here.
    QString unavailable() const { return m_unavailable; }
    // Sets `process` up to run `program` against the folder; start it afterwards.
    void prepare(QProcess& process, const QString& program, const QStringList& arguments) const;
    // From now on nothing more fits on the disk.
    void fill();
    // A file's bytes as the programs see them; nothing when it does not exist.
    std::optional<QByteArray> read(const QString& path) const;
    // The names in a folder, hidden ones too, as the programs see them.
    QStringList list(const QString& folder) const;

    static const char* name(Kind kind);

private:
    QByteArray run(const QStringList& command, int* exitCode = nullptr) const;

    Kind m_kind;
    QString m_folder;
    QString m_unavailable;
    QProcess m_holder; // tmpfs: keeps the mount namespace alive while it waits on its input
    bool m_full = false;
};

} // namespace velnora::test
