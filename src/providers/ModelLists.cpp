/*
 * Turns a provider's model listing into the names offered to the user: names() pulls showable
 * names out of the JSON answer, and curate() hands them to a per-provider filter. The OpenAI
 * filter keeps transcription and whisper names, then order() puts the provider's built-in names
 * first and sorts the rest. The Gemini filter drops retired names and names by word lists, removes
 * duplicates, ranks the rest with rankedGemini() and keeps at most eight.
 */
#include "providers/ModelLists.h"

#include "providers/ServerText.h"

#include <QCollator>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace velnora::ModelLists {
namespace {

// Names end up on screens and terminals: one that would not show as it is, is no model name.
bool isShowable(const QJsonValue& name) { return name.isString() && ServerText::shown(name.toString()) == name.toString(); }

// Listings can be long: every step stays linear in them (apart from the sorts).
QStringList unique(const QStringList& list)
{
    // Keeps each name's first occurrence in its original place: ["a", "b", "a"] gives ["a", "b"].
    QStringList result;
    QSet<QString> seen;
    seen.reserve(list.size());
    for (const QString& name : list) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        result.append(name);
    }
    return result;
}

// Lower tiers rank first. The checks run in this order and the first match wins:
// "gemini-flash-latest" gets 4, not 2, because the "latest" check comes before "flash", and any
// name containing "transcribe" is 1 whatever else it holds.
int tier(const QString& name)
{
    if (name == SpeechProviders::defaultModel(SpeechProvider::gemini))
        return 0;
    if (name.contains(u"transcribe"))
        return 1;
    if (name.endsWith(u"latest"))
        return 4;
    if (name.contains(u"flash"))
        return 2;
    if (name.contains(u"pro"))
        return 3;
    return 5;
}

double version(const QString& name)
{
    // Only the first number counts: "gemini-2.5-flash" gives 2.5, "gemini-1.5-pro-002" gives 1.5,
    // and a name with no digits gives 0.
    static const QRegularExpression number(QStringLiteral("[0-9]+(\\.[0-9]+)?"));
    const QRegularExpressionMatch match = number.match(name);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const double value = match.captured().toDouble(&ok);
    return ok ? value : 0;
}

} // namespace

QStringList names(const QJsonObject& answer, SpeechProvider provider)
{
    QStringList result;
    if (provider == SpeechProvider::openAI) {
        // Only entries whose "id" is a showable string are kept; other entries are skipped without
        // error.
        for (const QJsonValue& entry : answer.value(QLatin1String("data")).toArray()) {
            const QJsonValue id = entry.toObject().value(QLatin1String("id"));
            if (isShowable(id))
                result.append(id.toString());
        }
    } else if (provider == SpeechProvider::gemini) {
        for (const QJsonValue& entry : answer.value(QLatin1String("models")).toArray()) {
            const QJsonObject model = entry.toObject();
            if (!model.value(QLatin1String("supportedGenerationMethods")).toArray().contains(QStringLiteral("generateContent")))
                continue;
            const QJsonValue name = model.value(QLatin1String("name"));
            if (!isShowable(name))
                continue;
            QString text = name.toString();
            // The 7 removed characters are the "models/" prefix itself, so "models/gemini-2.5-pro"
            // becomes "gemini-2.5-pro".
            if (text.startsWith(u"models/"))
                text.remove(0, 7);
            result.append(text);
        }
    }
    return result;
}

QStringList curate(const QStringList& list, SpeechProvider provider)
{
    switch (provider) {
    case SpeechProvider::openAI:
        return openAIModels(list);
    case SpeechProvider::gemini:
        return geminiModels(list);
    // Any other provider gets an empty list, which makes ModelCatalog::models fall back to the
    // built-in names.
    default:
        return {};
    }
}

QStringList openAIModels(const QStringList& list)
{
    QStringList kept;
    for (const QString& name : list) {
        if (name.contains(u"transcribe") || name.startsWith(u"whisper"))
            kept.append(name);
    }
    // Names in the provider's built-in list come first, in that list's order.
    return order(kept, SpeechProviders::models(SpeechProvider::openAI));
}

QStringList geminiModels(const QStringList& list)
{
    static const char* const excluded[] = {"embedding", "image", "imagen", "veo", "tts", "live", "native-audio",
                                           "learnlm", "vision", "aqa", "gemma", "robotics", "computer-use",
                                           "customtools", "thinking", "guard", "-exp", "preview"};
    static const char* const required[] = {"flash", "pro", "omni", "transcribe"};
    const QSet<QString> retired = SpeechProviders::retiredModels(SpeechProvider::gemini);
    QStringList kept;
    for (const QString& name : list) {
        if (!name.startsWith(u"gemini") || retired.contains(name))
            continue;
        // A name is dropped if it contains any excluded word, even when it also contains a
        // required one: "gemini-2.5-flash-preview" is dropped for "preview".
        if (std::any_of(std::begin(excluded), std::end(excluded), [&](const char* word) { return name.contains(QLatin1String(word)); }))
            continue;
        if (std::none_of(std::begin(required), std::end(required), [&](const char* word) { return name.contains(QLatin1String(word)); }))
            continue;
        kept.append(name);
    }
    // Duplicates go before ranking; mid(0, 8) keeps the first eight, or all of them when fewer
    // survive.
    return rankedGemini(unique(kept)).mid(0, 8);
}

QStringList rankedGemini(QStringList list)
{
    // Each name's keys are worked out once, not at every comparison.
    struct Ranked {
        int tier;
        double version;
        qsizetype length;
        QString name;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(list.size());
    for (QString& name : list)
        ranked.push_back({tier(name), version(name), name.size(), std::move(name)});
    // Within a tier the higher version wins, then the shorter name; the stable sort keeps listing
    // order for full ties. Unless one is the Gemini default model, "gemini-2.5-flash" comes before
    // "gemini-2.0-flash", and both come before "gemini-2.5-pro".
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (a.version != b.version)
            return a.version > b.version;
        return a.length < b.length;
    });
    QStringList result;
    result.reserve(qsizetype(ranked.size()));
    for (Ranked& entry : ranked)
        result.append(std::move(entry.name));
    return result;
}

QStringList order(const QStringList& list, const QStringList& preferred)
{
    const QStringList distinct = unique(list);
    QStringList head;
    for (const QString& name : preferred) {
        if (distinct.contains(name))
            head.append(name);
    }
    QStringList rest;
    for (const QString& name : distinct) {
        if (!preferred.contains(name))
            rest.append(name);
    }
    // The C locale has no collation rules, and without them digit runs would not compare by value.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sort keys are made once per name; comparing two of them is a plain byte comparison.
    std::vector<std::pair<QCollatorSortKey, QString>> keyed;
    keyed.reserve(rest.size());
    for (const QString& name : rest)
        keyed.emplace_back(collator.sortKey(name), name);
    // The comparison is reversed, so the rest come out in descending order: in numeric mode
    // "whisper-10" precedes "whisper-2", and "b" precedes "A" regardless of case.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) > 0; });
    QStringList result = head;
    for (const auto& entry : keyed)
        result.append(entry.second);
    return result;
}

} // namespace velnora::ModelLists
