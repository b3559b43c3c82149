#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

namespace velnora {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the first header called `name` (case-insensitive); empty when there is none.
QByteArray headerValue(const HttpHeaders& headers, QByteArrayView name);

// Reads one HTTP/1.1 response from a connection's bytes as they arrive: the status line and
// headers, then the body however it is framed (a length, chunks, or the connection's end).
// It holds no more than one line of framing at a time: body bytes go straight to the caller,
// so the caller's limits apply while a body is received, never after.
class HttpResponseReader {
public:
    enum class State { head, body, complete, malformed, cutShort };

    // `bodyless`: the request was a HEAD, so no answer to it has a body.
    explicit HttpResponseReader(bool bodyless);

    // Takes the next bytes of the connection; the body's own bytes (without chunk framing) are
    // appended to `body`. Bytes after a complete response are not part of it.
    void read(QByteArrayView bytes, QByteArray& body);
    // The connection ended: that ends a body framed by the connection's end, and cuts anything
    // else that had not ended short.
    void closed();

    State state() const { return m_state; }
    bool hasHead() const { return m_state != State::head && m_status > 0; }
    // Whether any byte of a response arrived.
    bool started() const { return m_started; }
    int status() const { return m_status; }
    const HttpHeaders& headers() const { return m_headers; }
    // What was wrong with a malformed response, for the log.
    const char* problem() const { return m_problem; }
    // Whether the connection can carry another request once this response is complete.
    bool keepsConnection() const;

private:
    enum class Step { statusLine, headerLine, lengthBody, closeBody, chunkSize, chunkData, chunkEnd, trailerLine };

    // Collects one line; true when `line` holds a whole one (without its line break).
    bool takeLine(QByteArrayView& bytes, QByteArray& line, qsizetype limit);
    void statusLine(const QByteArray& line);
    void headerLine(const QByteArray& line);
    void headEnded();
    void chunkSize(const QByteArray& line);
    void fail(const char* problem);
    void end();

    bool m_bodyless;
    State m_state = State::head;
    Step m_step = Step::statusLine;
    bool m_started = false;
    int m_status = 0;
    bool m_http11 = false;
    bool m_reusable = true;
    HttpHeaders m_headers;
    qsizetype m_headSize = 0;
    QByteArray m_line;
    qint64 m_left = 0;
    const char* m_problem = "";
};

} // namespace velnora
