/*
 * Reads the X server's XKB keymap through libxkbcommon, using a separate connection, to answer two
 * questions: what a key types with no modifiers in the current group, and whether some key reaches
 * a given keysym using at most Shift. Keymap and group changes arrive as XKB events and only mark
 * the cached keymap stale. Each query first drains those events through current(), and load
 * compiles a new keymap and reads the effective group only when needed. If the display or the XKB
 * extension is missing, every query answers nothing or false.
 */
#include "desktop/x11/X11KeyboardLayout.h"

#include "common/Log.h"
#include "desktop/x11/X11Display.h"
#include "desktop/x11/X11KeyCodes.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace velnora {

X11KeyboardLayout::X11KeyboardLayout(QByteArray displayName, QObject* parent)
    : QObject(parent)
    , m_displayName(std::move(displayName))
    , m_display(X11Display::open(m_displayName))
    , m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
    if (!m_display) {
        // The service's start-up line says which display was tried and why it cannot be used.
        log::journal(QStringLiteral("The keyboard layout cannot be read: no X display."), log::Level::Error);
        return;
    }
    xcb_connection_t* connection = XGetXCBConnection(m_display->get());
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        log::error(QStringLiteral("The keyboard layout cannot be read: the X server lacks XKB."));
        // Dropping the connection when XKB is missing makes every later query fail early instead
        // of reaching libxkbcommon without the extension.
        m_display.reset();
        return;
    }
    m_device = xkb_x11_get_core_keyboard_device_id(connection);
    const unsigned events = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask;
    XkbSelectEvents(m_display->get(), XkbUseCoreKbd, events, events);
    // Among state changes, only a change of layout group is asked for; modifier presses raise no
    // events.
    XkbSelectEventDetails(m_display->get(), XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask, XkbGroupStateMask);
    XFlush(m_display->get());
    m_notifier = std::make_unique<QSocketNotifier>(m_display->fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        readEvents();
        // A hung-up socket stays readable for ever: once the connection is gone, stop listening.
        if (m_display->isBroken())
            m_notifier->setEnabled(false);
    });
}

X11KeyboardLayout::~X11KeyboardLayout()
{
    m_notifier.reset();
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::optional<QString> X11KeyboardLayout::character(qint64 keyCode) const
{
    const auto keycode = X11KeyCodes::toX11(keyCode);
    if (!keycode)
        return std::nullopt;
    if (!current())
        return std::nullopt;
    xkb_state* state = xkb_state_new(m_keymap);
    if (!state)
        return std::nullopt;
    // The state carries only the cached group and no modifiers, so the character is the one typed
    // with the key alone.
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, m_group);
    char text[64] = {};
    const int length = xkb_state_key_get_utf8(state, xkb_keycode_t(*keycode), text, sizeof text);
    xkb_state_unref(state);
    // A length of zero means the key types no text, for example a modifier or a dead key.
    if (length <= 0)
        return std::nullopt;
    return QString::fromUtf8(text, length);
}

bool X11KeyboardLayout::produces(quint32 keysym) const
{
    if (!current())
        return false;
    xkb_state* state = xkb_state_new(m_keymap);
    if (!state)
        return false;
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, m_group);
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(m_keymap, XKB_MOD_NAME_SHIFT);
    // If the keymap defines no Shift modifier, the mask is 0, and only a level reached with no
    // modifiers at all counts.
    const xkb_mod_mask_t shift = shiftIndex == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << shiftIndex;
    bool found = false;
    const xkb_keycode_t last = xkb_keymap_max_keycode(m_keymap);
    // The scan goes over every keycode and level of the current group and stops at the first
    // match.
    for (xkb_keycode_t key = xkb_keymap_min_keycode(m_keymap); key <= last && !found; ++key) {
        const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
        if (layout == XKB_LAYOUT_INVALID)
            continue;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, key, layout);
        for (xkb_level_index_t level = 0; level < levels && !found; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, level, &syms);
            // Only a level producing exactly this single keysym counts; a level that yields
            // several keysyms is skipped.
            if (count != 1 || syms[0] != keysym)
                continue;
            // The desktop presses Shift for a keysym on the second level; any other modifier
            // (AltGr, a level-five key) it may not.
            xkb_mod_mask_t masks[8];
            const size_t maskCount = xkb_keymap_key_get_mods_for_level(m_keymap, key, layout, level, masks, 8);
            for (size_t i = 0; i < maskCount && !found; ++i)
                found = (masks[i] & ~shift) == 0;
        }
    }
    xkb_state_unref(state);
    return found;
}

bool X11KeyboardLayout::current() const
{
    readEvents();
    // m_stale starts true, so the first query always loads. If loading fails the cached keymap is
    // kept but the query still reports failure, and the next query tries to load again.
    return !m_stale || load();
}

// Any keymap or group change makes the keymap stale; it is read again when next needed.
void X11KeyboardLayout::readEvents() const
{
    if (!m_display || m_display->isBroken())
        return;
    Display* display = m_display->get();
    // Every pending event is consumed here. Only XKB events matter, and since any XKB notice marks
    // the keymap stale, a group switch also leads to a reload.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == m_display->xkbEventBase())
            m_stale = true;
    }
}

bool X11KeyboardLayout::load() const
{
    if (!m_display || m_display->isBroken() || !m_context)
        return false;
    xcb_connection_t* connection = XGetXCBConnection(m_display->get());
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(m_context, connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection, m_device);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    // The effective group is read at load time only; the character and produces queries fix their
    // states to it.
    m_group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    // The old keymap is released only after the new one is complete, so a failed load leaves the
    // previous one in place.
    xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_stale = false;
    return true;
}

} // namespace velnora
