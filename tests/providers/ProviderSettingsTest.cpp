/*
 * Checks the fixed facts of each speech provider and how ProviderSettings loads, checks and saves
 * the user's choices. Each test clears the stores, writes raw values with store(), builds a
 * ModelCatalog and a ProviderSettings over them, then reads back both the object and the raw
 * stored values with stored(). A second ProviderSettings built over the same catalog acts as a
 * relaunch and shows what actually reached the store.
 */
#include "providers/KeyStore.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"

#include "support/ManualClock.h"

#include "ProviderFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velnora;

namespace {

class ProviderSettingsTest : public ::testing::Test {
protected:
    // Runs before every test so values left by an earlier test cannot leak into loading.
    void SetUp() override { test::resetStores(); }
    // Syncs right away so a ProviderSettings built next sees the value.
    static void store(const QString& key, const QVariant& value)
    {
        QSettings settings(QStringLiteral("Velnora"), QStringLiteral("Velnora"));
        settings.setValue(key, value);
        settings.sync();
    }
    static QVariant stored(const QString& key) { return QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).value(key); }

    test::ManualClock clock;
    Endpoints endpoints = Endpoints::fromEnvironment();
};

} // namespace

TEST(SpeechProviderTest, FactsOfEachProvider)
{
    using namespace SpeechProviders;
    // The order is part of the contract: the loop below matches raws by position, so google,
    // local, openAI, gemini must stay in that order.
    ASSERT_EQ(all().size(), 4);
    const QStringList raws{QStringLiteral("google"), QStringLiteral("local"), QStringLiteral("openAI"), QStringLiteral("gemini")};
    for (int i = 0; i < 4; ++i) {
        const SpeechProvider provider = all()[i];
        EXPECT_EQ(raw(provider), raws[i]);
        EXPECT_EQ(fromRaw(raws[i]), provider);
        // The key store account is "apiKey." plus the raw name, for example "apiKey.openAI".
        EXPECT_EQ(keychainAccount(provider), QStringLiteral("apiKey.") + raws[i]);
        EXPECT_EQ(defaultModel(provider), models(provider).value(0));
        // Positions 2 and 3 are openAI and gemini, so only those two need a key, and only they
        // have a console URL.
        EXPECT_EQ(requiresKey(provider), i >= 2);
        EXPECT_EQ(isLocal(provider), i == 1);
        // google is capped at 55 seconds; every other provider gets 300.
        EXPECT_EQ(maxRecordingSeconds(provider), i == 0 ? 55 : 300);
        EXPECT_EQ(consoleURL(provider).isEmpty(), i < 2);
    }
    // fromRaw is case-sensitive: "OpenAI" is not the raw name "openAI" and gives nothing.
    EXPECT_FALSE(fromRaw(QStringLiteral("OpenAI")));
    EXPECT_EQ(name(SpeechProvider::local), QStringLiteral("On this computer (offline)"));
    EXPECT_EQ(blurb(SpeechProvider::local), QStringLiteral("Whisper running on this computer's own processor. No internet, no quota, "
                                                           "nothing leaves your computer. Needs a one-time download."));
    EXPECT_EQ(recordingLimitNotice(SpeechProvider::google), QStringLiteral("Google only takes 55-second clips — switch provider in Settings."));
    EXPECT_EQ(recordingLimitNotice(SpeechProvider::gemini), QStringLiteral("Recording stopped at five minutes, the longest single take."));
    EXPECT_EQ(defaultModel(SpeechProvider::openAI), QStringLiteral("gpt-4o-mini-transcribe"));
    EXPECT_EQ(retiredModels(SpeechProvider::gemini).size(), 3);
    EXPECT_TRUE(retiredModels(SpeechProvider::openAI).isEmpty());
}

TEST_F(ProviderSettingsTest, FirstLaunchDefaults)
{
    ModelCatalog catalog(clock, endpoints);
    ProviderSettings settings(catalog);
    // With nothing stored, the provider falls back to google and the local variant to turbo.
    EXPECT_EQ(settings.provider(), SpeechProvider::google);
    EXPECT_TRUE(settings.models().isEmpty());
    EXPECT_EQ(settings.localModel(), LocalModelVariant::turbo);
    EXPECT_EQ(settings.model(SpeechProvider::openAI), QStringLiteral("gpt-4o-mini-transcribe"));
    EXPECT_EQ(settings.model(SpeechProvider::gemini), QStringLiteral("gemini-3.6-flash"));
    // Providers with no models of their own, google and local here, report an empty model rather
    // than a default.
    EXPECT_EQ(settings.model(SpeechProvider::google), QString());
    EXPECT_EQ(settings.model(SpeechProvider::local), QString());
    // Reading defaults writes nothing; the provider key only appears after a change.
    EXPECT_FALSE(stored(QStringLiteral("speechProvider")).isValid());
}

TEST_F(ProviderSettingsTest, LoadingRules)
{
    struct Case {
        QVariant provider;
        QVariant models;
        QVariant local;
        SpeechProvider expectedProvider;
        QString expectedGemini;
        LocalModelVariant expectedLocal;
    };
    const QVariantMap retired{{QStringLiteral("gemini"), QStringLiteral("gemini-2.0-flash")}};
    // Case two traced: "OpenAI" has the wrong case and falls back to google, the stored
    // gemini-2.0-flash is retired and reads as gemini-3.6-flash, and "Accurate" has the wrong case
    // and reads as turbo. A valid non-default gemini model is kept, while a non-string model value
    // or a non-map providerModels falls back to the default.
    const Case cases[] = {
        {QStringLiteral("openAI"), QVariant(), QStringLiteral("accurate"), SpeechProvider::openAI, QStringLiteral("gemini-3.6-flash"), LocalModelVariant::accurate},
        {QStringLiteral("OpenAI"), retired, QStringLiteral("Accurate"), SpeechProvider::google, QStringLiteral("gemini-3.6-flash"), LocalModelVariant::turbo},
        {QStringLiteral("whisper"), QVariantMap{{QStringLiteral("gemini"), QStringLiteral("gemini-2.5-flash-lite")}}, 7,
         SpeechProvider::google, QStringLiteral("gemini-2.5-flash-lite"), LocalModelVariant::turbo},
        {42, QVariantMap{{QStringLiteral("gemini"), 3}}, QVariant(), SpeechProvider::google, QStringLiteral("gemini-3.6-flash"), LocalModelVariant::turbo},
        {QStringLiteral("gemini"), QStringLiteral("not a map"), QStringLiteral("turbo"), SpeechProvider::gemini, QStringLiteral("gemini-3.6-flash"), LocalModelVariant::turbo},
    };
    for (const Case& c : cases) {
        // store() only adds keys, so each case clears again to keep earlier cases out.
        test::resetStores();
        store(QStringLiteral("speechProvider"), c.provider);
        store(QStringLiteral("providerModels"), c.models);
        store(QStringLiteral("localModel"), c.local);
        ModelCatalog catalog(clock, endpoints);
        ProviderSettings settings(catalog);
        EXPECT_EQ(settings.provider(), c.expectedProvider) << c.provider.toString().toStdString();
        // The default passed to value() lets a case tell a kept stored model apart from a missing
        // one.
        EXPECT_EQ(settings.models().value(QStringLiteral("gemini"), SpeechProviders::defaultModel(SpeechProvider::gemini)), c.expectedGemini);
        EXPECT_EQ(settings.localModel(), c.expectedLocal);
        // Loading writes nothing back.
        EXPECT_EQ(stored(QStringLiteral("providerModels")), c.models);
    }
}

TEST_F(ProviderSettingsTest, RetiredChoiceReachesTheStoreWithTheNextChange)
{
    // gemini-2.5-pro is stored here as a retired choice; loading replaces it in memory only.
    store(QStringLiteral("providerModels"), QVariantMap{{QStringLiteral("gemini"), QStringLiteral("gemini-2.5-pro")}});
    ModelCatalog catalog(clock, endpoints);
    ProviderSettings settings(catalog);
    QSignalSpy changed(&settings, &ProviderSettings::modelsChanged);
    // setModel accepts any text without checking it, and saves the whole map, so the replacement
    // for the retired gemini model is written along with the new openAI choice.
    settings.setModel(QStringLiteral("any text at all"), SpeechProvider::openAI);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(stored(QStringLiteral("providerModels")).toMap(),
              (QVariantMap{{QStringLiteral("gemini"), QStringLiteral("gemini-3.6-flash")},
                           {QStringLiteral("openAI"), QStringLiteral("any text at all")}}));
    // A relaunch reads the saved free text back unchanged.
    ProviderSettings reloaded(catalog);
    EXPECT_EQ(reloaded.models().value(QStringLiteral("openAI")), QStringLiteral("any text at all"));
}

TEST_F(ProviderSettingsTest, ChangesPersistAtOnceAndNotify)
{
    ModelCatalog catalog(clock, endpoints);
    ProviderSettings settings(catalog);
    QSignalSpy provider(&settings, &ProviderSettings::providerChanged);
    QSignalSpy local(&settings, &ProviderSettings::localModelChanged);
    settings.setProvider(SpeechProvider::gemini);
    settings.setLocalModel(LocalModelVariant::accurate);
    // google has no models of its own, yet the choice is still saved and model() returns it.
    settings.setModel(QStringLiteral("whisper-1"), SpeechProvider::google);
    EXPECT_EQ(provider.size(), 1);
    EXPECT_EQ(local.size(), 1);
    EXPECT_EQ(stored(QStringLiteral("speechProvider")).toString(), QStringLiteral("gemini"));
    EXPECT_EQ(stored(QStringLiteral("localModel")).toString(), QStringLiteral("accurate"));
    EXPECT_EQ(settings.model(SpeechProvider::google), QStringLiteral("whisper-1"));
    ProviderSettings reloaded(catalog);
    EXPECT_EQ(reloaded.provider(), SpeechProvider::gemini);
    EXPECT_EQ(reloaded.localModel(), LocalModelVariant::accurate);
    EXPECT_EQ(reloaded.providerName(), QStringLiteral("gemini"));
    // Unknown names are ignored, so the provider stays gemini.
    reloaded.setProviderName(QStringLiteral("nonsense"));
    EXPECT_EQ(reloaded.provider(), SpeechProvider::gemini);
}

TEST_F(ProviderSettingsTest, OnDevicePrecisionIsExactUnlessFastWasChosen)
{
    struct Case {
        QVariant stored;
        bool fast;
    };
    // Only the exact string "fast" selects fast; a missing value, "Fast" or a number all read as
    // exact.
    const Case cases[] = {{QVariant(), false}, {QStringLiteral("exact"), false}, {QStringLiteral("fast"), true},
        {QStringLiteral("Fast"), false}, {7, false}};
    for (const Case& c : cases) {
        test::resetStores();
        store(QStringLiteral("onDevicePrecision"), c.stored);
        ModelCatalog catalog(clock, endpoints);
        ProviderSettings settings(catalog);
        EXPECT_EQ(settings.fastOnDevice(), c.fast) << c.stored.toString().toStdString();
        EXPECT_EQ(settings.onDevicePrecision(), c.fast ? QStringLiteral("fast") : QStringLiteral("exact"));
    }
    test::resetStores();
    store(QStringLiteral("onDevicePrecision"), QStringLiteral("exact"));
    ModelCatalog catalog(clock, endpoints);
    ProviderSettings settings(catalog);
    QSignalSpy changed(&settings, &ProviderSettings::onDevicePrecisionChanged);
    settings.setOnDevicePrecision(QStringLiteral("fast"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(stored(QStringLiteral("onDevicePrecision")).toString(), QStringLiteral("fast"));
    // An unknown precision is dropped with no signal, and the stored "fast" survives, as the fresh
    // instance below shows.
    settings.setOnDevicePrecision(QStringLiteral("float"));
    EXPECT_EQ(changed.size(), 1) << "not a precision";
    EXPECT_TRUE(ProviderSettings(catalog).fastOnDevice());
}

TEST_F(ProviderSettingsTest, ModelFollowsTheCatalogueWithoutRewritingTheChoice)
{
    // A fetched list for openAI is placed in the catalogue's store before the catalogue is built.
    store(QStringLiteral("fetchedModels"), QVariantMap{{QStringLiteral("openAI"), QStringList{QStringLiteral("gpt-4o-transcribe"), QStringLiteral("whisper-1")}}});
    ModelCatalog catalog(clock, endpoints);
    ProviderSettings settings(catalog);
    // With no choice stored, model() gives the first fetched id.
    EXPECT_EQ(settings.model(SpeechProvider::openAI), QStringLiteral("gpt-4o-transcribe"));
    settings.setModel(QStringLiteral("gpt-4o-mini-transcribe"), SpeechProvider::openAI);
    // The choice is not in the fetched list, so model() keeps reporting the first fetched id,
    // while the store still holds the raw choice.
    EXPECT_EQ(settings.model(SpeechProvider::openAI), QStringLiteral("gpt-4o-transcribe"));
    EXPECT_EQ(stored(QStringLiteral("providerModels")).toMap().value(QStringLiteral("openAI")).toString(), QStringLiteral("gpt-4o-mini-transcribe"));
    settings.setModel(QStringLiteral("whisper-1"), SpeechProvider::openAI);
    // whisper-1 is in the fetched list, so the choice is used as is.
    EXPECT_EQ(settings.model(SpeechProvider::openAI), QStringLiteral("whisper-1"));
}

TEST_F(ProviderSettingsTest, KeysGoThroughTheKeyStore)
{
    ModelCatalog catalog(clock, endpoints);
    ProviderSettings settings(catalog);
    QSignalSpy keys(&settings, &ProviderSettings::keysChanged);
    EXPECT_FALSE(settings.hasKey(SpeechProvider::openAI));
    // Keys are trimmed before storing, so " sk-1 " ends up as "sk-1" in the KeyStore under the
    // provider's account.
    settings.setKey(QStringLiteral(" sk-1 "), SpeechProvider::openAI);
    EXPECT_TRUE(settings.hasKey(SpeechProvider::openAI));
    EXPECT_EQ(settings.key(SpeechProvider::openAI), QStringLiteral("sk-1"));
    EXPECT_EQ(KeyStore::get(QStringLiteral("apiKey.openAI")), QStringLiteral("sk-1"));
    EXPECT_FALSE(settings.hasKey(SpeechProvider::gemini));
    // A key of only spaces trims to empty and removes the stored key.
    settings.setKey(QStringLiteral("  "), SpeechProvider::openAI);
    EXPECT_FALSE(settings.hasKey(SpeechProvider::openAI));
    EXPECT_EQ(settings.key(SpeechProvider::openAI), QString());
    // Both the set and the clear emitted keysChanged, one each.
    EXPECT_EQ(keys.size(), 2);
}
