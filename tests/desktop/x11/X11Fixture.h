#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

struct _XDisplay;

namespace velnora::test {

// Starts an Xvfb of the caller's own on a free display; `display` gets its name (":N") once it
// accepts connections, otherwise `error` says why.
std::unique_ptr<QProcess> startXvfb(QByteArray* display, QString* error);

// A private Xvfb for this test process, started on first use on a display it picks itself.
class XServer {
public:
    // The display name (":N"); empty with `error` set when the server cannot be started.
    static QByteArray display(QString* error = nullptr);
};

// The test client window with a focused text field, and what it has received.
class TestWindow {
public:
    struct Key {
        bool press;
        int keycode;
        unsigned state;
    };
    ~TestWindow();
    bool start(const QByteArray& display, QString* error, const QStringList& arguments = {});
    void clear();
    // A command line for the client's stdin.
    void send(const QByteArray& command);
    QString text() const { return m_text; }
    const QList<Key>& keys() const { return m_keys; }
    bool sawPress(int keycode) const;
    // The client's other report lines since the last clear, split into words.
    const QList<QList<QByteArray>>& reports() const { return m_reports; }
    unsigned long windowId() const { return m_window; }

private:
    void read();
    QProcess m_process;
    QByteArray m_buffer;
    QString m_text;
    QList<Key> m_keys;
    QList<QList<QByteArray>> m_reports;
    bool m_focused = false;
    bool m_cleared = false;
    unsigned long m_window = 0;
};

// XTest from the test's own connection: the user's fingers.
class Fingers {
public:
    explicit Fingers(const QByteArray& display);
    ~Fingers();
    _XDisplay* display() const { return m_display; }
    void press(int keycode);
    void release(int keycode);
    void tap(int keycode);
    void hold(const QList<int>& keycodes);
    void releaseAll(const QList<int>& keycodes);
    bool isLocked(unsigned mask) const;

private:
    _XDisplay* m_display = nullptr;
};

// X keycodes the tests press (evdev + 8).
namespace Keys {
constexpr int leftCtrl = 37, leftAlt = 64, leftShift = 50, space = 65, capsLock = 66, numLock = 77;
constexpr int rightCtrl = 105, c = 54, x = 53, a = 38, d = 40, escape = 9, f5 = 71, leftSuper = 133, print = 107;
constexpr int backSpace = 22, rightAlt = 108, rightSuper = 134;
} // namespace Keys

// Each test gets the shared X server (as $DISPLAY) and a fresh focused window.
class X11Test : public ::testing::Test {
protected:
    void SetUp() override;
    // What the test client is started with.
    virtual QStringList clientArguments() const { return {}; }
    QByteArray m_displayName;
    TestWindow m_window;
};

} // namespace velnora::test
