#include "desktop/evdev/EvdevDevice.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velnora {

std::unique_ptr<EvdevDevice> EvdevDevice::open(const QString& node, KeyHandler onKey, GoneHandler onGone)
{
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<EvdevDevice>(new EvdevDevice(node, fd, std::move(onKey), std::move(onGone)));
}

EvdevDevice::EvdevDevice(QString node, int fd, KeyHandler onKey, GoneHandler onGone)
    : m_node(std::move(node))
    , m_fd(fd)
    , m_onKey(std::move(onKey))
    , m_onGone(std::move(onGone))
{
    // Keys already held when we start count as held; a node that is no real device has no state.
    unsigned char state[KEY_CNT / 8 + 1] = {};
    if (::ioctl(m_fd, EVIOCGKEY(sizeof state), state) >= 0) {
        for (size_t code = 0; code < m_down.size(); ++code)
            m_down[code] = state[code / 8] >> (code % 8) & 1;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &EvdevDevice::read);
}

EvdevDevice::~EvdevDevice()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void EvdevDevice::read()
{
    input_event events[64];
    for (;;) {
        const ssize_t got = ::read(m_fd, events, sizeof events);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        // ENODEV (unplugged), an error, or the end of a node that is no character device.
        if (got <= 0) {
            m_notifier->setEnabled(false);
            if (auto gone = std::move(m_onGone))
                gone(*this); // may end this device's life
            return;
        }
        const size_t count = size_t(got) / sizeof(input_event);
        for (size_t i = 0; i < count; ++i) {
            if (events[i].type == EV_KEY && events[i].code < m_down.size())
                m_onKey(*this, events[i].code, events[i].value);
        }
    }
}

} // namespace velnora
