#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velnora {

class Clock;
class FileChooser;
class ProviderKeySection;
class ModelCatalog;
class ModelDownloadManager;
class ProviderModelSection;
class ProviderSettings;
class SpeechService;

// The providers pane's state: the provider choice with its tags, the model menu fed by the
// catalogue, and the key and on-device model sections. Made afresh each time the pane shows.
class ProviderPaneModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the interface")
    Q_PROPERTY(QString provider READ provider NOTIFY providerChanged)
    Q_PROPERTY(QVariantList choices READ choices NOTIFY choicesChanged)
    Q_PROPERTY(bool showsModels READ showsModels NOTIFY modelsChanged)
    Q_PROPERTY(QVariantList models READ models NOTIFY modelsChanged)
    Q_PROPERTY(QString model READ model NOTIFY modelsChanged)
    Q_PROPERTY(QString modelDetail READ modelDetail NOTIFY providerChanged)
    Q_PROPERTY(QString section READ section NOTIFY providerChanged)
    Q_PROPERTY(QString privacyNotice READ privacyNotice CONSTANT)
    Q_PROPERTY(velnora::ProviderKeySection* keys READ keys CONSTANT)
    Q_PROPERTY(velnora::ProviderModelSection* onDevice READ onDevice CONSTANT)
public:
    struct Services {
        ProviderSettings& settings;
        ModelCatalog& catalog;
        ModelDownloadManager& downloads;
        SpeechService& speech;
        Clock& clock;
        FileChooser& files;
        std::function<void()> unloadOnDevice;
    };

    explicit ProviderPaneModel(const Services& services, QObject* parent = nullptr);
    ~ProviderPaneModel() override;

    QString provider() const;
    // One entry per provider, in order: value, title, detail, tag and tagTone ("live", "violet", "amber").
    QVariantList choices() const;
    bool showsModels() const;
    QVariantList models() const;
    QString model() const;
    QString modelDetail() const;
    // What follows the model card: "model" (on-device), "key" (key-based providers) or "none".
    QString section() const;
    static QString privacyNotice();
    ProviderKeySection* keys() const { return m_keys; }
    ProviderModelSection* onDevice() const { return m_onDevice; }

    Q_INVOKABLE void choose(const QString& provider);
    Q_INVOKABLE void chooseModel(const QString& model);

Q_SIGNALS:
    void providerChanged();
    void choicesChanged();
    void modelsChanged();

private:
    ProviderSettings& m_settings;
    ModelCatalog& m_catalog;
    ModelDownloadManager& m_downloads;
    ProviderKeySection* m_keys;
    ProviderModelSection* m_onDevice;
};

} // namespace velnora
