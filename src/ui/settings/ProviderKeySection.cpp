/*
 * Holds the pane's editing state for the current provider's API key: a draft, whether the entry
 * row shows, a revealed copy of the saved key, and a test verdict. A provider change resets all of
 * it through loadKey, while a key change only notifies. Saving trims and stores the draft, then
 * refreshes the model catalogue with the new key. Testing asks SpeechService asynchronously, and a
 * generation number drops a verdict that arrives after a reset.
 */
#include "ui/settings/ProviderKeySection.h"

#include "common/PlatformTexts.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"
#include "providers/SpeechService.h"

#include <QPointer>
#include <QUrl>

namespace velnora {
namespace {

bool isBlank(QChar c, bool lineBreaks)
{
    // Spaces and tabs always count as blank. Line breaks count only when asked.
    return c == u' ' || c == u'\t' || (lineBreaks && (c == u'\n' || c == u'\r'));
}

// Example: "  ab\n" gives "ab\n" without line breaks and "ab" with them. An all-blank text gives
// an empty string.
QString trimmed(const QString& text, bool lineBreaks)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from], lineBreaks))
        ++from;
    while (to > from && isBlank(text[to - 1], lineBreaks))
        --to;
    return text.mid(from, to - from);
}

} // namespace

ProviderKeySection::ProviderKeySection(ProviderSettings& settings, ModelCatalog& catalog, SpeechService& speech, QObject* parent)
    : QObject(parent), m_settings(settings), m_catalog(catalog), m_speech(speech)
{
    connect(&settings, &ProviderSettings::providerChanged, this, [this] {
        // hasKey depends on the provider, so keyChanged goes out with providerChanged.
        Q_EMIT providerChanged();
        Q_EMIT keyChanged();
        loadKey();
    });
    connect(&settings, &ProviderSettings::keysChanged, this, [this] {
        Q_EMIT keyChanged();
        Q_EMIT changed();
    });
    loadKey();
}

SpeechProvider ProviderKeySection::provider() const { return m_settings.provider(); }

QString ProviderKeySection::title() const { return SpeechProviders::name(provider()) + QStringLiteral(" API key"); }

QString ProviderKeySection::detail() const
{
    return PlatformTexts::keyStoredDetail.toString() + SpeechProviders::name(provider()) + u'.';
}

QString ProviderKeySection::consoleUrl() const
{
    // In strict mode a malformed or scheme-less address gives an empty string.
    const QUrl url(SpeechProviders::consoleURL(provider()), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url.toString() : QString();
}

bool ProviderKeySection::hasKey() const { return m_settings.hasKey(provider()); }

void ProviderKeySection::setKeyDraft(const QString& draft)
{
    if (draft == m_keyDraft)
        return;
    m_keyDraft = draft;
    Q_EMIT changed();
}

void ProviderKeySection::setEditingKey(bool editing)
{
    if (editing == m_editingKey)
        return;
    m_editingKey = editing;
    Q_EMIT changed();
}

QString ProviderKeySection::savedKeyText() const
{
    return m_revealed.isEmpty() ? PlatformTexts::keySavedNotice.toString() : m_revealed;
}

bool ProviderKeySection::canSave() const { return !trimmed(m_keyDraft, false).isEmpty(); }

QString ProviderKeySection::checkTitle() const { return m_checking ? QStringLiteral("Testing…") : QStringLiteral("Test key"); }

void ProviderKeySection::loadKey()
{
    // A test already under way now counts as stale, so its verdict is not shown.
    ++m_generation;
    m_keyDraft.clear();
    m_revealed.clear();
    m_checkResult.reset();
    m_editingKey = false;
    // With nothing saved the pane opens on the entry row.
    m_entering = !hasKey();
    Q_EMIT changed();
}

void ProviderKeySection::saveKey()
{
    const QString key = trimmed(m_keyDraft, true);
    if (key.isEmpty())
        return;
    const SpeechProvider current = provider();
    // A key the file did not take keeps its draft, with the reason where a verdict shows.
    m_checkResult = m_settings.setKey(key, current);
    if (m_checkResult) {
        Q_EMIT changed();
        return;
    }
    m_entering = false;
    m_keyDraft.clear();
    Q_EMIT changed();
    // Runs after the pane is notified, with the key just stored.
    m_catalog.refresh(current, key);
}

void ProviderKeySection::reveal()
{
    m_revealed = m_settings.key(provider());
    Q_EMIT changed();
}

void ProviderKeySection::hide()
{
    m_revealed.clear();
    Q_EMIT changed();
}

void ProviderKeySection::replace()
{
    m_keyDraft.clear();
    m_revealed.clear();
    m_entering = true;
    Q_EMIT changed();
}

void ProviderKeySection::cancelReplace()
{
    m_keyDraft.clear();
    m_entering = false;
    Q_EMIT changed();
}

void ProviderKeySection::remove()
{
    // Stores an empty key for the provider. The return value is not looked at here.
    m_settings.setKey(QString(), provider());
    m_keyDraft.clear();
    m_revealed.clear();
    m_checkResult.reset();
    // Nothing is saved now, so the entry row shows.
    m_entering = true;
    Q_EMIT changed();
}

void ProviderKeySection::check()
{
    // Also stops a second test while one is under way.
    if (!canCheck())
        return;
    m_checking = true;
    m_checkResult.reset();
    Q_EMIT changed();
    const SpeechProvider current = provider();
    const QString key = m_settings.key(current);
    const quint64 generation = m_generation;
    m_speech.verifyKey(current, m_settings.model(current), key,
                       [this, guard = QPointer<ProviderKeySection>(this), generation, current, key](const QString& verdict) {
        if (!guard)
            return;
        // Cleared even for a stale verdict, so the test button comes back.
        m_checking = false;
        if (generation == m_generation)
            m_checkResult = verdict;
        Q_EMIT changed();
        // The catalogue may refresh with the tested key whether or not the verdict was kept.
        m_catalog.refreshIfStale(current, key);
    });
}

} // namespace velnora
