/*
 * Builds the table of preferences the command line can read and change. Each entry gives the
 * stored key name, its kind, its allowed choices, its fallback, the owning live object, and the
 * property on that owner that writes it. The table is a function-local static built on the first
 * call, so pointers handed out by findConfigKey stay valid for the program's life. The start and
 * stop cue keys share one list of choices.
 */
#include "core/shell/ConfigKeys.h"

namespace velnora {

const QList<ConfigKey>& configKeys()
{
    // The cue list is built on each call but used only by the static's first initialisation, which
    // copies it into both cue entries.
    const QStringList cues{QStringLiteral("none"), QStringLiteral("Pop"), QStringLiteral("Bottle"), QStringLiteral("Tink"),
                           QStringLiteral("Morse"), QStringLiteral("Ping"), QStringLiteral("Submarine"), QStringLiteral("Frog"),
                           QStringLiteral("Blow")};
    // findConfigKey searches in this order and ignores case, so a name must not differ from
    // another only in case. Only kind "choice" reads the choices list. An empty inputDevice
    // fallback stands for the default microphone.
    static const QList<ConfigKey> keys{
        {QStringLiteral("inputLanguage"), QStringLiteral("language"), {}, QStringLiteral("en-US"), ConfigOwner::controller, "language"},
        {QStringLiteral("followSpokenLanguage"), QStringLiteral("bool"), {}, QStringLiteral("true"), ConfigOwner::controller,
         "followSpokenLanguage"},
        {QStringLiteral("shortcut"), QStringLiteral("shortcut"), {}, {}, ConfigOwner::controller, "shortcut"},
        {QStringLiteral("activationMode"), QStringLiteral("choice"), {QStringLiteral("hold"), QStringLiteral("toggle")},
         QStringLiteral("hold"), ConfigOwner::controller, "activationMode"},
        {QStringLiteral("speechProvider"), QStringLiteral("choice"),
         {QStringLiteral("google"), QStringLiteral("local"), QStringLiteral("openAI"), QStringLiteral("gemini")},
         QStringLiteral("google"), ConfigOwner::providers, "provider"},
        {QStringLiteral("localModel"), QStringLiteral("choice"), {QStringLiteral("turbo"), QStringLiteral("accurate")},
         QStringLiteral("turbo"), ConfigOwner::providers, "localModel"},
        {QStringLiteral("onDevicePrecision"), QStringLiteral("choice"), {QStringLiteral("fast"), QStringLiteral("exact")},
         QStringLiteral("exact"), ConfigOwner::providers, "onDevicePrecision"},
        {QStringLiteral("termReplacementEnabled"), QStringLiteral("bool"), {}, QStringLiteral("true"), ConfigOwner::terms, "enabled"},
        {QStringLiteral("numberConversionEnabled"), QStringLiteral("bool"), {}, QStringLiteral("true"), ConfigOwner::terms,
         "numbersEnabled"},
        {QStringLiteral("digitStyle"), QStringLiteral("choice"), {QStringLiteral("latin"), QStringLiteral("arabic")},
         QStringLiteral("latin"), ConfigOwner::terms, "digitStyle"},
        {QStringLiteral("cueStartSound"), QStringLiteral("choice"),
         cues,
         QStringLiteral("Pop"), ConfigOwner::feedback, "startSound"},
        {QStringLiteral("cueStopSound"), QStringLiteral("choice"),
         cues,
         QStringLiteral("Bottle"), ConfigOwner::feedback, "stopSound"},
        {QStringLiteral("inputDevice"), QStringLiteral("microphone"), {}, QString(), ConfigOwner::microphone, "inputDevice"},
    };
    // Returns a reference to the static table, never to a copy.
    return keys;
}

} // namespace velnora
