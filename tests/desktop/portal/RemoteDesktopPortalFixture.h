#pragma once

#include "desktop/portal/RemoteDesktopTextSink.h"
#include "shell/SessionBus.h"
#include "support/ManualClock.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velnora::test {

// The portal side of a test, on a private session bus: the real xdg-desktop-portal with our test
// backend behind it, or (`frontend`) the test program as a version 2 portal itself.
class RemoteDesktopDesktop {
public:
    enum class Kind { backendBehindXdgDesktopPortal, frontend };
    explicit RemoteDesktopDesktop(Kind kind);
    ~RemoteDesktopDesktop();

    // Empty when everything started, else why not.
    QString error() const { return m_error; }
    QDBusConnection connection() const { return m_connection; }
    QString busAddress() const { return m_bus.address(); }
    void send(const QByteArray& command);
    // Waits until the desktop has reported `count` lines in all since the last clear.
    bool waitForLines(qsizetype count);
    bool waitForLine(const QByteArray& line);
    // The desktop puts the user's clipboard (several formats) in place, and this process has seen
    // it lose the clipboard, as it has long before a user's take.
    bool ownClipboard();
    const QList<QByteArray>& lines() const { return m_lines; }
    QList<QByteArray> linesStartingWith(const QByteArray& prefix) const;
    void clear() { m_lines.clear(); }
    void stopPortal();

private:
    void read();

    SessionBus m_bus;
    QTemporaryDir m_portals;
    QProcess m_desktop;
    QProcess m_portal;
    QDBusConnection m_connection{QString()};
    QString m_error;
    QByteArray m_buffer;
    QList<QByteArray> m_lines;
};

// A sink typing through the test desktop, with the layout, clipboard and focused window of the
// test's X server, and `seat` and `clipboardKeeper` as given.
std::unique_ptr<RemoteDesktopTextSink> sinkFor(RemoteDesktopDesktop& desktop, ManualClock& clock,
                                               std::unique_ptr<KeyboardSeat> seat = {}, bool clipboardKeeper = false);

class RemoteDesktopTest : public ::testing::Test {
protected:
    RemoteDesktopTest(RemoteDesktopDesktop::Kind kind = RemoteDesktopDesktop::Kind::backendBehindXdgDesktopPortal)
        : m_desktop(kind)
    {
    }
    void SetUp() override;

    RemoteDesktopDesktop m_desktop;
    ManualClock m_clock;
    std::unique_ptr<RemoteDesktopTextSink> m_sink;
};

} // namespace velnora::test
