#pragma once

#include <curl/curl.h>

#include <QByteArrayView>
#include <QHash>
#include <QStringList>
#include <QObject>
#include <QTimer>

namespace velnora {

// What a transfer in a session hears of its easy handle. The byte hooks run inside libcurl,
// so they must not start or stop transfers directly (the session defers that) and must not
// delete the session; finished() and abandoned() run outside it.
class HttpTransferHooks {
public:
    // One header line as received, its line break included. False aborts the transfer.
    virtual bool headerLine(QByteArrayView line) = 0;
    // A piece of the body. False aborts the transfer.
    virtual bool bodyData(QByteArrayView data) = 0;
    // Fills `buffer` with the next bytes of the upload; the count given.
    virtual size_t uploadData(char* buffer, size_t size) = 0;
    // libcurl wants to send the upload again from its start; false refuses.
    virtual bool restartUpload() = 0;
    // The transfer ended with `code` and libcurl's text for it (the handle can still be asked
    // for its details).
    virtual void finished(CURL* easy, CURLcode code, const char* message) = 0;
    // The session went away with the transfer unfinished.
    virtual void abandoned() = 0;

protected:
    ~HttpTransferHooks() = default;
};

// A libcurl multi handle run by the Qt event loop (a notifier per socket and one timer): the
// connections and name lookups that a group of requests shares. A connection a request leaves
// open carries the next request to the same origin, and at most two connections per host are
// open at a time; other requests wait their turn. Nothing else is kept: no cookies, cache or
// credentials.
class HttpSession final : public QObject {
    Q_OBJECT
public:
    static constexpr int connectionsPerOrigin = 2;

    explicit HttpSession(QObject* parent = nullptr);
    ~HttpSession() override;

    // A new easy handle whose callbacks go to `hooks`; the session owns it from here on.
    CURL* open(HttpTransferHooks& hooks);
    // Puts an opened handle on the wire with these request headers, which the session keeps
    // (and frees) for as long as the handle lives.
    void start(CURL* easy, curl_slist* headers);
    // Ends a handle's transfer without reporting it; safe from inside its own hooks.
    void stop(CURL* easy);
    // Connects to `host` and `port` at these numeric addresses, in this order, instead of the
    // ones the system resolves, as an entry in /etc/hosts would (for handles opened from now on).
    void resolveAs(const QString& host, quint16 port, const QStringList& addresses);

private:
    struct Transfer;
    struct Socket;

    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* session, void* socket);
    static int onTimer(CURLM* multi, long milliseconds, void* session);
    static size_t onHeader(char* data, size_t size, size_t count, void* transfer);
    static size_t onBody(char* data, size_t size, size_t count, void* transfer);
    static size_t onUpload(char* buffer, size_t size, size_t count, void* transfer);
    static int onSeek(void* transfer, curl_off_t offset, int origin);

    void watch(curl_socket_t fd, int what, Socket* socket);
    void act(curl_socket_t fd, int events);
    // Runs what was asked for inside libcurl, then reports ended transfers.
    void settle();
    void remove(CURL* easy);

    CURLM* m_multi;
    QTimer m_timer;
    QHash<CURL*, Transfer*> m_transfers;
    QList<CURL*> m_toStart;
    QList<CURL*> m_toRemove;
    curl_slist* m_resolve = nullptr;
    int m_inside = 0;
};

} // namespace velnora
