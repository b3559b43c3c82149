#pragma once

#include "support/HttpTestServer.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace velnora::test {

// Chromium under a window manager on a test display, showing one focused <textarea> whose
// contents the page reports to a loopback server after every change. Once started, the
// field takes every key typed into it.
class ChromiumWindow {
public:
    ~ChromiumWindow();
    bool start(const QByteArray& display, QString* error);
    // The textarea's contents as last reported, and whether the page has the keyboard focus.
    QString text() const { return m_text; }
    bool focused() const { return m_focused; }
    // Empties the textarea with the user's keys (Ctrl+A, BackSpace) and waits until it reports so.
    bool clear();

private:
    bool waitUntilTakingKeys();
    void report(const QByteArray& body);
    static void stop(QProcess& process);

    QByteArray m_display;
    QTemporaryDir m_profile;
    HttpTestServer m_server;
    QProcess m_windowManager;
    QProcess m_browser;
    qint64 m_lastReport = 0;
    QString m_text;
    bool m_focused = false;
};

} // namespace velnora::test
