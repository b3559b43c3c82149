#include "desktop/x11/X11CompositorWatch.h"

#include "desktop/x11/X11Display.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace velnora {

std::unique_ptr<X11CompositorWatch> X11CompositorWatch::open(const QByteArray& name)
{
    auto display = X11Display::open(name);
    if (!display)
        return nullptr;
    Display* x = display->get();
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(x, &eventBase, &errorBase))
        return nullptr;
    const QByteArray selectionName = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(x));
    const Atom selection = XInternAtom(x, selectionName.constData(), False);
    XFixesSelectSelectionInput(x, DefaultRootWindow(x), selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                   | XFixesSelectionClientCloseNotifyMask);
    return std::unique_ptr<X11CompositorWatch>(new X11CompositorWatch(std::move(display), selection, eventBase));
}

X11CompositorWatch::X11CompositorWatch(std::unique_ptr<X11Display> display, unsigned long selection, int fixesEventBase)
    : m_display(std::move(display))
    , m_notifier(std::make_unique<QSocketNotifier>(m_display->fd(), QSocketNotifier::Read))
    , m_selection(selection)
    , m_fixesEventBase(fixesEventBase)
{
    // Selected before the owner is read, so a compositor starting in between is not missed.
    m_active = XGetSelectionOwner(m_display->get(), m_selection) != None;
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { read(); });
    readQueuedLater();
}

// A reply read from the socket can bring events along; they wait in Xlib's queue, where the
// socket notifier does not see them.
void X11CompositorWatch::readQueuedLater()
{
    if (XEventsQueued(m_display->get(), QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, &X11CompositorWatch::read, Qt::QueuedConnection);
}

X11CompositorWatch::~X11CompositorWatch() = default;

void X11CompositorWatch::read()
{
    Display* display = m_display->get();
    bool changed = false;
    while (!m_display->isBroken() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        changed = changed || event.type == m_fixesEventBase + XFixesSelectionNotify;
    }
    if (m_display->isBroken()) {
        // The display is gone with its compositor; the service ends with it.
        m_notifier->setEnabled(false);
        return;
    }
    if (!changed)
        return;
    // The owner read now, not the event's: events can lag behind a quick stop and start.
    const bool active = XGetSelectionOwner(display, m_selection) != None;
    readQueuedLater();
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

} // namespace velnora
