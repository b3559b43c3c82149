/*
 * Three one-shot commands that talk to speech providers: transcribe sends an audio file for
 * recognition, key saves, removes or tests a provider's API key, and models lists a provider's
 * models. Each command fills its request from the command line over the saved settings and
 * preferences. It then starts asynchronous work on the shared service or catalogue and blocks in
 * waitFor until a callback result or the fetch state says the work is done. Transcription converts
 * the input to a FLAC take in a temporary folder first, and it applies the term rules to the
 * transcript unless --raw is given.
 */
#include "cli/CommandLine.h"
#include "common/Preferences.h"
#include "core/audio/AudioFileConverter.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"
#include "providers/ServerText.h"
#include "providers/SpeechService.h"
#include "text/SpokenLanguage.h"
#include "text/TermStore.h"

#include <QEventLoop>
#include <QTemporaryDir>

#include <optional>

namespace velnora::cli {
namespace {

// Runs the event loop until `done` holds; the network work of a command happens there.
void waitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    // WaitForMoreEvents sleeps until an event arrives, so the predicate is rechecked after each
    // batch without busy waiting; a predicate already true returns at once.
    while (!done())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int transcribe(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    const QCommandLineOption providerOption(QStringLiteral("provider"), QString(), QStringLiteral("name"));
    const QCommandLineOption language(QStringLiteral("language"), QString(), QStringLiteral("code"));
    const QCommandLineOption model(QStringLiteral("model"), QString(), QStringLiteral("id"));
    const QCommandLineOption followSpoken(QStringLiteral("follow-spoken"));
    const QCommandLineOption raw(QStringLiteral("raw"));
    parser.addOptions({providerOption, language, model, followSpoken, raw});
    if (!parse(parser, arguments, io))
        return 1;
    if (parser.positionalArguments().size() != 1)
        return fail(io, QStringLiteral("transcribe needs one audio file."));

    ProviderSettings& settings = ProviderSettings::shared();
    const Preferences preferences;
    SpeechRequest request;
    request.fileName = parser.positionalArguments().first();
    // The saved provider is the default; --provider replaces it only when providerArgument accepts
    // the name, otherwise the command fails.
    request.provider = settings.provider();
    if (parser.isSet(providerOption) && !providerArgument(parser.value(providerOption), io, request.provider))
        return 1;
    // The language comes from --language, else the saved inputLanguage, else "en-US".
    request.language = preferences.stringValue(QStringLiteral("inputLanguage")).value_or(QStringLiteral("en-US"));
    if (parser.isSet(language) && !languageOption(parser, io, request.language))
        return 1;
    // --follow-spoken can only switch following on; without it the saved preference decides, and
    // it counts as on when unset.
    request.followSpoken = parser.isSet(followSpoken)
        || preferences.boolValue(QStringLiteral("followSpokenLanguage")).value_or(true);
    // The model and key are read after the provider is settled, so both belong to the provider
    // actually used.
    request.model = parser.isSet(model) ? parser.value(model) : settings.model(request.provider);
    request.apiKey = settings.key(request.provider);

    // Providers get what a take is, whatever the file was; a file that is not audio is never sent.
    QTemporaryDir folder;
    // The folder and the converted take are removed when folder goes out of scope on any return.
    const QString take = folder.filePath(QStringLiteral("take.flac"));
    if (const auto failure = convertToTakeFlac(request.fileName, take))
        return fail(io, *failure);
    request.fileName = take;

    std::optional<SpeechResult> result;
    SpeechService::shared().transcribeWatched(request, [&](const SpeechResult& r) { result = r; });
    waitFor([&] { return result.has_value(); });
    // result is always set here, since waitFor returns only once the callback has stored it.
    if (!result->isSuccess()) {
        io.err << withCommand(result->description(), request.provider) << Qt::endl;
        return 1;
    }
    QString text = result->transcript();
    // As a take ends: nothing recognised is a failure, never an empty success. An answer cut
    // off before its transcript (a chunked body Qt cannot tell from a complete one) ends here too.
    if (text.trimmed().isEmpty()) {
        io.err << "No speech was recognized. Please try again." << Qt::endl;
        return 1;
    }
    if (!parser.isSet(raw)) {
        // With following on, the term rules use the language detected in the text, with the
        // requested one passed to detect; otherwise they use the requested language.
        const QString code = request.followSpoken ? SpokenLanguage::detect(text, request.language) : request.language;
        text = TermStore::shared().apply(text, code);
    }
    // The transcript is the server's text: no escape sequence of it reaches the terminal.
    io.out << ServerText::withoutControls(text) << Qt::endl;
    return 0;
}

int key(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments, io))
        return 1;
    const QStringList words = parser.positionalArguments();
    SpeechProvider provider = SpeechProvider::google;
    // The action word is checked before the provider, so a bad action gives the usage line even
    // when the provider word is also wrong.
    if (words.size() != 2 || !QStringList{QStringLiteral("set"), QStringLiteral("remove"), QStringLiteral("test")}.contains(words[0]))
        return fail(io, QStringLiteral("usage: velnora key set|remove|test PROVIDER"));
    if (!providerArgument(words[1], io, provider))
        return 1;
    ProviderSettings& settings = ProviderSettings::shared();
    if (words[0] == u"set") {
        // Trimming drops the trailing newline that echo or a terminal adds, and a key made only of
        // whitespace counts as missing.
        const QString key = QString::fromUtf8(io.readInput()).trimmed();
        if (key.isEmpty())
            return fail(io, QStringLiteral("no key on standard input; use velnora key remove to remove one."));
        if (const auto failure = settings.setKey(key, provider))
            return fail(io, *failure);
        // The model list is refreshed with the new key and the command waits for the fetch to end,
        // but the fetch's outcome does not change the exit code.
        ModelCatalog::shared().refresh(provider, settings.key(provider));
        waitFor([&] { return !ModelCatalog::shared().isFetching(provider); });
        return 0;
    }
    if (words[0] == u"remove") {
        // Removing a key is saving an empty one.
        if (const auto failure = settings.setKey(QString(), provider))
            return fail(io, *failure);
        return 0;
    }
    // A provider that needs a key but has none fails here, before any request is sent.
    if (SpeechProviders::requiresKey(provider) && settings.key(provider).isEmpty())
        return fail(io, QStringLiteral("no key is saved for %1; save one with velnora key set %2.")
                            .arg(SpeechProviders::name(provider), SpeechProviders::raw(provider)));
    std::optional<QString> verdict;
    SpeechService::shared().verifyKey(provider, settings.model(provider), settings.key(provider),
                                      [&](const QString& v) { verdict = v; });
    waitFor([&] { return verdict.has_value(); });
    // Only a key the provider accepted (or one not needed) is a success.
    if (*verdict != u"Key works." && *verdict != u"No key needed.")
        return fail(io, *verdict);
    io.out << *verdict << Qt::endl;
    return 0;
}

int models(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments, io))
        return 1;
    SpeechProvider provider = SpeechProvider::google;
    if (parser.positionalArguments().size() != 1)
        return fail(io, QStringLiteral("usage: velnora models PROVIDER"));
    if (!providerArgument(parser.positionalArguments().first(), io, provider))
        return 1;
    // The google provider prints a notice and exits 0 without touching the catalogue.
    if (provider == SpeechProvider::google) {
        io.out << "The built-in endpoint has no model choice." << Qt::endl;
        return 0;
    }
    ModelCatalog& catalog = ModelCatalog::shared();
    // When no fetch is started, isFetching is already false, waitFor returns at once, and the
    // catalogue's current list is printed.
    catalog.refreshIfStale(provider, ProviderSettings::shared().key(provider));
    waitFor([&] { return !catalog.isFetching(provider); });
    for (const QString& name : catalog.models(provider))
        io.out << name << Qt::endl;
    return 0;
}

} // namespace velnora::cli
