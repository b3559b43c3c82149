#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractSocket;
class QUrl;

namespace velnora {

// The connections a group of requests shares: one a request leaves open is kept for the next
// request to the same scheme, host and port (so a warm-up's connection carries the upload).
// Nothing else is kept: no cookies, cache or credentials.
class HttpSession final : public QObject {
    Q_OBJECT
public:
    explicit HttpSession(QObject* parent = nullptr);
    ~HttpSession() override;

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
    void forget(QAbstractSocket* socket);

    QList<Idle> m_idle;
};

} // namespace velnora
