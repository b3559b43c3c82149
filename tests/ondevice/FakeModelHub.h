/*
 * Serves a fake model hub over a loopback HttpTestServer. The constructor installs answer() as the
 * server's handler. answer() routes each request either to the recursive tree listing of org/turbo
 * or to a file under resolvePrefix, and anything else gets 404. Entries added with add() feed both
 * the generated listing and the file bodies. setListing replaces the listing outright,
 * setHonoursRange turns partial answers off, and once() queues changes per path that are applied
 * after Range handling. fileRequests and listingRequests read the server's request log, so tests
 * can check what a downloader asked for and in what order.
 */
#pragma once

#include "ondevice/LocalModel.h"

#include "support/HttpTestServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velnora::test {

// A model hub on loopback: one repository listing and the files it names, with Range support.
// Like the real hub, it lists the SHA-256 (`lfs.oid`) of weight files, which Git LFS keeps.
class FakeHub {
public:
    // An entry whose type is not "file" is still listed, but requesting it returns 404. listSize
    // false leaves "size" out of the listing.
    struct Entry {
        QString path;
        QString type = QStringLiteral("file");
        QByteArray bytes{};
        bool listSize = true;
    };

    FakeHub()
    {
        m_server.setHandler([this](const HttpTestServer::Request& request) { return answer(request); });
    }

    // The hub names both repositories, but only org/turbo is answered. Requests for the other
    // repository match neither the listing path nor resolvePrefix, so they get 404.
    ModelHub hub() const { return {m_server.url(), QStringLiteral("org/turbo"), QStringLiteral("org/accurate")}; }
    HttpTestServer& server() { return m_server; }

    // Duplicate paths are all listed, but both file lookups and bytes() use the first match.
    void add(Entry entry) { m_entries.push_back(std::move(entry)); }
    // The next request for `path` gets `shape` applied to its normal answer.
    void once(const QString& path, std::function<void(HttpTestServer::Response&)> shape) { m_once[path].push_back(std::move(shape)); }
    void setListing(HttpTestServer::Response response) { m_listing = std::move(response); }
    void setHonoursRange(bool honours) { m_honoursRange = honours; }

    // An unknown path gives an empty array.
    QByteArray bytes(const QString& path) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.path == path)
                return entry.bytes;
        }
        return {};
    }
    // The file paths requested, in order, with the Range header of each.
    QList<std::pair<QString, QByteArray>> fileRequests() const
    {
        QList<std::pair<QString, QByteArray>> requests;
        for (const auto& request : m_server.requests()) {
            // The path is percent-decoded, so it can be compared with Entry::path as the
            // downloader named it.
            if (request.path.startsWith(resolvePrefix))
                requests.append({QUrl::fromPercentEncoding(request.path.mid(resolvePrefix.size())), request.header("Range")});
        }
        return requests;
    }
    int listingRequests() const
    {
        int count = 0;
        for (const auto& request : m_server.requests())
            count += request.path.startsWith("/api/models/") ? 1 : 0;
        return count;
    }

    static inline const QByteArray resolvePrefix = "/org/turbo/resolve/main/";

private:
    HttpTestServer::Response answer(const HttpTestServer::Request& request)
    {
        HttpTestServer::Response response;
        // The listing answers only this exact path with the exact query "recursive=true"; any
        // other query falls through to 404.
        if (request.path == "/api/models/org/turbo/tree/main" && request.query == "recursive=true") {
            // A response set through setListing is returned as it stands, ignoring the entries.
            if (m_listing)
                return *m_listing;
            QJsonArray listing;
            for (const Entry& entry : m_entries) {
                QJsonObject object{{QStringLiteral("path"), entry.path}, {QStringLiteral("type"), entry.type},
                                   {QStringLiteral("oid"), QStringLiteral("0123")}};
                // Size is reported only for files with listSize set, so a directory never has one.
                if (entry.listSize && entry.type == u"file")
                    object.insert(QStringLiteral("size"), entry.bytes.size());
                // Only .safetensors and .bin entries get an lfs object: the lowercase hex SHA-256
                // of their bytes plus their size.
                if (entry.path.endsWith(u".safetensors") || entry.path.endsWith(u".bin")) {
                    const QByteArray digest = QCryptographicHash::hash(entry.bytes, QCryptographicHash::Sha256).toHex();
                    object.insert(QStringLiteral("lfs"), QJsonObject{{QStringLiteral("oid"), QString::fromLatin1(digest)},
                                                                     {QStringLiteral("size"), entry.bytes.size()}});
                }
                listing.append(object);
            }
            response.body = QJsonDocument(listing).toJson(QJsonDocument::Compact);
            return response;
        }
        if (!request.path.startsWith(resolvePrefix)) {
            response.status = 404;
            return response;
        }
        const QString path = QUrl::fromPercentEncoding(request.path.mid(resolvePrefix.size()));
        const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == path; });
        // A directory entry is refused with 404, the same as a missing path.
        if (entry == m_entries.end() || entry->type != u"file") {
            response.status = 404;
            return response;
        }
        response.body = entry->bytes;
        const QByteArray range = request.header("Range");
        // Only the open-ended form "bytes=N-" is honoured. "bytes=0-99" or a missing header gets
        // the whole body with the default status.
        if (m_honoursRange && range.startsWith("bytes=") && range.endsWith('-')) {
            // The slice drops "bytes=" and the trailing '-', so "bytes=100-" gives 100. Text that
            // is not a number converts to 0, which serves the whole body as 206.
            const qint64 from = range.mid(6, range.size() - 7).toLongLong();
            // A start at or past the end gets 416 with no body, for example "bytes=10-" on a
            // 10-byte file.
            if (from >= entry->bytes.size()) {
                response.status = 416;
                response.body.clear();
            } else {
                response.status = 206;
                response.body = entry->bytes.mid(from);
                // For a 10-byte file requested from 4 this gives "bytes 4-9/10".
                response.headers.append({"Content-Range", "bytes " + QByteArray::number(from) + '-'
                                         + QByteArray::number(entry->bytes.size() - 1) + '/'
                                         + QByteArray::number(entry->bytes.size())});
            }
        }
        // A queued change runs last, so it can override the status, body or headers. Changes are
        // used first in, first out, one per request for that path.
        if (auto shapes = m_once.find(path); shapes != m_once.end() && !shapes->second.empty()) {
            shapes->second.front()(response);
            shapes->second.pop_front();
        }
        return response;
    }

    HttpTestServer m_server;
    std::vector<Entry> m_entries;
    std::map<QString, std::deque<std::function<void(HttpTestServer::Response&)>>> m_once;
    std::optional<HttpTestServer::Response> m_listing;
    bool m_honoursRange = true;
};

} // namespace velnora::test
