#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <chrono>
#include <utility>

namespace velnora {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the first header called `name` (case-insensitive); empty when there is none.
QByteArray headerValue(const HttpHeaders& headers, QByteArrayView name);

// A request as a wire format defines it: method, address, headers and its own time-out.
struct HttpRequest {
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    std::chrono::milliseconds timeout{60000};

    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
};

} // namespace velnora
