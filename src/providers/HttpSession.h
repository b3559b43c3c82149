#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractSocket;
class QUrl;

namespace velnora {

// The connections a group of requests shares: one a request leaves open is kept for the next
// request to the same scheme, host and port (so a warm-up's connection carries the upload), and
// at most two requests to one origin are on the wire at a time; the others wait their turn.
// Nothing else is kept: no cookies, cache or credentials.
class HttpSession final : public QObject {
    Q_OBJECT
public:
    explicit HttpSession(QObject* parent = nullptr);
    ~HttpSession() override;

    static constexpr int connectionsPerOrigin = 2;

    // A turn on the wire for `requester` to the origin of `url`: true when it may go at once;
    // otherwise `go` is called once a turn is free (from inside the release() that frees it).
    // Every turn granted is given back with release(); a requester that stops waiting withdraws.
    bool claim(const QUrl& url, QObject* requester, std::function<void()> go);
    void release(const QUrl& url);
    void withdraw(QObject* requester);

    // An open idle connection to the origin of `url`, now the caller's; nullptr when none is kept.
    QAbstractSocket* reuse(const QUrl& url);
    // Keeps an open connection, idle between requests, for the next request to its origin.
    void keep(const QUrl& url, QAbstractSocket* socket);

    static QString origin(const QUrl& url);

private:
    struct Idle {
        QString origin;
        QPointer<QAbstractSocket> socket;
    };
    struct Waiting {
        QString origin;
        QObject* requester;
        std::function<void()> go;
    };
    void forget(QAbstractSocket* socket);

    QList<Idle> m_idle;
    QHash<QString, int> m_busy;
    QList<Waiting> m_waiting;
};

} // namespace velnora
