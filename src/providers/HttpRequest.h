#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <utility>

namespace velnora {

// A request as a wire format defines it: method, address, headers and its own time-out.
struct HttpRequest {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds timeout{60000};

    QByteArray header(const QByteArray& name) const;
};

} // namespace velnora
