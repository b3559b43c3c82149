#pragma once

#include <QString>

namespace velnora {

// One running service per user: an exclusive flock on a lock file. The kernel drops the lock
// with the process however it ends (a crash or SIGKILL included), so it never outlives it.
class InstanceLock {
public:
    // Takes the lock at `path` without waiting; held() tells whether it was free.
    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const { return m_held; }
    // Why the lock could not be taken: empty when held or when another process holds it.
    QString error() const { return m_error; }

    // $XDG_RUNTIME_DIR (else the temporary folder) / velnora-<uid>.lock
    static QString defaultPath();

private:
    int m_fd = -1;
    bool m_held = false;
    QString m_error;
};

} // namespace velnora
