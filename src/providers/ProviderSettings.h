#pragma once

#include "providers/LocalModelVariant.h"
#include "providers/SpeechProvider.h"

#include <QMap>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace velnora {

class ModelCatalog;

// The chosen provider, model per provider and on-device variant; each change is stored at once.
class ProviderSettings final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString provider READ providerName WRITE setProviderName NOTIFY providerChanged)
    Q_PROPERTY(QVariantMap models READ modelMap NOTIFY modelsChanged)
    Q_PROPERTY(QString localModel READ localModelName WRITE setLocalModelName NOTIFY localModelChanged)
    // "fast": the on-device engine's narrow arithmetic where the processor runs it faster than
    // float; "exact" (the default): float throughout. Exact stays the default while 8 bits can
    // still part from float on a greedy choice.
    Q_PROPERTY(QString onDevicePrecision READ onDevicePrecision WRITE setOnDevicePrecision NOTIFY onDevicePrecisionChanged)
    Q_PROPERTY(bool fastOnDevice READ fastOnDevice WRITE setFastOnDevice NOTIFY onDevicePrecisionChanged)
public:
    explicit ProviderSettings(ModelCatalog& catalog, QObject* parent = nullptr);
    static ProviderSettings& shared();

    SpeechProvider provider() const { return m_provider; }
    void setProvider(SpeechProvider provider);
    const QMap<QString, QString>& models() const { return m_models; }
    LocalModelVariant localModel() const { return m_localModel; }
    void setLocalModel(LocalModelVariant variant);

    // The stored choice, unless the catalogue's current list no longer offers it.
    Q_INVOKABLE QString model(SpeechProvider provider) const;
    void setModel(const QString& model, SpeechProvider provider);

    QString key(SpeechProvider provider) const;
    // Trimmed; an empty key removes the stored one. Why the file did not take it, when it did not.
    std::optional<QString> setKey(const QString& key, SpeechProvider provider);
    bool hasKey(SpeechProvider provider) const;

    QString providerName() const;
    void setProviderName(const QString& raw);
    QVariantMap modelMap() const;
    QString localModelName() const;
    void setLocalModelName(const QString& raw);
    QString onDevicePrecision() const { return m_fastOnDevice ? QStringLiteral("fast") : QStringLiteral("exact"); }
    void setOnDevicePrecision(const QString& raw); // anything but "fast" or "exact" is ignored
    bool fastOnDevice() const { return m_fastOnDevice; }
    void setFastOnDevice(bool fast);

Q_SIGNALS:
    void providerChanged();
    void modelsChanged();
    void localModelChanged();
    void onDevicePrecisionChanged();
    // A key was saved or removed: views re-read hasKey.
    void keysChanged();

private:
    ModelCatalog& m_catalog;
    SpeechProvider m_provider = SpeechProvider::google;
    QMap<QString, QString> m_models;
    LocalModelVariant m_localModel = LocalModelVariant::turbo;
    bool m_fastOnDevice = false;
};

} // namespace velnora
