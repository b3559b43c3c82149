/*
 * UI tests for the settings window's providers pane, covering the key section for cloud providers
 * and the on-device model section. Each test opens the pane with showProviders, finds QML items by
 * object name, clicks them and reads back text, visibility, enabled state and colours. Key checks
 * go to the loopback server `cloud`, and every request it gets is passed to answer(). Model
 * downloads come from the loopback `hub`, and the fake `clock` is advanced by hand so timeouts and
 * speed sampling happen on demand. SetUp and TearDown both delete the key file and the model
 * folder, so no test sees another test's saved key or installed model.
 */
#include "UiFixture.h"

#include "ondevice/LocalModel.h"
#include "ondevice/whisper/WhisperTestSupport.h"
#include "common/Preferences.h"
#include "providers/KeyStore.h"
#include "support/WaitUntil.h"
#include "ui/settings/ProviderKeySection.h"
#include "ui/settings/ProviderModelSection.h"
#include "ui/settings/SettingsWindowController.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace velnora::test {
namespace {

using State = ModelDownloadManager::State;

// fileSize uses decimal units: 1 MB is 1,000,000 bytes. Megabytes get one decimal and gigabytes up
// to two, and trailing zeros are dropped, as in "1 GB" and "3.1 GB". For example, 245,349,999
// bytes is 245.349999 MB, which reads "245.3 MB".
TEST(ProviderModelSectionTest, SizesReadAsMegabytesOrGigabytes)
{
    // The two entries around a billion bytes mark the switch to gigabytes. 999,949,999 bytes still
    // rounds to "999.9 MB", while 999,950,000 would round to 1000.0 MB and is shown as "1 GB"
    // instead.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 MB"},
        {1'500'000, "1.5 MB"},
        {245'349'999, "245.3 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1 GB"},
        {1'620'000'000, "1.62 GB"},
        {3'100'000'000, "3.1 GB"},
    };
    // The byte count is streamed into the failure message so a mismatch names the case that
    // failed.
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ProviderModelSection::fileSize(bytes), QLatin1String(text)) << bytes;
}

// A file that cannot be opened yields an empty array, so comparing a missing file with an empty
// one passes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pane shown on the real settings window, with OpenAI and Gemini on a loopback server that
// takes the key "sk-good" and refuses every other, and a loopback model hub.
class ProvidersPaneTest : public UiFixture {
protected:
    // The handler captures `this`, so changing holdKeyTests partway through a test affects every
    // request that reaches the server afterwards.
    void SetUp() override
    {
        UiFixture::SetUp();
        QFile::remove(KeyStore::file());
        QDir(LocalModel::baseDirectory()).removeRecursively();
        cloud.setHandler([this](const HttpTestServer::Request& request) { return answer(request); });
    }
    void TearDown() override
    {
        UiFixture::TearDown();
        QDir(LocalModel::baseDirectory()).removeRecursively();
        QFile::remove(KeyStore::file());
    }

    // Builds the reply for each request to the key-checking server. Gemini-style paths under
    // "/v1beta" get a models list in that API's shape, and all other paths get an OpenAI-style
    // "data" list. A refused key gets HTTP 401 with an error message, which the pane shows word
    // for word ("Incorrect API key provided.").
    HttpTestServer::Response answer(const HttpTestServer::Request& request)
    {
        HttpTestServer::Response response;
        // The hold check comes before the key check, so a held request never gets a verdict and
        // only ends when the client gives up.
        if (holdKeyTests) {
            response.hold = true;
            return response;
        }
        // Either header may carry the key, so one rule serves both providers' authentication
        // styles.
        const bool good = request.header("Authorization") == "Bearer sk-good" || request.header("x-goog-api-key") == "sk-good";
        if (good) {
            response.body = request.path.startsWith("/v1beta")
                ? R"({"models":[{"name":"models/gemini-2.5-flash","supportedGenerationMethods":["generateContent"]}]})"
                : R"({"data":[{"id":"whisper-1"},{"id":"gpt-4o-transcribe"}]})";
        } else {
            response.status = 401;
            response.body = R"({"error":{"message":"Incorrect API key provided."}})";
        }
        return response;
    }

    // The provider is set before the pane opens so the pane starts with that choice selected. The
    // window is fetched afterwards because every item lookup searches it.
    void showProviders(SpeechProvider provider)
    {
        providers.setProvider(provider);
        openPane(QStringLiteral("providers"));
        window = ui().settingsWindow().window();
    }
    // find returns null when no item has that name; isEnabled treats a missing item as disabled.
    QQuickItem* find(const char* name) { return item(window, QLatin1String(name)); }
    QString textOf(const char* name) { return text(find(name)); }
    bool isShown(const char* name) { return shown(find(name)); }
    bool isEnabled(const char* name)
    {
        QQuickItem* found = find(name);
        return found && found->isEnabled();
    }
    void press(const char* name) { click(window, find(name)); }
    // Types into the key field as a user would.
    void typeKey(const QString& keys)
    {
        // Clicking the field first gives it focus so the key clicks land in it. Each character is
        // sent as its Latin-1 byte, and settle() then lets bindings catch up before the caller
        // checks anything.
        press("keyField");
        for (QChar key : keys)
            QTest::keyClick(window, key.toLatin1());
        settle();
    }
    // Reaches the C++ object behind the pane's "keys" property, so a test can set drafts and call
    // saveKey directly, without typing or clicking.
    ProviderKeySection& keySection() { return *currentPane()->property("keys").value<ProviderKeySection*>(); }
    // Colours as "#rrggbb", the precision QML keeps.
    QString colour(const char* name, const char* property = "color") { return find(name)->property(property).value<QColor>().name(); }

    // These colours are built with QColor and reduced to names the same way colour() reads them,
    // so comparisons ignore float rounding.
    static QString live() { return QColor::fromRgbF(0.239f, 0.863f, 0.518f).name(); }
    static QString amber() { return QColor::fromRgbF(1.0f, 0.624f, 0.271f).name(); }
    static QString violet() { return QColor::fromRgbF(0.627f, 0.42f, 0.98f).name(); }
    static QString body() { return QColor::fromRgbF(0.702f, 0.678f, 0.769f).name(); }
    static QString ink() { return QColor::fromRgbF(0.98f, 0.969f, 1.0f).name(); }

    // Null until showProviders has run; every lookup helper searches this window.
    QQuickWindow* window = nullptr;
    // Read by answer() on every request. While it is true, key checks hang until they time out.
    bool holdKeyTests = false;
};

// Starts a key check for one provider, then switches to another while the check is still pending.
// The late result must not appear under the new provider, and the test button must be usable
// again.
TEST_F(ProvidersPaneTest, AVerdictOnAnotherProvidersKeyIsNotShown)
{
    providers.setKey(QStringLiteral("sk-good"), SpeechProvider::openAI);
    providers.setKey(QStringLiteral("sk-good"), SpeechProvider::gemini);
    showProviders(SpeechProvider::openAI);
    // Set only after the pane is open, so requests that reach the server from here on get no
    // answer.
    holdKeyTests = true;
    press("testKey");
    EXPECT_TRUE(isShown("keySpinner"));
    press("provider_gemini");
    EXPECT_EQ(find("keyTitle")->property("text").toString(), QStringLiteral("Google Gemini API key"));
    // Moves the fake clock past the point at which the held request gives up.
    // KeyTestShowsItsProgressAndVerdict shows the same advance producing the timeout message.
    clock.advance(std::chrono::seconds(16));
    ASSERT_TRUE(test::waitUntil([&] { return !isShown("keySpinner"); }));
    settle();
    EXPECT_FALSE(isShown("checkResult"));
    EXPECT_TRUE(isEnabled("testKey"));
}

// A small real Whisper checkpoint, generated once, that the engine loads.
QString checkpointFolder()
{
    // Both statics are set up on the first call only, so the checkpoint is written once per test
    // process and later calls reuse the same folder. writeCheckpoint returns an empty string on
    // success.
    static QTemporaryDir folder;
    static const QString error = whisper::test::writeCheckpoint(folder.path(), whisper::test::CheckpointLayout{});
    EXPECT_EQ(error, QString());
    return folder.path();
}

// The on-device section: the checkpoint served by the loopback hub, weights second.
class OnDeviceSectionTest : public ProvidersPaneTest {
protected:
    // The hub serves config.json first, model.safetensors second and the remaining files in name
    // order. Stall tests rely on this order: when the weights stop after N bytes, completedBytes
    // is configSize() + N, and the resumed weights request is the hub's third file request.
    void SetUp() override
    {
        ProvidersPaneTest::SetUp();
        const QDir folder(checkpointFolder());
        QStringList names = folder.entryList(QDir::Files, QDir::Name);
        names.removeAll(QStringLiteral("config.json"));
        names.removeAll(QStringLiteral("model.safetensors"));
        names.prepend(QStringLiteral("model.safetensors"));
        names.prepend(QStringLiteral("config.json"));
        for (const QString& name : names) {
            hub.add({name, QStringLiteral("file"), readFile(folder.filePath(name))});
            // total is the sum of every served file's size. It is the denominator for the progress
            // bar and the right-hand figure in sizes().
            total += QFileInfo(folder.filePath(name)).size();
        }
    }

    // Reads the size from disk on each call, so it always matches the bytes the hub serves for
    // config.json.
    qint64 configSize() const { return QFileInfo(QDir(checkpointFolder()).filePath(QStringLiteral("config.json"))).size(); }
    // The weights come in slowly: the first request for them stops after `bytes`.
    void stallWeightsAfter(int bytes)
    {
        // hub.once affects only the first matching request, so a resume or a retry of the weights
        // gets the full file.
        hub.once(QStringLiteral("model.safetensors"), [bytes](HttpTestServer::Response& response) { response.stallAfter = bytes; });
    }
    // Polls the download manager's state for up to 30 seconds, enough for a download plus the
    // engine's load check.
    bool waitForState(State state)
    {
        return test::waitUntil([&] { return downloads().state() == state; }, std::chrono::seconds(30));
    }
    // Builds the "done / total" text the same way the pane does, for example "X MB / Y MB" with
    // both sides formatted by fileSize.
    QString sizes(qint64 completed) const { return ProviderModelSection::fileSize(completed) + QStringLiteral(" / ") + ProviderModelSection::fileSize(total); }

    qint64 total = 0;
};

// The Gemini key is saved only after the labels are checked, so the tags compare a provider with a
// key ("key saved") against one without ("key needed"). Google needs no key, and the local model
// reads "download" while nothing is installed.
TEST_F(ProvidersPaneTest, ChoicesCarryTheirTagsAndTheModelCardOnlyForKeyProviders)
{
    showProviders(SpeechProvider::google);
    EXPECT_EQ(textOf("provider_google"), QStringLiteral("Google Speech"));
    EXPECT_EQ(textOf("provider_local"), QStringLiteral("On this computer (offline)"));
    EXPECT_EQ(textOf("provider_openAI"), QStringLiteral("OpenAI"));
    EXPECT_EQ(textOf("provider_gemini"), QStringLiteral("Google Gemini"));
    EXPECT_EQ(find("provider_local")->property("detail").toString(), SpeechProviders::blurb(SpeechProvider::local));
    EXPECT_EQ(textOf("privacyNoticeText"),
              QStringLiteral("Audio is uploaded only while transcribing and the local recording is deleted straight after. "
                             "Keys are kept in a file only your user account can read."));

    providers.setKey(QStringLiteral("sk-good"), SpeechProvider::gemini);
    settle();
    struct Tag {
        const char* name;
        const char* text;
        QString tone;
    };
    // Each tag is checked for both its text and its "tone" colour.
    for (const Tag& tag : {Tag{"tag_google", "no key", live()}, Tag{"tag_local", "download", violet()},
                           Tag{"tag_openAI", "key needed", amber()}, Tag{"tag_gemini", "key saved", live()}}) {
        SCOPED_TRACE(tag.name);
        EXPECT_EQ(textOf(tag.name), QLatin1String(tag.text));
        EXPECT_EQ(colour(tag.name, "tone"), tag.tone);
    }

    // Each provider shows its own sections; only the key-based ones have models to pick.
    struct Row {
        const char* choice;
        SpeechProvider provider;
        bool models;
        bool key;
        bool onDevice;
    };
    // The rows alternate between key-based and other providers, so each press changes which cards
    // are visible.
    for (const Row& row : {Row{"provider_openAI", SpeechProvider::openAI, true, true, false},
                           Row{"provider_local", SpeechProvider::local, false, false, true},
                           Row{"provider_gemini", SpeechProvider::gemini, true, true, false},
                           Row{"provider_google", SpeechProvider::google, false, false, false}}) {
        SCOPED_TRACE(row.choice);
        press(row.choice);
        EXPECT_EQ(providers.provider(), row.provider);
        EXPECT_TRUE(find(row.choice)->property("selected").toBool());
        EXPECT_EQ(isShown("modelCard"), row.models);
        EXPECT_EQ(isShown("keyCard"), row.key);
        EXPECT_EQ(isShown("onDeviceCard"), row.onDevice);
    }

    // Picks the menu's last option and asserts it differs from the current model, so the pick is a
    // real change. It calls the menu's "picked" method directly rather than opening the menu.
    press("provider_openAI");
    const QVariantList options = find("modelMenu")->property("options").toList();
    ASSERT_FALSE(options.isEmpty());
    EXPECT_EQ(textOf("modelMenuTitle"), providers.model(SpeechProvider::openAI));
    const QString other = options.last().toMap().value(QStringLiteral("value")).toString();
    ASSERT_NE(other, providers.model(SpeechProvider::openAI));
    QMetaObject::invokeMethod(find("modelMenu"), "picked", Q_ARG(QVariant, other));
    settle();
    EXPECT_EQ(providers.model(SpeechProvider::openAI), other);
    EXPECT_EQ(textOf("modelMenuTitle"), other);
}

TEST_F(ProvidersPaneTest, KeyIsSavedTrimmedShownHiddenReplacedAndKeptOnCancel)
{
    showProviders(SpeechProvider::openAI);
    EXPECT_EQ(find("keyTitle")->property("text").toString(), QStringLiteral("OpenAI API key"));
    EXPECT_EQ(find("keyTitle")->property("detail").toString(),
              QStringLiteral("Stored in a file only your user account can read and sent only to OpenAI."));
    EXPECT_TRUE(isShown("getKey"));
    EXPECT_EQ(find("getKey")->property("url").toUrl(), QUrl(QStringLiteral("https://platform.openai.com/api-keys")));

    // No key yet: the entry row without Cancel; nothing to save or test.
    EXPECT_TRUE(isShown("keyEntryRow"));
    EXPECT_FALSE(isShown("savedKeyRow"));
    EXPECT_FALSE(isShown("cancelKey"));
    EXPECT_FALSE(isEnabled("saveKey"));
    EXPECT_FALSE(isEnabled("testKey"));
    EXPECT_EQ(find("keyField")->property("placeholderText").toString(), QStringLiteral("Paste your key"));

    // Spaces alone cannot be saved.
    typeKey(QStringLiteral("   "));
    EXPECT_FALSE(isEnabled("saveKey"));
    press("saveKey");
    EXPECT_FALSE(providers.hasKey(SpeechProvider::openAI));

    // What is typed stays hidden until the eye shows it.
    EXPECT_EQ(find("keyField")->property("echoMode").toInt(), 2);
    EXPECT_EQ(find("eyeSymbol")->property("symbol").toString(), QStringLiteral("eye"));
    press("eyeButton");
    EXPECT_EQ(find("keyField")->property("echoMode").toInt(), 0);
    EXPECT_EQ(find("eyeSymbol")->property("symbol").toString(), QStringLiteral("eye.slash"));

    // The trailing spaces show that saving trims the key: "sk-good  " is stored as "sk-good".
    typeKey(QStringLiteral("sk-good  "));
    EXPECT_TRUE(isEnabled("saveKey"));
    press("saveKey");
    EXPECT_EQ(providers.key(SpeechProvider::openAI), QStringLiteral("sk-good"));
    EXPECT_TRUE(isShown("savedKeyRow"));
    EXPECT_FALSE(isShown("keyEntryRow"));
    EXPECT_EQ(textOf("savedKeyText"), QStringLiteral("A key is saved on this computer."));
    EXPECT_EQ(textOf("tag_openAI"), QStringLiteral("key saved"));
    EXPECT_TRUE(isEnabled("testKey"));
    // The catalogue asked for the models the new key offers.
    ASSERT_TRUE(test::waitUntil([&] { return !catalog.fetched().value(QStringLiteral("openAI")).isEmpty(); }));
    EXPECT_EQ(cloud.requests().last().path, QByteArray("/v1/models"));
    EXPECT_EQ(cloud.requests().last().header("Authorization"), QByteArray("Bearer sk-good"));

    press("showKey");
    EXPECT_EQ(textOf("savedKeyText"), QStringLiteral("sk-good"));
    EXPECT_EQ(colour("savedKeyText"), ink());
    EXPECT_EQ(textOf("showKey"), QStringLiteral("Hide"));
    // A lambda rather than a value, so each call reads the font currently set on the text.
    const auto family = [&] { return find("savedKeyText")->property("font").value<QFont>().family(); };
    EXPECT_EQ(family(), QStringLiteral("DejaVu Sans Mono"));
    press("showKey");
    EXPECT_EQ(textOf("savedKeyText"), QStringLiteral("A key is saved on this computer."));
    EXPECT_NE(family(), QStringLiteral("DejaVu Sans Mono")) << "the notice is not set as a key";
    EXPECT_EQ(textOf("showKey"), QStringLiteral("Show"));
    EXPECT_EQ(find("showKey")->property("tooltip").toString(), QStringLiteral("Shows the saved key"));

    // Replace, then think better of it: the saved key stays as it was.
    press("showKey");
    press("replaceKey");
    EXPECT_TRUE(isShown("keyEntryRow"));
    EXPECT_TRUE(isShown("cancelKey"));
    EXPECT_EQ(find("keyField")->property("text").toString(), QString());
    typeKey(QStringLiteral("sk-other"));
    press("cancelKey");
    EXPECT_TRUE(isShown("savedKeyRow"));
    EXPECT_EQ(textOf("savedKeyText"), QStringLiteral("A key is saved on this computer.")) << "the revealed key was put away";
    EXPECT_EQ(providers.key(SpeechProvider::openAI), QStringLiteral("sk-good"));

    // A pasted key with line breaks and tabs around it is stored without them.
    press("replaceKey");
    // The draft is set on the section directly, so the line breaks and tabs reach it exactly as
    // pasted, with no keystrokes involved.
    keySection().setKeyDraft(QStringLiteral("\n\t sk-pasted \r\n"));
    settle();
    EXPECT_TRUE(isEnabled("saveKey"));
    press("saveKey");
    EXPECT_EQ(providers.key(SpeechProvider::openAI), QStringLiteral("sk-pasted"));
    EXPECT_TRUE(isShown("savedKeyRow"));

    // A draft of line breaks alone may be offered but saves nothing.
    press("replaceKey");
    // saveKey is called directly rather than through the button. A draft that trims to nothing
    // leaves the stored key unchanged and keeps the entry row open.
    keySection().setKeyDraft(QStringLiteral("\n"));
    keySection().saveKey();
    settle();
    EXPECT_EQ(providers.key(SpeechProvider::openAI), QStringLiteral("sk-pasted"));
    EXPECT_TRUE(isShown("keyEntryRow"));
}

TEST_F(ProvidersPaneTest, RemovingTheOnlyKeyLeavesTheEntryRowWithoutCancel)
{
    providers.setKey(QStringLiteral("sk-good"), SpeechProvider::gemini);
    showProviders(SpeechProvider::gemini);
    EXPECT_EQ(find("keyTitle")->property("text").toString(), QStringLiteral("Google Gemini API key"));
    EXPECT_TRUE(isShown("savedKeyRow"));
    // A verdict is produced first so the test can check that removing the key also clears it.
    press("testKey");
    ASSERT_TRUE(test::waitUntil([&] { return isShown("checkResult"); }));

    press("removeKey");
    EXPECT_FALSE(providers.hasKey(SpeechProvider::gemini));
    // Passes if the key file is gone or no longer holds the Gemini entry.
    EXPECT_FALSE(QFile(KeyStore::file()).exists() && KeyStore::stored().contains(QStringLiteral("apiKey.gemini")));
    EXPECT_EQ(textOf("tag_gemini"), QStringLiteral("key needed"));
    EXPECT_EQ(colour("tag_gemini", "tone"), amber());
    EXPECT_TRUE(isShown("keyEntryRow"));
    EXPECT_FALSE(isShown("cancelKey"));
    EXPECT_FALSE(isShown("checkResult"));
    EXPECT_FALSE(isEnabled("testKey"));
}

TEST_F(ProvidersPaneTest, KeyTestShowsItsProgressAndVerdict)
{
    providers.setKey(QStringLiteral("sk-good"), SpeechProvider::openAI);
    showProviders(SpeechProvider::openAI);
    EXPECT_EQ(textOf("testKey"), QStringLiteral("Test key"));
    EXPECT_FALSE(isShown("keySpinner"));

    // A server that never answers: the test runs until the request times out.
    holdKeyTests = true;
    press("testKey");
    EXPECT_EQ(textOf("testKey"), QStringLiteral("Testing…"));
    EXPECT_TRUE(isShown("keySpinner"));
    EXPECT_FALSE(isEnabled("testKey"));
    EXPECT_FALSE(isShown("checkResult"));
    clock.advance(std::chrono::seconds(16));
    ASSERT_TRUE(test::waitUntil([&] { return isShown("checkResult"); }));
    EXPECT_EQ(textOf("checkResult"), QStringLiteral("Could not reach OpenAI: The request timed out."));
    EXPECT_EQ(colour("checkResult"), body());
    EXPECT_EQ(textOf("testKey"), QStringLiteral("Test key"));
    EXPECT_FALSE(isShown("keySpinner"));

    // Requests are answered again, so this check gets the good-key reply.
    holdKeyTests = false;
    press("testKey");
    ASSERT_TRUE(test::waitUntil([&] { return textOf("checkResult") == QStringLiteral("Key works."); }));
    EXPECT_EQ(colour("checkResult"), live());

    // A refused key shows the provider's words; the stored key stays.
    press("replaceKey");
    // "sk-bad" fails answer()'s key check, so the next test gets a 401 reply.
    typeKey(QStringLiteral("sk-bad"));
    press("saveKey");
    EXPECT_FALSE(isShown("checkResult")) << "saving clears the last verdict";
    press("testKey");
    ASSERT_TRUE(test::waitUntil([&] { return isShown("checkResult"); }));
    EXPECT_EQ(textOf("checkResult"), QStringLiteral("Incorrect API key provided."));
    EXPECT_EQ(colour("checkResult"), body());
    EXPECT_EQ(providers.key(SpeechProvider::openAI), QStringLiteral("sk-bad"));

    // Switching panes discards the verdict.
    openPane(QStringLiteral("general"));
    openPane(QStringLiteral("providers"));
    EXPECT_FALSE(isShown("checkResult"));
}


TEST_F(OnDeviceSectionTest, DownloadShowsProgressAndSpeedPausesResumesAndEndsReady)
{
    showProviders(SpeechProvider::local);
    EXPECT_TRUE(isShown("onDeviceCard"));
    EXPECT_FALSE(isShown("keyCard"));
    EXPECT_EQ(textOf("modelTitle"), QStringLiteral("Whisper large-v3-turbo"));
    EXPECT_EQ(textOf("modelSubtitle"), QStringLiteral("1.6 GB download · 99 languages · no internet needed afterwards"));
    EXPECT_EQ(textOf("variantDescription"),
              QStringLiteral("Fastest. Excellent on English and other well-resourced languages, weaker on the rest."));
    EXPECT_TRUE(isShown("downloadModel"));
    EXPECT_FALSE(isShown("progressArea"));
    EXPECT_FALSE(isShown("modelReady"));
    EXPECT_FALSE(find("modelTile")->property("lit").toBool());

    // The weights stop after 3,000,000 bytes and config.json is already complete, so progress
    // stalls at the config size plus 3,000,000. This depends on the hub's file order set up in
    // SetUp.
    const qint64 stalledAt = configSize() + 3'000'000;
    stallWeightsAfter(3'000'000);
    press("downloadModel");
    ASSERT_TRUE(test::waitUntil([&] { return downloads().completedBytes() == stalledAt; }));
    settle();
    EXPECT_EQ(downloads().state(), State::downloading);
    EXPECT_FALSE(isEnabled("variantSwitch"));
    EXPECT_TRUE(isShown("progressArea"));
    EXPECT_TRUE(isShown("pauseModel"));
    EXPECT_TRUE(isShown("cancelModel"));
    EXPECT_FALSE(isShown("downloadModel"));
    EXPECT_EQ(textOf("progressLabel"), QStringLiteral("model.safetensors"));
    EXPECT_EQ(textOf("progressSizes"), sizes(stalledAt));
    // The bar's value is done divided by total, computed here with the same two numbers as a
    // double.
    EXPECT_DOUBLE_EQ(find("modelProgress")->property("value").toDouble(), double(stalledAt) / double(total));
    EXPECT_FALSE(isShown("progressSpeed")) << "no speed before it is measured";

    // Measured over the seconds since downloading began: all of it in the first, none in the second.
    clock.advance(ProviderModelSection::speedSampling);
    settle();
    EXPECT_EQ(textOf("progressSpeed"), ProviderModelSection::fileSize(stalledAt) + QStringLiteral("/s"));
    clock.advance(ProviderModelSection::speedSampling);
    settle();
    EXPECT_EQ(textOf("progressSpeed"), ProviderModelSection::fileSize(stalledAt / 2) + QStringLiteral("/s"));

    // Pausing hides the speed but keeps the size figures at the stalled amount.
    press("pauseModel");
    EXPECT_EQ(downloads().state(), State::paused);
    EXPECT_EQ(textOf("progressLabel"), QStringLiteral("Paused"));
    EXPECT_TRUE(isShown("resumeModel"));
    EXPECT_TRUE(isShown("cancelModel"));
    EXPECT_FALSE(isShown("pauseModel"));
    EXPECT_FALSE(isShown("progressSpeed"));
    EXPECT_EQ(textOf("progressSizes"), sizes(stalledAt));

    press("resumeModel");
    ASSERT_TRUE(waitForState(State::ready)) << downloads().failureMessage().toStdString();
    settle();
    // The hub's requests are config.json, the stalled weights, then the resumed weights, so index
    // 2 must ask for a range starting at the 3,000,000 bytes already received.
    EXPECT_EQ(hub.fileRequests().at(2).second, "bytes=3000000-") << "the weights continued where they stopped";
    EXPECT_EQ(textOf("modelSubtitle"), QStringLiteral("Installed · ") + ProviderModelSection::fileSize(total) + QStringLiteral(" · 99 languages"));
    EXPECT_EQ(textOf("modelReadyText"),
              QStringLiteral("Runs entirely on this computer. The model loads on first use and is released after a few minutes idle."));
    EXPECT_EQ(colour("modelReady", "tone"), live());
    EXPECT_EQ(textOf("tag_local"), QStringLiteral("installed"));
    EXPECT_TRUE(find("modelTile")->property("lit").toBool());
    EXPECT_TRUE(isShown("removeModel"));
    EXPECT_FALSE(isShown("progressArea"));
    EXPECT_TRUE(isEnabled("variantSwitch"));

    // Removing the model deletes the variant's folder and returns the section to its download
    // offer.
    press("removeModel");
    EXPECT_EQ(downloads().state(), State::absent);
    EXPECT_FALSE(QFileInfo::exists(LocalModel::folder(LocalModelVariant::turbo)));
    EXPECT_EQ(textOf("tag_local"), QStringLiteral("download"));
    EXPECT_TRUE(isShown("downloadModel"));
    EXPECT_FALSE(isShown("modelReady"));
}

// The held verifier keeps the post-install load check waiting until the test answers it through
// `pending`. The listing is held the same way, so the section can be observed in both waiting
// states.
TEST_F(OnDeviceSectionTest, ListingAndVerifyingShowASpinnerAndNoButtons)
{
    auto held = std::make_shared<HeldVerifier>();
    verifier = held;
    showProviders(SpeechProvider::local);
    // In both waiting states only the spinner shows: every action button is hidden and the variant
    // switch is disabled.
    const auto onlySpinner = [&] {
        EXPECT_TRUE(isShown("modelSpinner"));
        EXPECT_EQ(colour("modelSpinner"), QColor::fromRgbF(1.0f, 0.373f, 0.635f).name());
        for (const char* button : {"downloadModel", "pauseModel", "resumeModel", "cancelModel", "removeModel", "installFromFolder"})
            EXPECT_FALSE(isShown(button)) << button;
        EXPECT_FALSE(isEnabled("variantSwitch"));
        EXPECT_TRUE(isShown("progressArea"));
    };

    HttpTestServer::Response silent;
    silent.hold = true;
    hub.setListing(silent);
    press("downloadModel");
    EXPECT_EQ(downloads().state(), State::listing);
    EXPECT_EQ(textOf("modelSubtitle"), QStringLiteral("Looking up the file list…"));
    onlySpinner();
    // The download is cancelled through the manager itself, not through any button, because none
    // is shown.
    downloads().cancel();
    settle();
    EXPECT_FALSE(isShown("modelSpinner"));

    // A listing of the configuration alone: quickly fetched, then held at the load.
    HttpTestServer::Response listing;
    // The listing names only config.json, with its real size, so the download finishes quickly and
    // the manager moves straight to the held verification.
    listing.body = QStringLiteral(R"([{"type":"file","path":"config.json","size":%1}])").arg(configSize()).toUtf8();
    hub.setListing(listing);
    press("downloadModel");
    ASSERT_TRUE(test::waitUntil([&] { return held->pending != nullptr; }));
    settle();
    EXPECT_EQ(downloads().state(), State::installing);
    EXPECT_EQ(textOf("modelSubtitle"), QStringLiteral("Verifying the model loads…"));
    onlySpinner();
    // Answering with an empty optional lets verification finish, and the state becomes ready.
    held->pending(std::nullopt);
    settle();
    EXPECT_EQ(downloads().state(), State::ready);
    EXPECT_FALSE(isShown("modelSpinner"));
}

TEST_F(OnDeviceSectionTest, CancelRemovesWhatCameAndAFailureOffersTheDownloadAgain)
{
    showProviders(SpeechProvider::local);
    // Stalling after 1000 bytes keeps the download running so Cancel is pressed mid-transfer.
    stallWeightsAfter(1000);
    press("downloadModel");
    ASSERT_TRUE(test::waitUntil([&] { return downloads().completedBytes() == configSize() + 1000; }));
    press("cancelModel");
    EXPECT_EQ(downloads().state(), State::absent);
    EXPECT_FALSE(QFileInfo::exists(LocalModel::folder(LocalModelVariant::turbo)));
    EXPECT_TRUE(isShown("downloadModel"));
    EXPECT_FALSE(isShown("progressArea"));

    // Only the next weights request fails with HTTP 500. The retry below gets the real file and
    // reaches ready.
    hub.once(QStringLiteral("model.safetensors"), [](HttpTestServer::Response& response) {
        response.status = 500;
        response.body = "down";
    });
    press("downloadModel");
    ASSERT_TRUE(waitForState(State::failed));
    settle();
    EXPECT_TRUE(isShown("modelFailure"));
    EXPECT_EQ(textOf("modelFailureText"), QStringLiteral("Could not download model.safetensors from Hugging Face (HTTP 500)."));
    EXPECT_EQ(colour("modelFailure", "tone"), amber());
    // After a failure, the subtitle goes back to the text shown before any download began.
    EXPECT_EQ(textOf("modelSubtitle"), QStringLiteral("1.6 GB download · 99 languages · no internet needed afterwards"));
    EXPECT_FALSE(isShown("progressArea"));
    ASSERT_TRUE(isShown("downloadModel"));

    press("downloadModel");
    ASSERT_TRUE(waitForState(State::ready)) << downloads().failureMessage().toStdString();
    settle();
    EXPECT_FALSE(isShown("modelFailure"));
    EXPECT_TRUE(isShown("modelReady"));
}

// `unloads` counts how many times the loaded model was released. It rises only when the variant
// actually changes, and not while a download is running.
TEST_F(OnDeviceSectionTest, ChoosingTheOtherVariantShowsItsStateAndReleasesTheLoadedModel)
{
    showProviders(SpeechProvider::local);
    press("variantSwitchSegment_accurate");
    EXPECT_EQ(providers.localModel(), LocalModelVariant::accurate);
    EXPECT_EQ(downloads().variant(), LocalModelVariant::accurate);
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(textOf("modelTitle"), QStringLiteral("Whisper large-v3"));
    EXPECT_EQ(textOf("modelSubtitle"), QStringLiteral("3.1 GB download · 99 languages · no internet needed afterwards"));
    EXPECT_EQ(textOf("variantDescription"),
              QStringLiteral("Slower and larger, but markedly better on Persian, Arabic and other lower-resource languages."));

    // The chosen variant again changes nothing.
    press("variantSwitchSegment_accurate");
    EXPECT_EQ(unloads, 1);

    // While a download runs the switch does nothing.
    press("variantSwitchSegment_turbo");
    EXPECT_EQ(unloads, 2);
    stallWeightsAfter(1000);
    press("downloadModel");
    ASSERT_TRUE(test::waitUntil([&] { return downloads().state() == State::downloading; }));
    settle();
    // This press comes while the download is in progress, so the provider's variant, the manager's
    // variant and the release count must all stay as they were.
    press("variantSwitchSegment_accurate");
    EXPECT_EQ(providers.localModel(), LocalModelVariant::turbo);
    EXPECT_EQ(downloads().variant(), LocalModelVariant::turbo);
    EXPECT_EQ(unloads, 2);
    // Cancelling stops the stalled transfer before the test ends.
    press("cancelModel");
}

// The switch writes the provider's onDevicePrecision, which is also stored in Preferences, and it
// follows changes made through the provider.
TEST_F(OnDeviceSectionTest, FastArithmeticSwitchWritesAndFollowsThePrecisionPreference)
{
    showProviders(SpeechProvider::local);
    const auto switchOn = [&] { return find("fastArithmeticSwitch")->property("on").toBool(); };
    EXPECT_FALSE(providers.fastOnDevice()) << "exact unless the user asked for fast";
    EXPECT_FALSE(switchOn());
    press("fastArithmetic");
    EXPECT_EQ(providers.onDevicePrecision(), QStringLiteral("fast"));
    EXPECT_EQ(Preferences().stringValue(QStringLiteral("onDevicePrecision")), QStringLiteral("fast"));
    EXPECT_TRUE(switchOn());
    // A change made elsewhere (the command line) moves the switch.
    providers.setOnDevicePrecision(QStringLiteral("exact"));
    EXPECT_FALSE(switchOn());
    // "quick" is not an accepted value, so the earlier "exact" stays.
    providers.setOnDevicePrecision(QStringLiteral("quick"));
    EXPECT_EQ(providers.onDevicePrecision(), QStringLiteral("exact")) << "an unknown value changes nothing";
}

TEST_F(OnDeviceSectionTest, InstallFromFolderCopiesAndVerifiesAndABadFolderKeepsTheOldModel)
{
    showProviders(SpeechProvider::local);
    EXPECT_TRUE(isShown("installFromFolder"));

    // A cancelled dialog does nothing.
    press("installFromFolder");
    EXPECT_EQ(files.asked, QStringList{QStringLiteral("folder: Choose a folder holding a Whisper checkpoint for Whisper large-v3-turbo")});
    EXPECT_EQ(downloads().state(), State::absent);

    QStringList states;
    QStringList labels;
    ProviderModelSection& section = *currentPane()->property("onDevice").value<ProviderModelSection*>();
    // Records each state the section reports, so the sequence can be compared as a whole.
    QObject::connect(&section, &ProviderModelSection::stateChanged, [&] { states << section.state(); });
    QObject::connect(&section, &ProviderModelSection::figuresChanged, [&] {
        // figuresChanged can fire many times with the same label. A label is added only while
        // progress is shown and only when it differs from the last one recorded, so the list stays
        // short.
        if (section.showsProgress() && (labels.isEmpty() || labels.last() != section.progressLabel()))
            labels << section.progressLabel();
    });
    // The queued answer makes the next folder dialog return the generated checkpoint folder.
    files.answers << checkpointFolder();
    press("installFromFolder");
    ASSERT_TRUE(waitForState(State::ready)) << downloads().failureMessage().toStdString();
    settle();
    EXPECT_EQ(states, (QStringList{QStringLiteral("installing"), QStringLiteral("ready")}));
    EXPECT_TRUE(labels.contains(QStringLiteral("model.safetensors"))) << labels.join(u',').toStdString();
    const QString installedWeights = QDir(LocalModel::folder(LocalModelVariant::turbo)).filePath(QStringLiteral("model.safetensors"));
    const QByteArray weights = readFile(installedWeights);
    EXPECT_EQ(weights, readFile(QDir(checkpointFolder()).filePath(QStringLiteral("model.safetensors"))));
    EXPECT_TRUE(isShown("modelReady"));
    EXPECT_EQ(textOf("tag_local"), QStringLiteral("installed"));
    // An install from a folder copies local files, so the hub must have served nothing.
    EXPECT_TRUE(hub.fileRequests().isEmpty()) << "nothing was downloaded";

    // A copy whose weights are cut short does not load: the failure shows and the model stays.
    QTemporaryDir broken;
    // A copy of the checkpoint with the weights cut to half their size, so it cannot load.
    for (const QString& name : QDir(checkpointFolder()).entryList(QDir::Files))
        QFile::copy(QDir(checkpointFolder()).filePath(name), broken.filePath(name));
    QFile cut(broken.filePath(QStringLiteral("model.safetensors")));
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    files.answers << broken.path();
    states.clear();
    press("installFromFolder");
    ASSERT_TRUE(waitForState(State::failed));
    settle();
    // The failed install goes through installing then failed. The model installed earlier stays in
    // place with its weights unchanged, byte for byte.
    EXPECT_EQ(states, (QStringList{QStringLiteral("installing"), QStringLiteral("failed")}));
    EXPECT_TRUE(isShown("modelFailure"));
    EXPECT_TRUE(textOf("modelFailureText").startsWith(QStringLiteral("The model in the folder would not load: ")))
        << textOf("modelFailureText").toStdString();
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo));
    EXPECT_EQ(readFile(installedWeights), weights);
}

} // namespace
} // namespace velnora::test
