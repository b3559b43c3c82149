// The desktop's side of the RemoteDesktop portal for the tests: by default a backend
// (org.freedesktop.impl.portal.RemoteDesktop and .Session) behind the real xdg-desktop-portal;
// with --frontend, a version 2 portal itself (org.freedesktop.portal.RemoteDesktop), as
// xdg-desktop-portal 1.17 and later offer, which keeps restore tokens.
// It is also the focused application: on the paste keys it reads the clipboard.
// It reports on stdout, one line each: "ready", "create", "select <types> <persist mode> <restore
// token or ->", "start <restore token or ->", "keysym <hex> <state>", "keycode <code> <state>",
// "paste <base64 UTF-8>", "closed", "dropped", "focused", "owned" and "clipboard <mime>=<base64>...".
// It reads on stdin: "refuse" (the user refuses the next Start), "fail" (the next Start fails in
// the desktop, response 2), "close" (the desktop closes every
// session), "drop" (it forgets them without telling anyone), "focus <window class>" (a window of that class becomes the active one), "own" (it
// puts a clipboard of several formats in place), "clipboard" (it reports the clipboard), "deaf"
// (the focused application ignores the paste keys from now on) and "keeper" (from now on the
// desktop reads every new clipboard once by itself, as GNOME's compositor does to keep a copy,
// and reports "kept <base64 UTF-8>" for each new owner; sent after "own").
#include <QClipboard>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr int keyLeftCtrl = 29, keyV = 47;
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

void report(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray orDash(const QString& text) { return text.isEmpty() ? QByteArray("-") : text.toUtf8(); }

// What the desktop holds: its sessions, its answers, and the keys it has been sent.
class Desktop : public QObject {
public:
    QSet<QString> sessions;
    uint nextStartResponse = 0; // 0 granted, 1 the user refused, 2 the desktop failed
    bool deaf = false;
    bool frontend = false;
    int tokens = 0;
    QSet<int> heldKeys;

    void selected(const QVariantMap& options)
    {
        report("select " + QByteArray::number(options.value(QStringLiteral("types")).toUInt()) + ' '
               + QByteArray::number(options.value(QStringLiteral("persist_mode")).toUInt()) + ' '
               + orDash(options.value(QStringLiteral("restore_token")).toString()));
    }

    QVariantMap started(const QString& restoreToken)
    {
        report("start " + orDash(restoreToken));
        if (nextStartResponse != 0)
            return {};
        QVariantMap results{{QStringLiteral("devices"), 1u}};
        // A token for the next run: the one given back, or a new one.
        results.insert(QStringLiteral("restore_token"),
                       restoreToken.isEmpty() ? QStringLiteral("token-%1").arg(++tokens) : restoreToken);
        return results;
    }

    void keysym(int keysym, uint state) { report("keysym " + QByteArray::number(keysym, 16) + ' ' + QByteArray::number(state)); }

    void keycode(int code, uint state)
    {
        report("keycode " + QByteArray::number(code) + ' ' + QByteArray::number(state));
        if (state == 1) {
            heldKeys.insert(code);
            // The focused application's paste: it reads the clipboard now.
            if (code == keyV && heldKeys.contains(keyLeftCtrl) && !deaf)
                report("paste " + QGuiApplication::clipboard()->text().toUtf8().toBase64());
        } else {
            heldKeys.remove(code);
        }
    }

    // The desktop forgets its sessions without a word: the news is still on its way.
    void dropAll()
    {
        for (const QString& session : std::as_const(sessions))
            QDBusConnection::sessionBus().unregisterObject(session);
        sessions.clear();
        report("dropped");
    }

    void closeAll()
    {
        for (const QString& session : std::as_const(sessions)) {
            QDBusMessage closed = frontend
                ? QDBusMessage::createSignal(session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"))
                : QDBusMessage::createSignal(session, QStringLiteral("org.freedesktop.impl.portal.Session"), QStringLiteral("Closed"));
            if (frontend)
                closed.setArguments({QVariantMap()});
            QDBusConnection::sessionBus().send(closed);
            QDBusConnection::sessionBus().unregisterObject(session);
        }
        sessions.clear();
        report("closed");
    }
};

Desktop* desktop = nullptr;

class SessionObject : public QObject {
public:
    explicit SessionObject(QString path) : m_path(std::move(path)) { }
    void close()
    {
        desktop->sessions.remove(m_path);
        QDBusConnection::sessionBus().unregisterObject(m_path);
        report("closed");
        deleteLater();
    }

private:
    QString m_path;
};

// A session's Close, on the backend's interface or the portal's.
class SessionAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
public:
    explicit SessionAdaptor(SessionObject* session) : QDBusAbstractAdaptor(session), m_session(session) { }
public Q_SLOTS:
    void Close() { m_session->close(); }

private:
    SessionObject* m_session;
};

class ImplSessionAdaptor : public SessionAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
public:
    using SessionAdaptor::SessionAdaptor;
Q_SIGNALS:
    void Closed();
};

class PortalSessionAdaptor : public SessionAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    using SessionAdaptor::SessionAdaptor;
Q_SIGNALS:
    void Closed(const QVariantMap& details);
};

void addSession(const QString& path)
{
    auto* session = new SessionObject(path);
    if (desktop->frontend)
        new PortalSessionAdaptor(session);
    else
        new ImplSessionAdaptor(session);
    QDBusConnection::sessionBus().registerObject(path, session, QDBusConnection::ExportAdaptors);
    desktop->sessions.insert(path);
}

// What the backend and the portal interfaces share: the devices, the version and the keys.
class KeyboardAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)
    Q_PROPERTY(uint version READ version)
public:
    KeyboardAdaptor(QObject* parent, uint version) : QDBusAbstractAdaptor(parent), m_version(version) { }
    uint availableDeviceTypes() const { return 7; }
    uint version() const { return m_version; }
public Q_SLOTS:
    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap&, int keysym, uint state,
                              const QDBusMessage& message)
    {
        if (known(session, message))
            desktop->keysym(keysym, state);
    }
    void NotifyKeyboardKeycode(const QDBusObjectPath& session, const QVariantMap&, int keycode, uint state,
                               const QDBusMessage& message)
    {
        if (known(session, message))
            desktop->keycode(keycode, state);
    }

private:
    // Keys for a session the desktop no longer has are refused, as the portal does.
    static bool known(const QDBusObjectPath& session, const QDBusMessage& message)
    {
        if (desktop->sessions.contains(session.path()))
            return true;
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Invalid session")));
        return false;
    }

    uint m_version;
};

// Behind xdg-desktop-portal: every answer is the reply of the call.
class ImplAdaptor : public KeyboardAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.RemoteDesktop")
public:
    explicit ImplAdaptor(QObject* parent) : KeyboardAdaptor(parent, 1) { }
public Q_SLOTS:
    uint CreateSession(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&, const QVariantMap&,
                       QVariantMap& results)
    {
        report("create");
        addSession(session.path());
        results.clear();
        return 0;
    }
    uint SelectDevices(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QVariantMap& options,
                       QVariantMap& results)
    {
        desktop->selected(options);
        results.clear();
        return 0;
    }
    uint Start(const QDBusObjectPath&, const QDBusObjectPath&, const QString&, const QString&, const QVariantMap&,
               QVariantMap& results)
    {
        results = desktop->started({});
        return std::exchange(desktop->nextStartResponse, 0u);
    }
};

// The portal itself: each call answers with a request path, the answer follows as its Response.
class FrontendAdaptor : public KeyboardAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
public:
    explicit FrontendAdaptor(QObject* parent) : KeyboardAdaptor(parent, 2) { }
public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message)
    {
        report("create");
        const QString session = path(QStringLiteral("session"), message, options.value(QStringLiteral("session_handle_token")));
        addSession(session);
        return respond(message, options, 0, {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath&, const QVariantMap& options, const QDBusMessage& message)
    {
        m_restoreToken = options.value(QStringLiteral("restore_token")).toString();
        desktop->selected(options);
        return respond(message, options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options, const QDBusMessage& message)
    {
        const QVariantMap results = desktop->started(m_restoreToken);
        return respond(message, options, std::exchange(desktop->nextStartResponse, 0u), results);
    }

private:
    static QString path(const QString& kind, const QDBusMessage& message, const QVariant& token)
    {
        return QStringLiteral("%1/%2/%3/%4").arg(desktopPath, kind, message.service().mid(1).replace(u'.', u'_'), token.toString());
    }
    // The Response goes out after the reply, as the portal's does.
    QDBusObjectPath respond(const QDBusMessage& message, const QVariantMap& options, uint response, const QVariantMap& results)
    {
        const QString request = path(QStringLiteral("request"), message, options.value(QStringLiteral("handle_token")));
        QMetaObject::invokeMethod(this, [request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal.setArguments({response, results});
            QDBusConnection::sessionBus().send(signal);
        }, Qt::QueuedConnection);
        return QDBusObjectPath(request);
    }

    QString m_restoreToken;
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// A window of the given class, named the active one on the root window as a window manager does.
void focus(QWindow& window, const QByteArray& windowClass)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    window.create();
    const auto id = xcb_window_t(window.winId());
    const QByteArray hint = windowClass + '\0' + windowClass + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(hint.size()), hint.constData());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, atom(connection, "_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &id);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    report("focused");
}

void own()
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("the user's own words"));
    data->setHtml(QStringLiteral("<b>the user's own words</b>"));
    data->setData(QStringLiteral("application/x-velnora-test"), QByteArray("\x01\x02\x00\x03", 4));
    QGuiApplication::clipboard()->setMimeData(data);
    report("owned");
}

void reportClipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QByteArray line = "clipboard";
    QStringList formats = data ? data->formats() : QStringList();
    formats.sort();
    // Names without a slash are the X selection's own targets (TARGETS, TIMESTAMP), which every
    // owner answers: not the clipboard's content.
    for (const QString& format : std::as_const(formats)) {
        if (format.contains(u'/'))
            line += ' ' + format.toUtf8() + '=' + data->data(format).toBase64();
    }
    report(line);
}

// The compositor's keeper watches the owner itself: Qt skips an owner change stamped with a time
// older than its own last one, which another client's stale time can be.
void keepClipboards(QObject& parent)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    const auto owner = [connection, clipboard] {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
        const xcb_window_t window = reply ? reply->owner : xcb_window_t(XCB_NONE);
        free(reply);
        return window;
    };
    // Started after "own", while this program's own window holds the clipboard.
    const xcb_window_t mine = owner();
    auto* poll = new QTimer(&parent);
    QObject::connect(poll, &QTimer::timeout, [owner, mine, last = mine]() mutable {
        const xcb_window_t now = owner();
        if (now == last)
            return;
        last = now;
        if (now != XCB_NONE && now != mine)
            report("kept " + QGuiApplication::clipboard()->text().toUtf8().toBase64());
    });
    poll->start(2);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Desktop state;
    desktop = &state;
    state.frontend = app.arguments().contains(QStringLiteral("--frontend"));
    QObject root;
    if (state.frontend)
        new FrontendAdaptor(&root);
    else
        new ImplAdaptor(&root);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(desktopPath, &root, QDBusConnection::ExportAdaptors)
        || !bus.registerService(state.frontend ? QStringLiteral("org.freedesktop.portal.Desktop")
                                               : QStringLiteral("org.velnora.TestPortal"))) {
        report("failed " + bus.lastError().message().toUtf8().toBase64());
        return 1;
    }

    QWindow window;
    QByteArray input;
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, got);
        qsizetype end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = input.left(end).split(' ');
            input.remove(0, end + 1);
            if (words[0] == "refuse")
                state.nextStartResponse = 1;
            else if (words[0] == "fail")
                state.nextStartResponse = 2;
            else if (words[0] == "close")
                state.closeAll();
            else if (words[0] == "focus" && words.size() == 2)
                focus(window, words[1]);
            else if (words[0] == "drop")
                state.dropAll();
            else if (words[0] == "deaf")
                state.deaf = true;
            else if (words[0] == "own")
                own();
            else if (words[0] == "keeper")
                keepClipboards(app);
            else if (words[0] == "clipboard")
                reportClipboard();
        }
    });
    report("ready");
    return app.exec();
}

#include "RemoteDesktopTestPortal.moc"
