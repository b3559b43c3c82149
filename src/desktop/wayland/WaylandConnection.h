#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_data_control_manager_v1;

namespace velnora {

// A client connection to the compositor of its own (apart from Qt's), with the globals it
// advertises and the first seat, virtual-keyboard manager and data-control manager bound.
class WaylandConnection {
public:
    // Null when no compositor answers; `name` empty means $WAYLAND_DISPLAY.
    static std::unique_ptr<WaylandConnection> open(const QByteArray& name = {});
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return m_display; }
    const QStringList& globals() const { return m_globals; }
    wl_seat* seat() const { return m_seat; }
    zwp_virtual_keyboard_manager_v1* virtualKeyboards() const { return m_virtualKeyboards; }
    zwlr_data_control_manager_v1* dataControl() const { return m_dataControl; }
    // Whether the seat has a keyboard, as of the last event the connection read.
    bool seatHasKeyboard() const;
    // The compositor ended the connection or reported a protocol error.
    bool isBroken() const;

private:
    explicit WaylandConnection(wl_display* display);
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t);
    static void seatCapabilities(void* data, wl_seat* seat, uint32_t capabilities);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    QStringList m_globals;
    wl_seat* m_seat = nullptr;
    uint32_t m_seatCapabilities = 0;
    zwp_virtual_keyboard_manager_v1* m_virtualKeyboards = nullptr;
    zwlr_data_control_manager_v1* m_dataControl = nullptr;
};

} // namespace velnora
