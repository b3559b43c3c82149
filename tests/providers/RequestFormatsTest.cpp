/*
 * Fixes the exact wire format of each cloud provider: the HTTP request built for the Google speech
 * endpoint, the OpenAI transcriber and the Gemini transcriber, the bodies they send, and how each
 * reads a transcript or an error out of a response. All of them build from the fixed Endpoints
 * below, so whole URLs can be compared as strings. Reader cases feed malformed, empty and wrongly
 * typed bodies and show what each one returns for them.
 */
#include "providers/GeminiTranscriber.h"
#include "providers/GoogleSpeechEndpoint.h"
#include "providers/OpenAITranscriber.h"
#include "text/Languages.h"

#include "ProviderFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace velnora;

namespace {

// Built by position, so the values must follow the order of Endpoints' members.
const Endpoints endpoints{QUrl(QStringLiteral("http://speech.test:81")), QStringLiteral("K39"),
                          QUrl(QStringLiteral("http://openai.test")), QUrl(QStringLiteral("http://gemini.test"))};

// Turns a reader's result into one string, so a case can expect either a transcript or "error: "
// plus the description.
QString textOf(const std::variant<QString, SpeechError>& result)
{
    return std::holds_alternative<QString>(result) ? std::get<QString>(result)
                                                   : QStringLiteral("error: ") + std::get<SpeechError>(result).description();
}

} // namespace

TEST(GoogleSpeechEndpointTest, RequestKeepsQueryOrderAndSendsOnlyTheFlacHeader)
{
    const HttpRequest request = GoogleSpeechEndpoint::request(QStringLiteral("fa-IR"), endpoints);
    EXPECT_EQ(request.method, "POST");
    // Query items keep this order with the key last; FullyEncoded would expose any escaping of the
    // values.
    EXPECT_EQ(request.url.toString(QUrl::FullyEncoded),
              QStringLiteral("http://speech.test:81/speech-api/v2/recognize?output=json&client=chromium&lang=fa-IR&key=K39"));
    // Only Content-Type is sent: this endpoint gets its key in the query, not in a header.
    ASSERT_EQ(request.headers.size(), 1);
    EXPECT_EQ(request.header("Content-Type"), "audio/x-flac; rate=16000");
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    // A language code with several subtags goes into lang unchanged.
    EXPECT_EQ(GoogleSpeechEndpoint::request(QStringLiteral("cmn-Hans-CN"), endpoints).url.query(),
              QStringLiteral("output=json&client=chromium&lang=cmn-Hans-CN&key=K39"));
}

TEST(GoogleSpeechEndpointTest, TranscriptTakesTheFirstLineWithABestTranscript)
{
    struct Case {
        QByteArray body;
        QString expected;
    };
    // Each line is parsed on its own: lines that are not JSON objects with a result array are
    // skipped, and the first result's first alternative decides. So an empty first transcript
    // gives an empty answer instead of "second", surrounding spaces are kept, a number transcript
    // gives empty, and blank lines around a valid line do not matter.
    const Case cases[] = {
        {"{\"result\":[]}\n{\"result\":[{\"alternative\":[{\"transcript\":\"hello there\"}]}]}\n", QStringLiteral("hello there")},
        {"{\"result\":[{\"alternative\":[{\"transcript\":\"\"},{\"transcript\":\"second\"}]}]}", QString()},
        {"{not json\n{\"result\":[{\"alternative\":[{\"transcript\":\" kept as is \"}]}]}", QStringLiteral(" kept as is ")},
        {"{\"result\":[{\"alternative\":[{\"transcript\":\"first\"}]}]}\n{\"result\":[{\"alternative\":[{\"transcript\":\"later\"}]}]}",
         QStringLiteral("first")},
        {"", QString()},
        {"\xff\xfe\x00garbage", QString()},
        {"<html><body>Error 500</body></html>", QString()},
        {"{\"result\":{\"alternative\":[]}}\n[1,2]\n\"text\"", QString()},
        {"{\"result\":[{\"alternative\":[{\"transcript\":42}]}]}", QString()},
        {"\n\n{\"result\":[{\"alternative\":[{\"transcript\":\"سلام\"}]}]}\n\n", QStringLiteral("سلام")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoogleSpeechEndpoint::transcript(c.body), c.expected) << c.body.toStdString();
}

TEST(OpenAITranscriberTest, RequestCarriesTheKeyAndTheBoundary)
{
    const HttpRequest request =
        OpenAITranscriber::request(QStringLiteral("whisper-1"), QStringLiteral("fa-IR"), QStringLiteral("sk-1"), endpoints);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.toString(), QStringLiteral("http://openai.test/v1/audio/transcriptions"));
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-1");
    // The boundary is a fixed string that body() must repeat exactly; the byte-exact test below
    // depends on it.
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=DzdjxswCfospnph2m6k0f");
    EXPECT_EQ(request.headers.size(), 2);
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
}

TEST(OpenAITranscriberTest, BodyIsByteExact)
{
    // The explicit length keeps the bytes after the NUL, and the CRLF and dashes inside look like
    // delimiter text, showing the file part is copied raw without escaping.
    const QByteArray audio("fLaC\x00\x01\r\n--", 10);
    // Parts go in the order file, model, response_format; every delimiter line starts with "--"
    // and every part ends with CRLF.
    const QByteArray head = "--DzdjxswCfospnph2m6k0f\r\n"
                            "Content-Disposition: form-data; name=\"file\"; filename=\"audio.flac\"\r\n"
                            "Content-Type: audio/flac\r\n\r\n"
                            + audio + "\r\n"
                            "--DzdjxswCfospnph2m6k0f\r\n"
                            "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
                            "gpt-4o-transcribe\r\n"
                            "--DzdjxswCfospnph2m6k0f\r\n"
                            "Content-Disposition: form-data; name=\"response_format\"\r\n\r\n"
                            "json\r\n";
    const QByteArray language = "--DzdjxswCfospnph2m6k0f\r\n"
                                "Content-Disposition: form-data; name=\"language\"\r\n\r\n"
                                "pt\r\n";
    // The closing delimiter carries a trailing "--".
    const QByteArray tail = "--DzdjxswCfospnph2m6k0f--\r\n";
    const QString model = QStringLiteral("gpt-4o-transcribe");
    // The language part is sent only when followSpoken is false and a language is given, and only
    // its first subtag: "pt-BR" becomes "pt", "cmn-Hans-CN" becomes "cmn".
    EXPECT_EQ(OpenAITranscriber::body(audio, model, QStringLiteral("pt-BR"), false), head + language + tail);
    EXPECT_EQ(OpenAITranscriber::body(audio, model, QStringLiteral("pt-BR"), true), head + tail);
    EXPECT_EQ(OpenAITranscriber::body(audio, model, QString(), false), head + tail);
    EXPECT_EQ(OpenAITranscriber::body(audio, model, QStringLiteral("cmn-Hans-CN"), false),
              head + QByteArray(language).replace("pt\r\n", "cmn\r\n") + tail);
}

TEST(OpenAITranscriberTest, TranscriptReader)
{
    struct Case {
        QByteArray body;
        QString expected;
    };
    // The text is trimmed at both ends but the inner double space is kept. A string error.message
    // wins over text and becomes an error, while an error with no string message, or one that is
    // not an object, is ignored. A number text, a non-object root, HTML and an empty body all give
    // an empty transcript.
    const Case cases[] = {
        {"{\"text\":\" hello  world\\n\"}", QStringLiteral("hello  world")},
        {"{\"error\":{\"message\":\"Invalid file\"},\"text\":\"ignored\"}", QStringLiteral("error: Invalid file")},
        {"{\"error\":{\"code\":1},\"text\":\"kept\"}", QStringLiteral("kept")},
        {"{\"error\":{\"message\":7},\"text\":\"kept\"}", QStringLiteral("kept")},
        {"{\"error\":\"flat\",\"text\":\"kept\"}", QStringLiteral("kept")},
        {"{\"text\":5}", QString()},
        {"[\"text\"]", QString()},
        {"<html>", QString()},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(OpenAITranscriber::transcript(c.body)), c.expected) << c.body.toStdString();
}

TEST(GeminiTranscriberTest, RequestPutsTheKeyOnlyInTheHeader)
{
    // request returns an optional that is empty when the model name is refused.
    const auto request = GeminiTranscriber::request(QStringLiteral("gemini-3.6-flash"), QStringLiteral("AIza-k"), endpoints);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->url.toString(QUrl::FullyEncoded),
              QStringLiteral("http://gemini.test/v1beta/models/gemini-3.6-flash:generateContent"));
    EXPECT_EQ(request->header("x-goog-api-key"), "AIza-k");
    EXPECT_EQ(request->header("Content-Type"), "application/json");
    // The key must not leak into the URL, where it could end up in logs.
    EXPECT_FALSE(request->url.toString().contains(QStringLiteral("AIza-k")));
    // The model name goes into the URL path, so names with "..", spaces or "?", and empty names,
    // are refused instead of being sent.
    for (const char* model : {"gemini/../x", "a b", "m?key=1", ""})
        EXPECT_FALSE(GeminiTranscriber::request(QString::fromUtf8(model), QStringLiteral("k"), endpoints)) << model;
}

TEST(GeminiTranscriberTest, InstructionTexts)
{
    const QString closing = QStringLiteral(" Return only the transcribed text with no preamble, no translation, no commentary "
                                           "and no quotation marks. If the audio contains no intelligible speech, return an "
                                           "empty response.");
    // fa-IR is spelled out as "Persian (Iran)"; en-US uses whatever Languages::name gives.
    EXPECT_EQ(GeminiTranscriber::instruction(QStringLiteral("fa-IR"), false),
              QStringLiteral("Transcribe this audio verbatim in Persian (Iran).") + closing);
    EXPECT_EQ(GeminiTranscriber::instruction(QStringLiteral("en-US"), false),
              QStringLiteral("Transcribe this audio verbatim in ") + Languages::name(QStringLiteral("en-US")) + u'.' + closing);
    // With followSpoken the prompt asks for the spoken language and names the given code as the
    // fallback as it stands, even an unknown one such as xx-YY.
    const QString follow = GeminiTranscriber::instruction(QStringLiteral("xx-YY"), true);
    EXPECT_TRUE(follow.startsWith(QStringLiteral("Transcribe this audio verbatim in whatever language is actually being spoken, "
                                                 "written in that language's own script. The language of the opening words "
                                                 "decides the whole transcript: if the speaker starts in English, write the "
                                                 "whole thing in English; if they start in another language, write it in that "
                                                 "language. Never translate, and never transliterate into a different script. "
                                                 "If the speech is too short or unclear to tell, use xx-YY.")));
    EXPECT_TRUE(follow.endsWith(closing));
}

TEST(GeminiTranscriberTest, BodyStructure)
{
    const QByteArray audio = test::jfkBytes();
    const QByteArray body = GeminiTranscriber::body(audio, QStringLiteral("fa-IR"), true);
    // The body is compact JSON on a single line.
    EXPECT_FALSE(body.contains('\n'));
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    // QJsonObject sorts its keys, so this compares the exact set of top-level keys.
    EXPECT_EQ(root.keys(), (QStringList{QStringLiteral("contents"), QStringLiteral("generationConfig")}));
    EXPECT_EQ(QJsonDocument(root.value(QStringLiteral("generationConfig")).toObject()).toJson(QJsonDocument::Compact),
              "{\"temperature\":0}");
    // The raw text shows temperature written as the integer 0.
    EXPECT_TRUE(body.contains("\"temperature\":0}"));
    const QJsonArray contents = root.value(QStringLiteral("contents")).toArray();
    ASSERT_EQ(contents.size(), 1);
    EXPECT_EQ(contents[0].toObject().keys(), QStringList{QStringLiteral("parts")});
    const QJsonArray parts = contents[0].toObject().value(QStringLiteral("parts")).toArray();
    ASSERT_EQ(parts.size(), 2);
    // The first part is the same instruction that instruction() gives for these arguments.
    EXPECT_EQ(parts[0].toObject(),
              (QJsonObject{{QStringLiteral("text"), GeminiTranscriber::instruction(QStringLiteral("fa-IR"), true)}}));
    const QJsonObject inlineData = parts[1].toObject().value(QStringLiteral("inline_data")).toObject();
    EXPECT_EQ(inlineData.keys(), (QStringList{QStringLiteral("data"), QStringLiteral("mime_type")}));
    EXPECT_EQ(inlineData.value(QStringLiteral("mime_type")).toString(), QStringLiteral("audio/flac"));
    const QString data = inlineData.value(QStringLiteral("data")).toString();
    // AbortOnBase64DecodingErrors makes stray characters fail the comparison instead of being
    // skipped.
    EXPECT_EQ(QByteArray::fromBase64(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors), audio);
    // Standard padded base64: a trailing '=' is present unless the audio length is a multiple of
    // 3.
    EXPECT_TRUE(data.endsWith(u'=') || audio.size() % 3 == 0);
}

TEST(GeminiTranscriberTest, TranscriptReader)
{
    struct Case {
        QByteArray body;
        QString expected;
    };
    // Only the first candidate is read, and its text parts are combined and trimmed with non-text
    // parts skipped: "\n one" and " two \n" give "one two", and "other" from the second candidate
    // is ignored. Parts or candidates that are not arrays give empty, a string error.message wins
    // over candidates, and an error without one is ignored.
    const Case cases[] = {
        {R"({"candidates":[{"content":{"parts":[{"text":"\n one"},{"inline":1},{"text":" two \n"}]}},{"content":{"parts":[{"text":"other"}]}}]})",
         QStringLiteral("one two")},
        {R"({"candidates":[]})", QString()},
        {R"({"candidates":[{"finishReason":"STOP"}]})", QString()},
        {R"({"candidates":[{"content":{"parts":{"text":"x"}}}]})", QString()},
        {R"({"candidates":{"content":{}}})", QString()},
        {R"({"error":{"message":"models/gemini-9 is not found"},"candidates":[{"content":{"parts":[{"text":"x"}]}}]})",
         QStringLiteral("error: models/gemini-9 is not found")},
        {R"({"error":{"status":"X"},"candidates":[{"content":{"parts":[{"text":"x"}]}}]})", QStringLiteral("x")},
        {"garbage", QString()},
        {"[]", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(GeminiTranscriber::transcript(c.body)), c.expected) << c.body.toStdString();
}
