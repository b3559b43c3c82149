#include "desktop/x11/X11Display.h"

#include "common/Log.h"

#include <QHash>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <mutex>

namespace velnora {
namespace {

QHash<Display*, X11Display*>& registry()
{
    static QHash<Display*, X11Display*> displays;
    return displays;
}

int quietIoError(Display*)
{
    return 0;
}

} // namespace

std::unique_ptr<X11Display> X11Display::open(const QByteArray& name)
{
    static std::once_flag handlersInstalled;
    std::call_once(handlersInstalled, [] {
        // Xlib's default handlers end the process; a desktop utility must outlive its X server.
        XSetErrorHandler([](Display* display, XErrorEvent* event) { return X11Display::onError(display, event); });
        XSetIOErrorHandler(quietIoError);
    });

    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return nullptr;
    std::unique_ptr<X11Display> result(new X11Display(display));
    XSetIOErrorExitHandler(display, &X11Display::onBroken, result.get());

    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        int major = 2, minor = 2;
        if (XIQueryVersion(display, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 1)))
            result->m_xiOpcode = opcode;
    }
    int major = 0, minor = 0;
    result->m_hasXTest = XTestQueryExtension(display, &event, &error, &major, &minor);
    int xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    int xkbOpcode = 0;
    if (XkbQueryExtension(display, &xkbOpcode, &event, &error, &xkbMajor, &xkbMinor))
        result->m_xkbEventBase = event;
    return result;
}

X11Display::X11Display(Display* display)
    : m_display(display)
{
    registry().insert(display, this);
}

X11Display::~X11Display()
{
    registry().remove(m_display);
    // A broken connection is only released: talking to it again could raise another I/O error.
    if (!m_broken)
        XCloseDisplay(m_display);
}

int X11Display::fd() const { return ConnectionNumber(m_display); }

int X11Display::onError(Display* display, void* raw)
{
    const auto* event = static_cast<XErrorEvent*>(raw);
    X11Display* self = registry().value(display);
    if (self && self->m_trapDepth > 0) {
        if (self->m_trappedError == 0)
            self->m_trappedError = event->error_code;
        return 0;
    }
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    log::error(QStringLiteral("X11 error: %1 (request %2.%3)")
                   .arg(QString::fromLocal8Bit(text))
                   .arg(event->request_code)
                   .arg(event->minor_code));
    return 0;
}

void X11Display::onBroken(Display*, void* self)
{
    auto* display = static_cast<X11Display*>(self);
    if (!display->m_broken)
        log::error(QStringLiteral("The connection to the X server was lost."));
    display->m_broken = true;
}

X11Display::ErrorTrap::ErrorTrap(X11Display& display)
    : m_display(display)
{
    if (m_display.m_trapDepth++ == 0)
        m_display.m_trappedError = 0;
}

X11Display::ErrorTrap::~ErrorTrap()
{
    if (!m_display.m_broken)
        XSync(m_display.m_display, False);
    --m_display.m_trapDepth;
}

int X11Display::ErrorTrap::sync()
{
    if (!m_display.m_broken)
        XSync(m_display.m_display, False);
    return m_display.m_trappedError;
}

bool X11Display::canObserveAndInject(const QByteArray& name)
{
    return !problem(name);
}

std::optional<QString> X11Display::problem(const QByteArray& name)
{
    const QByteArray tried = name.isEmpty() ? qgetenv("DISPLAY") : name;
    if (tried.isEmpty())
        return QStringLiteral("DISPLAY is not set, so there is no X display to use");
    const auto display = open(tried);
    const QString quoted = QStringLiteral("the X display \"%1\"").arg(QString::fromLocal8Bit(tried));
    if (!display)
        return quoted + QStringLiteral(" cannot be opened");
    if (!display->hasXInput21())
        return quoted + QStringLiteral(" lacks XInput 2.1");
    if (!display->hasXTest())
        return quoted + QStringLiteral(" lacks XTEST");
    return std::nullopt;
}

} // namespace velnora
