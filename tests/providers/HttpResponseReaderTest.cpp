/*
 * Tests HttpResponseReader on its own. read() takes a view of incoming bytes and appends any body
 * bytes to the caller's buffer, closed() reports the connection's end, and state, status,
 * keepsConnection, problem and started are checked afterwards. Each table case is read three ways,
 * whole, in 1-byte pieces and in 7-byte pieces, so no result may depend on where the input is
 * split. A seeded mutation loop checks the same over broken inputs and bounds the body by the
 * input's size.
 */
#include "providers/HttpResponseReader.h"

#include <gtest/gtest.h>

#include <random>

using namespace velnora;

namespace {

using State = HttpResponseReader::State;

// status defaults to 200 so cut-short and malformed cases can leave it out; status and keeps are
// checked only when the expected state is complete.
struct Case {
    const char* what;
    QByteArray input;
    State state;
    QByteArray body = {};
    int status = 200;
    bool closes = false;   // the connection ends after the input
    bool bodyless = false; // the request was a HEAD
    bool keeps = false;    // the connection can carry the next request
};

// Unlike the exchange test's helper, it adds no Content-Type.
QByteArray chunked(const QByteArray& chunks) { return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks; }

// Reads `input` in pieces of `step` bytes (the whole at once for 0).
HttpResponseReader readInPieces(const Case& c, qsizetype step, QByteArray& body)
{
    // bodyless is what the reader is built with: true means a HEAD, whose body is never read
    // whatever the headers say.
    HttpResponseReader reader(c.bodyless);
    // With step 0 the whole input is a single piece. An empty input makes no read() call at all,
    // so the nothing-at-all case is only a close.
    const qsizetype size = step > 0 ? step : c.input.size();
    // The last piece is shortened to what remains: 10 bytes in pieces of 7 are read as 7 and then
    // 3.
    for (qsizetype at = 0; at < c.input.size(); at += size)
        reader.read(QByteArrayView(c.input).sliced(at, std::min(size, c.input.size() - at)), body);
    // closed() comes only after every piece, as a real connection's end would.
    if (c.closes)
        reader.closed();
    return reader;
}

void expectRead(const Case& c)
{
    for (qsizetype step : {0, 1, 7}) {
        QByteArray body;
        const HttpResponseReader reader = readInPieces(c, step, body);
        EXPECT_EQ(reader.state(), c.state) << c.what << ", in pieces of " << step << ": " << reader.problem();
        EXPECT_EQ(body, c.body) << c.what << ", in pieces of " << step;
        // A reader that is not complete must never offer its connection for reuse.
        if (c.state == State::complete) {
            EXPECT_EQ(reader.status(), c.status) << c.what;
            EXPECT_EQ(reader.keepsConnection(), c.keeps) << c.what;
        } else {
            EXPECT_FALSE(reader.keepsConnection()) << c.what;
        }
    }
}

} // namespace

// Among the complete cases, keeps is false where bytes follow the body, where chunking overrides a
// length, where a Connection token says close in any case, for HTTP/1.0, and for a body framed by
// the close. The same close-framed bytes without closed() stay in State::body, with the bytes
// already delivered.
TEST(HttpResponseReaderTest, BodiesEndWhereTheirFramingSays)
{
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", State::complete, "hello", 200, false, false, true},
        {"length zero", "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", State::complete, "", 201, false, false, true},
        {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\ncontent-length: 5\r\n\r\nhello", State::complete, "hello", 200, false, false, true},
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", State::complete, "ok", 200, false, false, true},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", State::complete, "ok", 200, false, false, true},
        {"bytes after the body", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n", State::complete, "ok", 200, false, false, false},
        {"chunks with extensions and trailers",
         chunked("5;name=value;flag\r\nhello\r\n6 ; ext=\"q;x\"\r\n world\r\n0;last\r\nExpires: never\r\nX-Checksum: 1\r\n\r\n"),
         State::complete, "hello world", 200, false, false, true},
        {"chunk sizes in capitals", chunked("A\r\n0123456789\r\n0\r\n\r\n"), State::complete, "0123456789", 200, false, false, true},
        {"chunks beat a length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: Chunked\r\n\r\n4\r\nfour\r\n0\r\n\r\n",
         State::complete, "four", 200, false, false, false},
        {"to the connection's end", "HTTP/1.1 200 OK\r\n\r\nall of it", State::complete, "all of it", 200, true},
        {"to a connection's end that has not come", "HTTP/1.1 200 OK\r\n\r\nall of it", State::body, "all of it"},
        {"head", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", State::complete, "", 200, false, true, true},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", State::complete, "", 204, false, false, true},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", State::complete, "", 304, false, false, true},
        {"interim answers first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}",
         State::complete, "{}", 404, false, false, true},
        {"closing the connection", "HTTP/1.1 200 OK\r\nConnection: keep-alive, Close\r\nContent-Length: 2\r\n\r\nok", State::complete, "ok", 200},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", State::complete, "ok", 200},
    };
    for (const Case& c : cases)
        expectRead(c);
}

// Each case closes before its framing ends; body bytes already read stay delivered, as in "within
// a chunk size", whose "hello" remains.
TEST(HttpResponseReaderTest, BodiesCutBeforeTheirEndAreCutShort)
{
    const Case cases[] = {
        {"nothing at all", "", State::cutShort, "", 200, true},
        {"within the status line", "HTTP/1.1 20", State::cutShort, "", 200, true},
        {"within the headers", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", State::cutShort, "", 200, true},
        {"short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", State::cutShort, "hel", 200, true},
        {"at a chunk's end", chunked("5\r\nhello\r\n"), State::cutShort, "hello", 200, true},
        {"within a chunk", chunked("5\r\nhel"), State::cutShort, "hel", 200, true},
        {"within a chunk size", chunked("5\r\nhello\r\n1"), State::cutShort, "hello", 200, true},
        {"before the last chunk's line break", chunked("5\r\nhello"), State::cutShort, "hello", 200, true},
        {"within the trailers", chunked("5\r\nhello\r\n0\r\nX-Trailer: 1\r\n"), State::cutShort, "hello", 200, true},
    };
    for (const Case& c : cases)
        expectRead(c);

    // started() tells a close before any byte from a close after one byte; the state alone may
    // not.
    HttpResponseReader untouched(false);
    untouched.closed();
    EXPECT_FALSE(untouched.started());
    HttpResponseReader begun(false);
    QByteArray body;
    begun.read("H", body);
    begun.closed();
    EXPECT_TRUE(begun.started());
}

// None of these cases closes, so the reader must decide malformed while the bytes are still open,
// including for the 70 KiB header line, the 5000-byte extension and the 4000 repeated interim
// answers.
TEST(HttpResponseReaderTest, BrokenFramingIsMalformed)
{
    const QByteArray longLine(70 * 1024, 'x');
    const Case cases[] = {
        {"no status line", "ICY 200 OK\r\n\r\n", State::malformed},
        {"status out of range", "HTTP/1.1 2000 OK\r\n\r\n", State::malformed},
        {"status of two digits", "HTTP/1.1 20 OK\r\n\r\n", State::malformed},
        {"HTTP/2 status line", "HTTP/2 200\r\n\r\n", State::malformed},
        {"a protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", State::malformed},
        {"letters for a chunk size", chunked("zz\r\nhello\r\n0\r\n\r\n"), State::malformed},
        {"a chunk size with 0x", chunked("0x5\r\nhello\r\n0\r\n\r\n"), State::malformed},
        {"a negative chunk size", chunked("-5\r\nhello\r\n0\r\n\r\n"), State::malformed},
        {"an empty chunk size", chunked("\r\nhello\r\n0\r\n\r\n"), State::malformed},
        {"a chunk size past any file", chunked("FFFFFFFFFFFFFFFF\r\nhello\r\n"), State::malformed},
        {"chunk data longer than its size", chunked("3\r\nhello\r\n0\r\n\r\n"), State::malformed, "hel"},
        {"an endless chunk-size line", chunked("5;" + QByteArray(5000, 'e')), State::malformed},
        {"a trailer without a name", chunked("0\r\n: x\r\n\r\n"), State::malformed},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", State::malformed},
        {"a length in words", "HTTP/1.1 200 OK\r\nContent-Length: five\r\n\r\nhello", State::malformed},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", State::malformed},
        {"a length past any file", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhello", State::malformed},
        {"a transfer coding not chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", State::malformed},
        {"a folded header", "HTTP/1.1 200 OK\r\nX-A: 1\r\n continued\r\nContent-Length: 0\r\n\r\n", State::malformed},
        {"a space before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 0\r\n\r\n", State::malformed},
        {"a header line without a colon", "HTTP/1.1 200 OK\r\nnonsense\r\n\r\n", State::malformed},
        {"headers without end", "HTTP/1.1 200 OK\r\nX-Long: " + longLine, State::malformed},
        {"interim answers without end", QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(4000), State::malformed},
    };
    for (const Case& c : cases)
        expectRead(c);
}

TEST(HttpResponseReaderTest, MutatedAnswersReadTheSameInAnyPiecesAndNeverGrowPastTheirBytes)
{
    // Bounded fuzz: whole answers of every framing, with bytes flipped, dropped or repeated, read
    // at once and in random pieces. However broken, the reading must not depend on how the bytes
    // were split, and a body can never hold more than what came.
    const QByteArray seeds[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world",
        chunked("5;a=b\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n"),
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end",
    };
    // A fixed seed, so any failing input comes back the same on every run.
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        QByteArray input = seeds[round % std::size(seeds)];
        // One to four edits. Each one overwrites a byte, drops one to four bytes, or repeats one
        // to eight bytes in place.
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(random() % quint32(input.size()));
            switch (random() % 3) {
            case 0:
                input[at] = char(random() % 256);
                break;
            case 1:
                input.remove(at, 1 + qsizetype(random() % 4));
                break;
            default:
                // mid() clamps at the end, so near the end fewer bytes than asked are repeated.
                input.insert(at, input.mid(at, 1 + qsizetype(random() % 8)));
                break;
            }
            // Refilled whenever an edit empties the input, so the modulus by input.size() on the
            // next edit never divides by zero.
            if (input.isEmpty())
                input = "H";
        }
        // Half the rounds close, so both the open and the closed outcomes are compared.
        const bool closes = random() % 2 == 0;
        QByteArray whole;
        HttpResponseReader once(false);
        once.read(input, whole);
        if (closes)
            once.closed();

        QByteArray pieced;
        HttpResponseReader inPieces(false);
        for (qsizetype at = 0; at < input.size();) {
            // Pieces of 1 to 9 bytes, the last one clamped to what remains.
            const qsizetype size = std::min<qsizetype>(1 + qsizetype(random() % 9), input.size() - at);
            inPieces.read(QByteArrayView(input).sliced(at, size), pieced);
            at += size;
        }
        if (closes)
            inPieces.closed();

        ASSERT_EQ(once.state(), inPieces.state()) << input.toStdString();
        ASSERT_EQ(whole, pieced) << input.toStdString();
        // Body bytes come only from the input, so any framing at all must not make more of them.
        ASSERT_LE(whole.size(), input.size());
        ASSERT_EQ(once.keepsConnection(), inPieces.keepsConnection()) << input.toStdString();
        if (once.state() == State::complete) {
            // Interim answers and statuses outside the valid range must never end a read as
            // complete.
            ASSERT_TRUE(once.status() >= 200 && once.status() <= 599) << input.toStdString();
        }
    }
}
