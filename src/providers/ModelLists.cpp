#include "providers/ModelLists.h"

#include "providers/ServerText.h"

#include <QCollator>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace velnora::ModelLists {
namespace {

// Names end up on screens and terminals: one that would not show as it is, is no model name.
bool isShowable(const QJsonValue& name) { return name.isString() && ServerText::shown(name.toString()) == name.toString(); }

QStringList unique(const QStringList& list)
{
    QStringList result;
    for (const QString& name : list) {
        if (!result.contains(name))
            result.append(name);
    }
    return result;
}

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
        if (std::any_of(std::begin(excluded), std::end(excluded), [&](const char* word) { return name.contains(QLatin1String(word)); }))
            continue;
        if (std::none_of(std::begin(required), std::end(required), [&](const char* word) { return name.contains(QLatin1String(word)); }))
            continue;
        kept.append(name);
    }
    return rankedGemini(unique(kept)).mid(0, 8);
}

QStringList rankedGemini(QStringList list)
{
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        if (tier(a) != tier(b))
            return tier(a) < tier(b);
        if (version(a) != version(b))
            return version(a) > version(b);
        return a.size() < b.size();
    });
    return list;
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
    std::stable_sort(rest.begin(), rest.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) > 0; });
    return head + rest;
}

} // namespace velnora::ModelLists
