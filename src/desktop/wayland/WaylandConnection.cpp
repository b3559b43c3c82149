#include "desktop/wayland/WaylandConnection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace velnora {

std::unique_ptr<WaylandConnection> WaylandConnection::open(const QByteArray& name)
{
    wl_display* display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    if (wl_display_roundtrip(display) < 0)
        return nullptr;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display)
    : m_display(display)
    , m_registry(wl_display_get_registry(display))
{
    static const wl_registry_listener listener{&WaylandConnection::announce, [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(m_registry, &listener, this);
}

WaylandConnection::~WaylandConnection()
{
    if (m_virtualKeyboards)
        zwp_virtual_keyboard_manager_v1_destroy(m_virtualKeyboards);
    if (m_dataControl)
        zwlr_data_control_manager_v1_destroy(m_dataControl);
    if (m_seat)
        wl_seat_destroy(m_seat);
    wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

bool WaylandConnection::isBroken() const { return wl_display_get_error(m_display) != 0; }

bool WaylandConnection::seatHasKeyboard() const { return m_seatCapabilities & WL_SEAT_CAPABILITY_KEYBOARD; }

void WaylandConnection::seatCapabilities(void* data, wl_seat*, uint32_t capabilities)
{
    static_cast<WaylandConnection*>(data)->m_seatCapabilities = capabilities;
}

void WaylandConnection::announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
                                 uint32_t /*version*/)
{
    auto* self = static_cast<WaylandConnection*>(data);
    self->m_globals.append(QString::fromLatin1(interface));
    if (!self->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        static const wl_seat_listener listener{&WaylandConnection::seatCapabilities, [](void*, wl_seat*, const char*) {}};
        wl_seat_add_listener(self->m_seat, &listener, self);
    } else if (!self->m_virtualKeyboards && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        self->m_virtualKeyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (!self->m_dataControl && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        self->m_dataControl = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}

} // namespace velnora
