#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

struct zwp_virtual_keyboard_v1;

namespace velnora {
class WaylandConnection;
}

namespace velnora::test {

// A headless sway of the test's own; `socket` is the absolute path of its Wayland socket.
// sway refuses to run as root, so under root it runs as nobody.
class SwayHeadless {
public:
    ~SwayHeadless();
    // With `xwayland`, sway also runs XWayland from the start, as a user's session does.
    bool start(QString* error, bool xwayland = false);
    const QByteArray& socket() const { return m_socket; }
    // XWayland's display name as sway hands it to the programs it starts; empty without one.
    QByteArray xDisplay() const;

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
    QByteArray m_socket;
};

// The user's own keyboard on the seat, as a physical one would be: without one the seat
// has no keyboard and no window ever gets the focus.
class UserKeyboard {
public:
    explicit UserKeyboard(const QByteArray& socket);
    ~UserKeyboard();
    bool isAttached() const { return m_keyboard; }
    // The user holds Ctrl (or lets go of it).
    void holdControl(bool held);

private:
    std::unique_ptr<WaylandConnection> m_connection;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
};

// The test window (a focused text field) as a native Wayland client, and what it received.
class WaylandWindow {
public:
    ~WaylandWindow();
    bool start(const QByteArray& socket, QString* error);
    void clear();
    QString text() const { return m_text; }

private:
    void read();
    QTemporaryDir m_runtime;
    QProcess m_process;
    QByteArray m_buffer;
    QString m_text;
    bool m_ready = false;
    bool m_focused = false;
    bool m_cleared = false;
};

} // namespace velnora::test
