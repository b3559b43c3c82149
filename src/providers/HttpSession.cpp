/*
 * Drives libcurl's multi interface from the Qt event loop. onSocket and watch turn curl's socket
 * interest into QSocketNotifiers, onTimer turns curl's timeout into a single-shot QTimer, and both
 * lead to act(), which calls curl_multi_socket_action. Each easy handle owns a Transfer holding
 * its hooks, request headers and error buffer; the static callbacks forward to the hooks only
 * while these are non-null. A caller calls open() to register and configure a handle, then start()
 * to add it. While curl is running (m_inside > 0) starts and stops are queued, and settle()
 * applies them before reporting finished transfers to their hooks.
 */
#include "providers/HttpSession.h"

#include <QSocketNotifier>

#include <cstdio>
#include <mutex>
#include <utility>

namespace velnora {

struct HttpSession::Transfer {
    // Null once the transfer is stopped or reported: its callbacks then abort.
    HttpTransferHooks* hooks;
    // Owned by the Transfer and freed in remove(), after curl no longer uses the handle.
    curl_slist* headers = nullptr;
    // Handed to curl as CURLOPT_ERRORBUFFER and passed as the message to finished().
    char error[CURL_ERROR_SIZE] = {};
};

// One per curl socket, attached with curl_multi_assign and deleted when curl reports
// CURL_POLL_REMOVE.
struct HttpSession::Socket {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

namespace {

// A notifier is switched off at once (curl may reuse its descriptor before the event loop
// runs again) and deleted later (it may be the one whose signal is being handled).
void dispose(QSocketNotifier*& notifier)
{
    // Null is allowed, since a socket may never have been watched in one direction.
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

HttpSession::HttpSession(QObject* parent)
    : QObject(parent)
{
    static std::once_flag initialised;
    // Global initialisation runs once per process however many sessions are created.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpSession::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpSession::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // Caps parallel connections per host; libcurl holds further transfers to that host until one
    // frees up.
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(connectionsPerOrigin));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // A timeout lets curl run its own timers and time-outs through the same path as socket events.
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

HttpSession::~HttpSession()
{
    m_timer.stop();
    // Keys are copied first because remove() changes m_transfers. Every hook is detached and told
    // it was abandoned before any handle is removed.
    const QList<CURL*> handles = m_transfers.keys();
    for (CURL* easy : handles) {
        Transfer* transfer = m_transfers.value(easy);
        if (HttpTransferHooks* hooks = transfer ? std::exchange(transfer->hooks, nullptr) : nullptr)
            hooks->abandoned();
    }
    for (CURL* easy : handles)
        remove(easy);
    curl_multi_cleanup(m_multi);
    // Freed only after the multi handle and every easy handle that referenced the list are gone.
    curl_slist_free_all(m_resolve);
}

CURL* HttpSession::open(HttpTransferHooks& hooks)
{
    CURL* easy = curl_easy_init();
    if (!easy)
        return nullptr;
    // The handle is registered but not yet running; only start() adds it to the multi handle.
    auto* transfer = new Transfer{&hooks};
    m_transfers.insert(easy, transfer);
    // Each callback gets the Transfer, not the hooks, so nulling Transfer::hooks silences all of
    // them.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpSession::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpSession::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpSession::onUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &HttpSession::onSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, transfer);
    // Entries from resolveAs apply only to handles opened after they were added.
    if (m_resolve)
        curl_easy_setopt(easy, CURLOPT_RESOLVE, m_resolve);
    return easy;
}

void HttpSession::start(CURL* easy, curl_slist* headers)
{
    Transfer* transfer = m_transfers.value(easy);
    // For a handle already removed no Transfer owns the list, so it is freed here.
    if (!transfer) {
        curl_slist_free_all(headers);
        return;
    }
    transfer->headers = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Adding a handle from inside a curl callback is deferred to settle().
    if (m_inside > 0)
        m_toStart.append(easy);
    else
        curl_multi_add_handle(m_multi, easy);
}

void HttpSession::stop(CURL* easy)
{
    Transfer* transfer = m_transfers.value(easy);
    if (!transfer)
        return;
    // Cleared at once so no further callback reaches the hooks, even while removal waits in
    // m_toRemove.
    transfer->hooks = nullptr;
    if (m_inside > 0)
        m_toRemove.append(easy);
    else
        remove(easy);
}

void HttpSession::resolveAs(const QString& host, quint16 port, const QStringList& addresses)
{
    QStringList listed;
    for (const QString& address : addresses)
        listed.append(address.contains(u':') ? u'[' + address + u']' : address);
    const QByteArray entry = host.toUtf8() + ':' + QByteArray::number(port) + ':' + listed.join(u',').toLatin1();
    m_resolve = curl_slist_append(m_resolve, entry.constData());
}

int HttpSession::onSocket(CURL*, curl_socket_t fd, int what, void* session, void* socket)
{
    static_cast<HttpSession*>(session)->watch(fd, what, static_cast<Socket*>(socket));
    return 0;
}

int HttpSession::onTimer(CURLM*, long milliseconds, void* session)
{
    QTimer& timer = static_cast<HttpSession*>(session)->m_timer;
    // Curl passes -1 to delete its timer; larger waits are clamped to what QTimer takes.
    if (milliseconds < 0)
        timer.stop();
    else
        timer.start(int(std::min(milliseconds, long(INT_MAX))));
    return 0;
}

size_t HttpSession::onHeader(char* data, size_t size, size_t count, void* transfer)
{
    HttpTransferHooks* hooks = static_cast<Transfer*>(transfer)->hooks;
    // Returning anything other than size * count makes curl abort the transfer, which is how a
    // false hook or a stopped transfer ends it.
    return hooks && hooks->headerLine(QByteArrayView(data, qsizetype(size * count))) ? size * count : 0;
}

size_t HttpSession::onBody(char* data, size_t size, size_t count, void* transfer)
{
    HttpTransferHooks* hooks = static_cast<Transfer*>(transfer)->hooks;
    return hooks && hooks->bodyData(QByteArrayView(data, qsizetype(size * count))) ? size * count : 0;
}

size_t HttpSession::onUpload(char* buffer, size_t size, size_t count, void* transfer)
{
    HttpTransferHooks* hooks = static_cast<Transfer*>(transfer)->hooks;
    return hooks ? hooks->uploadData(buffer, size * count) : CURL_READFUNC_ABORT;
}

int HttpSession::onSeek(void* transfer, curl_off_t offset, int origin)
{
    HttpTransferHooks* hooks = static_cast<Transfer*>(transfer)->hooks;
    // Only a rewind to the very start is allowed, and only when the hooks agree to send the body
    // again.
    return hooks && offset == 0 && origin == SEEK_SET && hooks->restartUpload() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

void HttpSession::watch(curl_socket_t fd, int what, Socket* socket)
{
    if (what == CURL_POLL_REMOVE) {
        if (socket) {
            dispose(socket->read);
            dispose(socket->write);
            delete socket;
        }
        return;
    }
    if (!socket) {
        socket = new Socket;
        curl_multi_assign(m_multi, fd, socket);
    }
    // Notifiers are created lazily and only disabled, not deleted, when curl stops wanting that
    // direction.
    const auto want = [&](QSocketNotifier*& notifier, QSocketNotifier::Type type, bool wanted, int event) {
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(fd, type, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, fd, event] { act(fd, event); });
        }
        notifier->setEnabled(true);
    };
    want(socket->read, QSocketNotifier::Read, what & CURL_POLL_IN, CURL_CSELECT_IN);
    want(socket->write, QSocketNotifier::Write, what & CURL_POLL_OUT, CURL_CSELECT_OUT);
}

void HttpSession::act(curl_socket_t fd, int events)
{
    int running = 0;
    // Counts nested curl calls so start() and stop() queue instead of changing the multi handle
    // mid-call.
    ++m_inside;
    curl_multi_socket_action(m_multi, fd, events, &running);
    --m_inside;
    settle();
}

void HttpSession::settle()
{
    if (m_inside > 0)
        return;
    // Removals come before starts, and remove() drops a handle from m_toStart, so a transfer
    // stopped before it started is never added.
    while (!m_toRemove.isEmpty() || !m_toStart.isEmpty()) {
        for (CURL* easy : std::exchange(m_toRemove, {}))
            remove(easy);
        for (CURL* easy : std::exchange(m_toStart, {}))
            curl_multi_add_handle(m_multi, easy);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        Transfer* transfer = m_transfers.value(easy);
        // The hooks may start and stop other transfers, and this one is taken out after them.
        if (HttpTransferHooks* hooks = transfer ? std::exchange(transfer->hooks, nullptr) : nullptr)
            hooks->finished(easy, code, transfer->error);
        // Removed after its hooks ran, so the handle stays valid for curl_easy_getinfo inside
        // finished().
        remove(easy);
    }
}

void HttpSession::remove(CURL* easy)
{
    // take() makes a second remove of the same handle do nothing.
    Transfer* transfer = m_transfers.take(easy);
    if (!transfer)
        return;
    // Keeps a queued start from adding a handle that is about to be cleaned up.
    m_toStart.removeAll(easy);
    curl_multi_remove_handle(m_multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(transfer->headers);
    delete transfer;
}

} // namespace velnora
