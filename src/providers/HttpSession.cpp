#include "providers/HttpSession.h"

#include <QAbstractSocket>
#include <QUrl>

namespace velnora {
namespace {

// Idle connections kept per origin; more than the requests that overlap would never be used.
constexpr int idlePerOrigin = 2;

} // namespace

HttpSession::HttpSession(QObject* parent)
    : QObject(parent)
{
}

HttpSession::~HttpSession() = default;

QString HttpSession::origin(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host().toLower() + u':'
        + QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
}

bool HttpSession::claim(const QUrl& url, QObject* requester, std::function<void()> go)
{
    const QString key = origin(url);
    if (m_busy.value(key) < connectionsPerOrigin) {
        ++m_busy[key];
        return true;
    }
    m_waiting.append({key, requester, std::move(go)});
    return false;
}

void HttpSession::release(const QUrl& url)
{
    const QString key = origin(url);
    if (--m_busy[key] <= 0)
        m_busy.remove(key);
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting[i].origin != key)
            continue;
        const Waiting next = m_waiting.takeAt(i);
        ++m_busy[key];
        next.go();
        return;
    }
}

void HttpSession::withdraw(QObject* requester)
{
    m_waiting.removeIf([requester](const Waiting& waiting) { return waiting.requester == requester; });
}

QAbstractSocket* HttpSession::reuse(const QUrl& url)
{
    const QString wanted = origin(url);
    for (qsizetype i = 0; i < m_idle.size(); ++i) {
        QAbstractSocket* socket = m_idle[i].socket;
        if (m_idle[i].origin != wanted || !socket)
            continue;
        m_idle.removeAt(i);
        socket->disconnect(this);
        socket->setParent(nullptr);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
            return socket;
        socket->deleteLater();
        --i;
    }
    return nullptr;
}

void HttpSession::keep(const QUrl& url, QAbstractSocket* socket)
{
    const QString key = origin(url);
    const auto same = std::count_if(m_idle.begin(), m_idle.end(), [&](const Idle& idle) { return idle.origin == key; });
    if (same >= idlePerOrigin) {
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    m_idle.append({key, socket});
    // An idle connection that the server closes, or that sends what nobody asked for, is done.
    const auto drop = [this, socket] { forget(socket); };
    connect(socket, &QAbstractSocket::disconnected, this, drop);
    connect(socket, &QAbstractSocket::readyRead, this, drop);
    connect(socket, &QAbstractSocket::errorOccurred, this, drop);
}

void HttpSession::forget(QAbstractSocket* socket)
{
    m_idle.removeIf([socket](const Idle& idle) { return idle.socket == socket; });
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace velnora
