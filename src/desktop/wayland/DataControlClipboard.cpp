#include "desktop/wayland/DataControlClipboard.h"

#include "common/Log.h"
#include "desktop/wayland/WaylandConnection.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QElapsedTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace velnora {
namespace {

using namespace std::chrono_literals;

// How long an application may take to hand over one format of its clipboard, or to take ours:
// one that never does must not hang the service.
constexpr std::chrono::milliseconds transferLimit = 2s;

// The types text is offered in: Wayland's, and the X names applications still ask for.
const QByteArray textTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};
// KDE's mark of text a clipboard history must not keep: the transcript is only lent to the paste,
// and a history that left it alone does not read it, so a read means the window pasted.
const QByteArray historyHint = "x-kde-passwordManagerHint";

bool isTextType(const QByteArray& type)
{
    return std::find(std::begin(textTypes), std::end(textTypes), type) != std::end(textTypes);
}

// Waits until `fd` is ready for `events`; false when the limit passed first.
bool await(int fd, short events, const QElapsedTimer& started)
{
    const qint64 left = transferLimit.count() - started.elapsed();
    if (left <= 0)
        return false;
    pollfd poller{fd, events, 0};
    int ready;
    do
        ready = poll(&poller, 1, int(left));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Writes all of `bytes` to an application's pipe and closes it. A reader that went away must not
// end the service with SIGPIPE: the signal is held back and discarded here.
void writeAndClose(int fd, const QByteArray& bytes)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    QElapsedTimer started;
    started.start();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count > 0)
            written += count;
        else if (count < 0 && errno == EAGAIN && await(fd, POLLOUT, started))
            continue;
        else if (count < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fd);
    const timespec now{};
    while (sigtimedwait(&pipeSignal, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

struct DataControlClipboard::Source {
    zwlr_data_control_source_v1* handle = nullptr;
    Contents contents;
    // Whether it holds the user's own contents, given back.
    bool isUsers = false;
    // Runs once an application has read its text.
    std::function<void()> served;
};

std::unique_ptr<DataControlClipboard> DataControlClipboard::open(const QByteArray& display)
{
    auto connection = WaylandConnection::open(display);
    if (!connection || !connection->dataControl() || !connection->seat())
        return nullptr;
    std::unique_ptr<DataControlClipboard> clipboard(new DataControlClipboard(std::move(connection)));
    // The clipboard's current contents arrive as the device's first selection.
    if (wl_display_roundtrip(clipboard->m_connection->display()) < 0)
        return nullptr;
    return clipboard;
}

DataControlClipboard::DataControlClipboard(std::unique_ptr<WaylandConnection> connection)
    : m_connection(std::move(connection))
{
    static const zwlr_data_control_device_v1_listener deviceListener{
        &DataControlClipboard::onDataOffer, &DataControlClipboard::onSelection, &DataControlClipboard::onFinished,
        [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}};
    m_device = zwlr_data_control_manager_v1_get_data_device(m_connection->dataControl(), m_connection->seat());
    zwlr_data_control_device_v1_add_listener(m_device, &deviceListener, this);
    // Applications ask for what this process put on the clipboard at any time.
    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_connection->display()), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { dispatch(); });
}

DataControlClipboard::~DataControlClipboard()
{
    m_notifier.reset();
    dropSource();
    for (auto offer = m_offers.cbegin(); offer != m_offers.cend(); ++offer)
        zwlr_data_control_offer_v1_destroy(offer.key());
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
    flush();
}

void DataControlClipboard::dispatch()
{
    if (wl_display_dispatch(m_connection->display()) < 0) {
        log::error(QStringLiteral("The compositor ended Velnora's clipboard connection."));
        m_notifier->setEnabled(false);
    }
}

void DataControlClipboard::flush() { wl_display_flush(m_connection->display()); }

QList<QByteArray> DataControlClipboard::offeredTypes()
{
    // Whatever changed on the clipboard since it was last heard is heard first.
    wl_display_roundtrip(m_connection->display());
    return m_selection ? m_offers.value(m_selection) : QList<QByteArray>();
}

void DataControlClipboard::save()
{
    const QList<QByteArray> types = offeredTypes();
    if (m_source) {
        // Still on the clipboard: what this process holds there is all there is.
        if (m_source->isUsers)
            m_saved = m_source->contents;
        return;
    }
    m_saved.clear();
    for (const QByteArray& type : types) {
        const QByteArray data = receive(m_selection, type);
        if (!data.isNull())
            m_saved.append({type, data});
    }
}

QByteArray DataControlClipboard::receive(zwlr_data_control_offer_v1* offer, const QByteArray& type)
{
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    zwlr_data_control_offer_v1_receive(offer, type.constData(), pipe[1]);
    flush();
    close(pipe[1]);
    QElapsedTimer started;
    started.start();
    QByteArray data("");
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(pipe[0], buffer, sizeof buffer);
        if (count > 0) {
            data.append(buffer, count);
        } else if (count == 0) {
            break;
        } else if (errno != EINTR && (errno != EAGAIN || !await(pipe[0], POLLIN, started))) {
            log::error(QStringLiteral("The clipboard's owner did not hand over its %1 contents; they are not kept.")
                           .arg(QString::fromLatin1(type)));
            data = QByteArray();
            break;
        }
    }
    close(pipe[0]);
    return data;
}

bool DataControlClipboard::offer(const QString& text, std::function<void()> served)
{
    if (m_connection->isBroken() || !m_device)
        return false;
    Contents contents;
    for (const QByteArray& type : textTypes)
        contents.append({type, text.toUtf8()});
    contents.append({historyHint, QByteArrayLiteral("secret")});
    hold(std::move(contents), std::move(served));
    return true;
}

void DataControlClipboard::restore()
{
    if (!m_device)
        return;
    if (m_saved.isEmpty()) {
        dropSource();
        zwlr_data_control_device_v1_set_selection(m_device, nullptr);
        flush();
        return;
    }
    hold(std::exchange(m_saved, {}));
    m_source->isUsers = true;
}

void DataControlClipboard::hold(Contents contents, std::function<void()> served)
{
    static const zwlr_data_control_source_v1_listener sourceListener{&DataControlClipboard::onSend,
                                                                     &DataControlClipboard::onCancelled};
    dropSource();
    m_source = std::make_unique<Source>();
    m_source->handle = zwlr_data_control_manager_v1_create_data_source(m_connection->dataControl());
    m_source->contents = std::move(contents);
    m_source->served = std::move(served);
    zwlr_data_control_source_v1_add_listener(m_source->handle, &sourceListener, this);
    for (const Format& format : m_source->contents)
        zwlr_data_control_source_v1_offer(m_source->handle, format.type.constData());
    zwlr_data_control_device_v1_set_selection(m_device, m_source->handle);
    flush();
}

void DataControlClipboard::dropSource()
{
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source->handle);
    m_source.reset();
}

void DataControlClipboard::onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    static const zwlr_data_control_offer_v1_listener offerListener{&DataControlClipboard::onOfferType};
    static_cast<DataControlClipboard*>(data)->m_offers.insert(offer, {});
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, data);
}

void DataControlClipboard::onOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* type)
{
    auto* self = static_cast<DataControlClipboard*>(data);
    const auto types = self->m_offers.find(offer);
    if (types != self->m_offers.end() && !types->contains(type))
        types->append(QByteArray(type));
}

// A new selection replaces the offer of the one before.
void DataControlClipboard::onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    auto* self = static_cast<DataControlClipboard*>(data);
    if (self->m_selection && self->m_selection != offer) {
        self->m_offers.remove(self->m_selection);
        zwlr_data_control_offer_v1_destroy(self->m_selection);
    }
    self->m_selection = offer;
}

void DataControlClipboard::onFinished(void* data, zwlr_data_control_device_v1*)
{
    log::error(QStringLiteral("The compositor took back Velnora's access to the clipboard."));
    auto* self = static_cast<DataControlClipboard*>(data);
    zwlr_data_control_device_v1_destroy(self->m_device);
    self->m_device = nullptr;
}

void DataControlClipboard::onSend(void* data, zwlr_data_control_source_v1* handle, const char* type, int32_t fd)
{
    auto* self = static_cast<DataControlClipboard*>(data);
    Source* source = self->m_source.get();
    if (!source || source->handle != handle) {
        close(fd);
        return;
    }
    QByteArray bytes;
    for (const Format& format : source->contents) {
        if (format.type == type)
            bytes = format.data;
    }
    writeAndClose(fd, bytes);
    // Only once the application holds all of the text has it been read; every read is told, as
    // a clipboard manager's copy may come before the paste.
    if (source->served && isTextType(type))
        source->served();
}

void DataControlClipboard::onCancelled(void* data, zwlr_data_control_source_v1* handle)
{
    auto* self = static_cast<DataControlClipboard*>(data);
    if (self->m_source && self->m_source->handle == handle)
        self->dropSource();
}

} // namespace velnora
