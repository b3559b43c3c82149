/*
 * Tests ModelLists, the static functions that pick usable speech models out of a provider's model
 * names and order them, and ModelCatalog, which fetches a provider's listing over HTTP with its
 * key, keeps the raw names and their fetch time, and answers models() from them. The builders
 * write listings in the two JSON shapes the server returns: a models array with generation
 * methods, and a data array of ids. The fixture points every endpoint at one local HttpTestServer
 * and drives time with a ManualClock. settle waits until the catalog reports no fetch in progress
 * for a provider, so its answer has been handled before checks run.
 */
#include "providers/ModelCatalog.h"
#include "providers/ModelLists.h"

#include "support/HttpTestServer.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include "ProviderFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velnora;
using namespace std::chrono_literals;
using Response = test::HttpTestServer::Response;

namespace {

// Builds a QStringList from UTF-8 literals.
QStringList list(std::initializer_list<const char*> names)
{
    QStringList result;
    for (const char* name : names)
        result.append(QString::fromUtf8(name));
    return result;
}

// Each name gets the models/ prefix, and every entry gets the same method list, generateContent by
// default.
QByteArray geminiListing(const QStringList& names, const QStringList& methods = {QStringLiteral("generateContent")})
{
    QJsonArray models;
    for (const QString& name : names)
        models.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("models/") + name},
                                  {QStringLiteral("supportedGenerationMethods"), QJsonArray::fromStringList(methods)}});
    return QJsonDocument(QJsonObject{{QStringLiteral("models"), models}}).toJson();
}

// Produces {"data":[{"id":...,"object":"model"}, ...]}.
QByteArray openAIListing(const QStringList& ids)
{
    QJsonArray data;
    for (const QString& id : ids)
        data.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("object"), QStringLiteral("model")}});
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson();
}

class ModelCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { test::resetStores(); }
    // Every URL points at the one test server; handlers tell providers apart by path.
    Endpoints endpoints() const { return {server.url(), QStringLiteral("k"), server.url(), server.url()}; }
    // Lets a fetch's answer travel back through the event loop.
    void settle(ModelCatalog& catalog, SpeechProvider provider)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !catalog.isFetching(provider); }));
    }

    test::ManualClock clock;
    test::HttpTestServer server;
};

} // namespace

TEST(ModelListsTest, FallbacksWhenNothingIsKnown)
{
    // With no names curation gives nothing, but a catalogue with nothing fetched answers with
    // built-in lists for openAI and gemini, and nothing for google or local.
    EXPECT_EQ(ModelLists::curate({}, SpeechProvider::openAI), QStringList());
    test::resetStores();
    test::ManualClock clock;
    ModelCatalog catalog(clock, Endpoints::fromEnvironment());
    EXPECT_EQ(catalog.models(SpeechProvider::openAI), list({"gpt-4o-mini-transcribe", "gpt-4o-transcribe", "whisper-1"}));
    EXPECT_EQ(catalog.models(SpeechProvider::gemini), list({"gemini-3.6-flash"}));
    EXPECT_EQ(catalog.models(SpeechProvider::google), QStringList());
    EXPECT_EQ(catalog.models(SpeechProvider::local), QStringList());
}

TEST(ModelListsTest, OpenAICuration)
{
    struct Case {
        QStringList listing;
        QStringList expected;
    };
    // Case 1: gpt-4o and tts-1 are dropped and the repeated whisper-1 kept once. Case 2:
    // gpt-4o-mini-transcribe and gpt-4o-transcribe come ahead of gpt-5-transcribe, although
    // descending order would put it first.
    const Case cases[] = {
        {list({"gpt-4o", "whisper-1", "gpt-4o-transcribe", "tts-1", "whisper-1"}), list({"gpt-4o-transcribe", "whisper-1"})},
        {list({"gpt-5-transcribe", "gpt-4o-transcribe", "gpt-4o-mini-transcribe"}),
         list({"gpt-4o-mini-transcribe", "gpt-4o-transcribe", "gpt-5-transcribe"})},
        // The rest in descending natural order: 10 before 9, case ignored.
        {list({"whisper-9", "Whisper-x", "whisper-10", "gpt-9-transcribe", "a-TRANSCRIBE"}), list({"whisper-10", "whisper-9", "gpt-9-transcribe"})},
        {list({"dall-e-3", "gpt-4o"}), QStringList()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelLists::openAIModels(c.listing), c.expected) << c.listing.join(u',').toStdString();
    // Worked example: "pref" leads because it is in the preferred list, "none" is ignored because
    // the names lack it, the second b-2 is dropped, and the rest run in descending natural order
    // with case ignored: B-10, b-2, a.
    EXPECT_EQ(ModelLists::order(list({"b-2", "B-10", "a", "pref", "b-2"}), list({"none", "pref"})), list({"pref", "B-10", "b-2", "a"}));
}

TEST(ModelListsTest, GeminiCurationAndRanking)
{
    struct Case {
        QStringList listing;
        QStringList expected;
    };
    // Case 2 shows the ranking: the 3.0 flash models first, then 2.6 flash, then the pro model,
    // then the unversioned gemini-flash-latest. Case 4 keeps only gemini-2.5-flash-1 out of names
    // with other prefixes, suffixes or casing.
    const Case cases[] = {
        {list({"gemini-2.5-flash", "gemini-2.5-flash-preview-tts", "gemini-3.6-flash"}), list({"gemini-3.6-flash"})},
        {list({"gemini-2.6-flash", "gemini-3.0-flash", "gemini-3.0-flash-001", "gemini-flash-latest", "gemini-3.0-pro"}),
         list({"gemini-3.0-flash", "gemini-3.0-flash-001", "gemini-2.6-flash", "gemini-3.0-pro", "gemini-flash-latest"})},
        {list({"gemini-1.0-transcribe", "gemini-3.6-flash", "gemini-2.0-omni", "gemini-2.5-flash-lite"}),
         list({"gemini-3.6-flash", "gemini-1.0-transcribe", "gemini-2.5-flash-lite", "gemini-2.0-omni"})},
        {list({"gemma-3-flash", "gemini-2.5-flash-exp", "gemini-embedding-pro", "gemini-live-flash", "gemini-2.0-flash-thinking",
               "gemini-ultra", "Gemini-3-flash", "gemini-2.5-flash-1"}),
         list({"gemini-2.5-flash-1"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelLists::geminiModels(c.listing), c.expected) << c.listing.join(u',').toStdString();

    // Twelve versions, each listed twice: duplicates collapse and 8 are kept, from the highest
    // version, 12.0, down to 5.0.
    QStringList many;
    for (int i = 1; i <= 12; ++i)
        many.append(QStringLiteral("gemini-%1.0-flash").arg(i));
    const QStringList kept = ModelLists::geminiModels(many + many);
    ASSERT_EQ(kept.size(), 8);
    EXPECT_EQ(kept.first(), QStringLiteral("gemini-12.0-flash"));
    EXPECT_EQ(kept.last(), QStringLiteral("gemini-5.0-flash"));
}

TEST(ModelListsTest, NamesFromListings)
{
    // Only objects with a string id count; {"id":3}, {"name":"b"} and "c" are skipped.
    const QJsonObject openAI = QJsonDocument::fromJson(R"({"data":[{"id":"a"},{"id":3},{"name":"b"},"c",{"id":"d"}]})").object();
    EXPECT_EQ(ModelLists::names(openAI, SpeechProvider::openAI), list({"a", "d"}));
    // A data value that is not an array yields no names.
    EXPECT_EQ(ModelLists::names(QJsonObject{{QStringLiteral("data"), 5}}, SpeechProvider::openAI), QStringList());
    const QJsonObject gemini = QJsonDocument::fromJson(
        R"({"models":[{"name":"models/gemini-a","supportedGenerationMethods":["countTokens","generateContent"]},
                      {"name":"models/gemini-b","supportedGenerationMethods":["embedContent"]},
                      {"name":"models/gemini-c"},
                      {"name":7,"supportedGenerationMethods":["generateContent"]},
                      {"name":"gemini-d","supportedGenerationMethods":["generateContent"]}]})").object();
    // gemini-b lacks generateContent, gemini-c has no method list and 7 is not a string; the
    // models/ prefix is removed, and gemini-d, which lacks it, is kept as it stands.
    EXPECT_EQ(ModelLists::names(gemini, SpeechProvider::gemini), list({"gemini-a", "gemini-d"}));
    // The google provider reads no names from this shape.
    EXPECT_EQ(ModelLists::names(gemini, SpeechProvider::google), QStringList());
}

TEST(ModelListsTest, ListingsOfHundredsOfThousandsCurateLikeShortOnes)
{
    constexpr int count = 200000;
    QStringList openAI{QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o-transcribe")};
    QStringList gemini;
    // Every tenth name is appended twice, so duplicates run through the whole listing.
    for (int i = 0; i < count; ++i) {
        openAI.append(QStringLiteral("gpt-%1-transcribe").arg(i));
        gemini.append(QStringLiteral("gemini-1.0-flash-%1").arg(i));
        if (i % 10 == 0) {
            openAI.append(openAI.last());
            gemini.append(gemini.last());
        }
    }
    openAI.append(QStringLiteral("whisper-1"));
    gemini += list({"gemini-4.0-flash", "gemini-2.9-pro", "gemini-2.0-transcribe-x", "gemini-5.0-flash", "gemini-3.6-flash"});

    // Expected: the two known names, then all 200000 gpt-N-transcribe names from 199999 down to 0,
    // each once; gpt-4o is dropped.
    QStringList expected = list({"gpt-4o-transcribe", "whisper-1"});
    for (int i = count - 1; i >= 0; --i)
        expected.append(QStringLiteral("gpt-%1-transcribe").arg(i));
    EXPECT_EQ(ModelLists::curate(openAI, SpeechProvider::openAI), expected);
    // The Gemini result stops at eight names, so gemini-2.9-pro and all but four of the 1.0 flash
    // names are left out.
    EXPECT_EQ(ModelLists::curate(gemini, SpeechProvider::gemini),
              list({"gemini-3.6-flash", "gemini-2.0-transcribe-x", "gemini-5.0-flash", "gemini-4.0-flash", "gemini-1.0-flash-0",
                    "gemini-1.0-flash-1", "gemini-1.0-flash-2", "gemini-1.0-flash-3"}));
}

TEST_F(ModelCatalogTest, FetchesListingsWithTheKeyAndStoresThem)
{
    // /v1/models is the OpenAI listing path; every other path gets the Gemini listing.
    server.setHandler([](const test::HttpTestServer::Request& request) {
        if (request.path == "/v1/models")
            return Response{200, openAIListing(list({"whisper-1", "gpt-4o"}))};
        return Response{200, geminiListing(list({"gemini-3.6-flash", "gemini-3.0-pro"}))};
    });
    ModelCatalog catalog(clock, endpoints());
    QSignalSpy changed(&catalog, &ModelCatalog::fetchedChanged);
    test::LogCapture log;
    catalog.refresh(SpeechProvider::openAI, QStringLiteral("sk-o"));
    catalog.refresh(SpeechProvider::gemini, QStringLiteral("g-key"));
    // refresh only starts the fetch; its answer comes back later through the event loop.
    EXPECT_TRUE(catalog.isFetching(SpeechProvider::openAI));
    settle(catalog, SpeechProvider::openAI);
    settle(catalog, SpeechProvider::gemini);
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_TRUE(request.body.isEmpty());
        // OpenAI sends the key as a Bearer token with no query; Gemini sends it in x-goog-api-key
        // with the query pageSize=200 and no Authorization header.
        if (request.path == "/v1/models") {
            EXPECT_EQ(request.header("Authorization"), "Bearer sk-o");
            EXPECT_EQ(request.query, "");
        } else {
            EXPECT_EQ(request.path, "/v1beta/models");
            EXPECT_EQ(request.query, "pageSize=200");
            EXPECT_EQ(request.header("x-goog-api-key"), "g-key");
            EXPECT_FALSE(request.hasHeader("Authorization"));
        }
    }
    // One fetchedChanged per successful fetch.
    EXPECT_EQ(changed.size(), 2);
    // gpt-4o is filtered out of models(), while the stored raw listing keeps it, as the reload
    // below shows.
    EXPECT_EQ(catalog.models(SpeechProvider::openAI), list({"whisper-1"}));
    EXPECT_EQ(catalog.models(SpeechProvider::gemini), list({"gemini-3.6-flash", "gemini-3.0-pro"}));
    EXPECT_TRUE(log.texts().contains(QStringLiteral("openAI offers 2 usable models")));
    EXPECT_TRUE(log.texts().contains(QStringLiteral("gemini offers 2 usable models")));

    // A new catalogue reads the raw listings and their times back.
    ModelCatalog reloaded(clock, endpoints());
    EXPECT_EQ(reloaded.fetched().value(QStringLiteral("openAI")), list({"whisper-1", "gpt-4o"}));
    // The stored time is the clock's wall time; the ManualClock did not move during the fetch.
    EXPECT_EQ(reloaded.fetchedAt().value(QStringLiteral("gemini")), clock.wallTime());
    EXPECT_EQ(reloaded.models(SpeechProvider::gemini), list({"gemini-3.6-flash", "gemini-3.0-pro"}));
}

TEST_F(ModelCatalogTest, StalenessOnTheClock)
{
    server.setHandler([](const auto&) { return Response{200, openAIListing(list({"whisper-1"}))}; });
    ModelCatalog catalog(clock, endpoints());
    catalog.refreshIfStale(SpeechProvider::openAI, QStringLiteral("k"));
    settle(catalog, SpeechProvider::openAI);
    ASSERT_EQ(server.requests().size(), 1);

    // 11 hours is not stale, so no second request; 13 hours in total is.
    clock.advance(11h);
    catalog.refreshIfStale(SpeechProvider::openAI, QStringLiteral("k"));
    settle(catalog, SpeechProvider::openAI);
    EXPECT_EQ(server.requests().size(), 1);

    clock.advance(2h);
    // From here the server answers 500.
    server.setHandler([](const auto&) { return Response{500, "{}"}; });
    catalog.refreshIfStale(SpeechProvider::openAI, QStringLiteral("k"));
    settle(catalog, SpeechProvider::openAI);
    EXPECT_EQ(server.requests().size(), 2);
    // The failed fetch kept the stale listing and its time, so the next call tries again.
    EXPECT_EQ(catalog.fetched().value(QStringLiteral("openAI")), list({"whisper-1"}));
    catalog.refreshIfStale(SpeechProvider::openAI, QStringLiteral("k"));
    settle(catalog, SpeechProvider::openAI);
    EXPECT_EQ(server.requests().size(), 3);
    // google is not fetched, nor gemini without a key; neither call starts a fetch.
    catalog.refreshIfStale(SpeechProvider::google, QStringLiteral("k"));
    catalog.refresh(SpeechProvider::gemini, QString());
    EXPECT_FALSE(catalog.isFetching(SpeechProvider::google));
    EXPECT_FALSE(catalog.isFetching(SpeechProvider::gemini));
}

TEST_F(ModelCatalogTest, OneFetchPerProviderAtATime)
{
    // Only this response is queued, delayed by 200 ms, so the second refresh arrives while the
    // first fetch is running and is ignored.
    server.enqueue(Response{200, openAIListing(list({"whisper-2"})), {}, 200ms});
    ModelCatalog catalog(clock, endpoints());
    catalog.refresh(SpeechProvider::openAI, QStringLiteral("k"));
    catalog.refresh(SpeechProvider::openAI, QStringLiteral("k"));
    settle(catalog, SpeechProvider::openAI);
    catalog.refresh(SpeechProvider::openAI, QStringLiteral("k"));
    settle(catalog, SpeechProvider::openAI);
    // Two requests: the first and the one started after settling.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ModelCatalogTest, FailuresAreSilentAndKeepTheListing)
{
    // Among the failures: an HTTP error, a body that is not JSON, JSON that is not an object, an
    // empty data array, bytes that are not HTTP, and a body of 9 × 1024 × 1024 = 9,437,184 bytes.
    const Response failures[] = {
        Response{401, R"({"error":{"message":"bad key"}})"},
        Response{200, "not json"},
        Response{200, "[1,2]"},
        Response{200, R"({"data":[]})"},
        Response{200, R"({"data":[{"id":"x"}]})", {}, 0ms, false, 5},
        Response{200, {}, {}, 0ms, false, -1, false, "garbage that is not HTTP\r\n\r\n"},
        Response{200, QByteArray(9 * 1024 * 1024, '{')},
    };
    QVariantMap seeded{{QStringLiteral("openAI"), list({"whisper-1"})}};
    // Seeded before the catalogue is built, so it starts with a stored OpenAI listing of
    // whisper-1.
    QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).setValue(QStringLiteral("fetchedModels"), seeded);
    ModelCatalog catalog(clock, endpoints());
    QSignalSpy changed(&catalog, &ModelCatalog::fetchedChanged);
    for (const Response& failure : failures) {
        // Each case is named by its raw bytes and the first 40 bytes of its body.
        SCOPED_TRACE((failure.raw + failure.body.left(40)).toStdString());
        server.enqueue(failure);
        test::LogCapture log;
        catalog.refresh(SpeechProvider::openAI, QStringLiteral("k"));
        settle(catalog, SpeechProvider::openAI);
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_EQ(catalog.fetched().value(QStringLiteral("openAI")), list({"whisper-1"})) << failure.body.left(40).toStdString();
    }
    // None of the failures announced a change.
    EXPECT_EQ(changed.size(), 0);
    // A held answer ends at the 15-second time-out of the clock, without changing anything.
    server.enqueue(Response{200, {}, {}, 0ms, true});
    const int before = int(server.requests().size());
    catalog.refresh(SpeechProvider::openAI, QStringLiteral("k"));
    // Waits until the request reaches the server, so the clock advances while the fetch is
    // running.
    ASSERT_TRUE(server.waitForRequests(before + 1));
    clock.advance(14s);
    // At 14 s the fetch must still be open, so its ending comes only with the last second.
    EXPECT_TRUE(catalog.isFetching(SpeechProvider::openAI));
    clock.advance(1s);
    {
        SCOPED_TRACE("held answer");
        settle(catalog, SpeechProvider::openAI);
    }
    // With the server gone the fetch cannot connect, and models() still comes from the seeded
    // listing.
    server.shutDown();
    catalog.refresh(SpeechProvider::openAI, QStringLiteral("k"));
    settle(catalog, SpeechProvider::openAI);
    EXPECT_EQ(catalog.models(SpeechProvider::openAI), list({"whisper-1"}));
}
