/*
 * Parses one HTTP/1 response incrementally as connection bytes arrive, so a caller can feed any
 * split of the stream across calls to read(). read() drives a Step machine while State is head or
 * body, and takeLine keeps a partial line in m_line between calls. statusLine and headerLine build
 * the head; headEnded chooses the framing (none, length, chunks or connection end), and the body
 * steps append payload straight to the caller's buffer. fail() and end() set the terminal states
 * that stop the loop. closed() must be called when the connection ends, and keepsConnection is
 * only meaningful after that or after completion.
 */
#include "providers/HttpResponseReader.h"

#include <algorithm>

namespace velnora {
namespace {

// Status line, headers and trailers together; real servers send a few kilobytes at most.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// A chunk-size line with its extensions.
constexpr qsizetype maxChunkLine = 4 * 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The comma-separated elements of every header called `name`, trimmed, empty ones left out.
QList<QByteArray> elements(const HttpHeaders& headers, QByteArrayView name)
{
    QList<QByteArray> found;
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Example: `Connection: keep-alive, close` plus a second `Connection: Upgrade` gives
        // keep-alive, close and Upgrade in header order.
        for (const QByteArray& part : value.split(',')) {
            const QByteArray element = part.trimmed();
            if (!element.isEmpty())
                found.append(element);
        }
    }
    return found;
}

} // namespace

// Only the first match counts; later headers with the same name are ignored.
QByteArray headerValue(const HttpHeaders& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResponseReader::HttpResponseReader(bool bodyless)
    : m_bodyless(bodyless)
{
}

bool HttpResponseReader::keepsConnection() const
{
    // Malformed or cut-short responses never keep the connection, even when m_reusable is still
    // true.
    return m_state == State::complete && m_reusable;
}

void HttpResponseReader::read(QByteArrayView bytes, QByteArray& body)
{
    // Set before parsing, so a response rejected at its first byte still counts as started.
    if (!bytes.isEmpty())
        m_started = true;
    QByteArray line;
    // Once the state leaves head and body the loop stops, and whatever bytes remain are left
    // unread for the check below.
    while (!bytes.isEmpty() && (m_state == State::head || m_state == State::body)) {
        switch (m_step) {
        case Step::statusLine:
        case Step::headerLine:
        case Step::trailerLine:
            // The limit shrinks as m_headSize grows, so the status line, headers and trailers
            // share one 64 KiB budget. A false return means the bytes ran out mid-line (the piece
            // waits in m_line) or the line was too long (state becomes malformed); either way the
            // loop ends.
            if (!takeLine(bytes, line, maxHeadBytes - m_headSize))
                break;
            // Two is added for the line break, whether it arrived as CRLF or a bare LF.
            m_headSize += line.size() + 2;
            if (m_step == Step::statusLine)
                statusLine(line);
            else if (m_step == Step::headerLine)
                headerLine(line);
            else if (line.isEmpty())
                end();
            else if (line.indexOf(':') <= 0)
                fail("a trailer line without a name");
            break;
        case Step::lengthBody:
        case Step::chunkData: {
            // m_left is clamped to what arrived: with 10 bytes left and 4 received, 4 are appended
            // and 6 stay owed.
            const qsizetype size = qsizetype(std::min<qint64>(m_left, bytes.size()));
            body.append(bytes.first(size));
            bytes = bytes.sliced(size);
            m_left -= size;
            if (m_left == 0) {
                if (m_step == Step::lengthBody)
                    end();
                else
                    m_step = Step::chunkEnd;
            }
            break;
        }
        case Step::closeBody:
            // A body framed by the connection's end takes every byte until closed() is called.
            body.append(bytes);
            bytes = {};
            break;
        case Step::chunkSize:
            if (takeLine(bytes, line, maxChunkLine))
                chunkSize(line);
            break;
        case Step::chunkEnd:
            if (!takeLine(bytes, line, maxChunkLine))
                break;
            // The CRLF must follow the chunk data at once; any other text means the chunk ran past
            // its stated size.
            if (line.isEmpty())
                m_step = Step::chunkSize;
            else
                fail("chunk data longer than its size");
            break;
        }
    }
    // Nothing was asked for that these could answer: the connection is out of step.
    if (m_state == State::complete && !bytes.isEmpty())
        m_reusable = false;
}

void HttpResponseReader::closed()
{
    // A close-delimited body completes here; a response still in its head or a length- or
    // chunk-framed body becomes cutShort, and complete or malformed states stay as they are.
    if (m_state == State::body && m_step == Step::closeBody)
        end();
    else if (m_state == State::head || m_state == State::body)
        m_state = State::cutShort;
}

bool HttpResponseReader::takeLine(QByteArrayView& bytes, QByteArray& line, qsizetype limit)
{
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype taken = end < 0 ? bytes.size() : end;
    // Checked before appending, so m_line never grows beyond the limit; the line break itself is
    // not counted.
    if (m_line.size() + taken > limit) {
        fail("a line longer than any server sends");
        return false;
    }
    m_line.append(bytes.first(taken));
    if (end < 0) {
        bytes = {};
        return false;
    }
    bytes = bytes.sliced(end + 1);
    // Only a '\r' right before the '\n' is dropped, so both CRLF and bare LF end a line.
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    line = std::exchange(m_line, QByteArray());
    return true;
}

void HttpResponseReader::statusLine(const QByteArray& line)
{
    // "HTTP/1.1 200 OK", the reason being optional.
    const bool shaped = line.startsWith("HTTP/1.") && line.size() >= 12 && isDigit(line[7]) && line[8] == ' '
        && isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11]) && (line.size() == 12 || line[12] == ' ');
    const int status = shaped ? line.mid(9, 3).toInt() : 0;
    // The shape check allows 000 to 999; this rejects codes such as 099 or 600, and an unshaped
    // line arrives here as 0.
    if (status < 100 || status > 599) {
        fail("no HTTP/1 status line");
        return;
    }
    m_status = status;
    // HTTP/1.0 answers leave m_http11 false, which makes the connection unreusable in headEnded.
    m_http11 = line[7] != '0';
    // Discards the headers of any interim 1xx answer that came before this status line.
    m_headers.clear();
    m_step = Step::headerLine;
}

void HttpResponseReader::headerLine(const QByteArray& line)
{
    if (line.isEmpty()) {
        headEnded();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    // Folded continuation lines and names containing spaces or tabs are rejected; the name is
    // stored untrimmed and the value trimmed.
    if (line[0] == ' ' || line[0] == '\t') {
        fail("a folded header line");
    } else if (colon <= 0 || line.left(colon).contains(' ') || line.left(colon).contains('\t')) {
        fail("a header line without a name");
    } else {
        m_headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
}

void HttpResponseReader::headEnded()
{
    // For a 1xx other than 101 the state stays head and the next status line starts a fresh
    // answer.
    if (m_status < 200) {
        // An interim answer; the real one follows. A protocol switch was never asked for.
        if (m_status == 101)
            fail("a protocol switch");
        else
            m_step = Step::statusLine;
        return;
    }
    m_state = State::body;
    const QList<QByteArray> connection = elements(m_headers, "Connection");
    const bool close = std::any_of(connection.begin(), connection.end(),
                                   [](const QByteArray& option) { return option.compare("close", Qt::CaseInsensitive) == 0; });
    m_reusable = m_http11 && !close;
    // These answers end right after the head, before any framing header is checked, so a bad
    // Content-Length on them goes unnoticed.
    if (m_bodyless || m_status == 204 || m_status == 304) {
        end();
        return;
    }
    const QList<QByteArray> codings = elements(m_headers, "Transfer-Encoding");
    const QList<QByteArray> lengths = elements(m_headers, "Content-Length");
    if (!codings.isEmpty()) {
        if (codings.size() != 1 || codings[0].compare("chunked", Qt::CaseInsensitive) != 0) {
            fail("a transfer coding other than chunked");
            return;
        }
        // Both framings at once: the chunks decide, but the connection is not to be trusted again.
        if (!lengths.isEmpty())
            m_reusable = false;
        m_step = Step::chunkSize;
        return;
    }
    // With no framing at all, the body runs to the connection's end, which also rules out reuse.
    if (lengths.isEmpty()) {
        m_reusable = false;
        m_step = Step::closeBody;
        return;
    }
    for (const QByteArray& length : lengths) {
        // At most 18 digits keeps toLongLong from overflowing. Example: "5, 5" passes as 5; "5,
        // 6", "+5" and "5 " (before trimming, elements trims) fail or pass as shown by the digit
        // test.
        const bool digits = length.size() <= 18 && std::all_of(length.begin(), length.end(), isDigit);
        if (!digits || length.toLongLong() != lengths[0].toLongLong()) {
            fail("an unreadable Content-Length");
            return;
        }
    }
    m_left = lengths[0].toLongLong();
    // A zero length completes the response without a body step.
    if (m_left == 0)
        end();
    else
        m_step = Step::lengthBody;
}

void HttpResponseReader::chunkSize(const QByteArray& line)
{
    // The size in hexadecimal, then any extensions after ";", which say nothing we use.
    const qsizetype semicolon = line.indexOf(';');
    const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
    // At most 15 hex digits keeps the size below 2^60, inside qint64. Example: "1a;name=v" gives
    // 26.
    if (digits.isEmpty() || digits.size() > 15 || !std::all_of(digits.begin(), digits.end(), isHexDigit)) {
        fail("an unreadable chunk size");
        return;
    }
    m_left = digits.toLongLong(nullptr, 16);
    // The zero-size chunk ends the data; trailer lines follow until an empty one.
    m_step = m_left == 0 ? Step::trailerLine : Step::chunkData;
}

void HttpResponseReader::fail(const char* problem)
{
    m_state = State::malformed;
    m_problem = problem;
}

void HttpResponseReader::end() { m_state = State::complete; }

} // namespace velnora
