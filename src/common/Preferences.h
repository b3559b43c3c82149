#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace velnora {

// Typed access to the user's preference store. A value that is missing, or of
// another type than asked for, reads as absent so the owner falls back to its default.
class Preferences {
public:
    Preferences();

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    bool contains(const QString& key) const;
    // Write through to the file at once. Nothing when it was saved, otherwise why not (a
    // folder in the file's place, no permission, a full disk); either way the outcome is also
    // reported to PreferenceWrites.
    std::optional<QString> setValue(const QString& key, const QVariant& value);
    std::optional<QString> remove(const QString& key);

private:
    std::optional<QString> write(const QString& key, const std::function<void(QSettings&)>& change);

    mutable QSettings m_settings;
};

// The outcome of the latest preference write in this process, for the interface to show:
// empty after a write that was saved, the reason after one that was not. Main thread only.
class PreferenceWrites final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastWriteError READ lastWriteError NOTIFY lastWriteErrorChanged)
public:
    static PreferenceWrites& shared();
    QString lastWriteError() const { return m_lastWriteError; }
    // How many writes have failed so far: a change that raised it was not saved.
    quint64 failedWrites() const { return m_failedWrites; }
    void record(const std::optional<QString>& error);

Q_SIGNALS:
    void lastWriteErrorChanged();

private:
    QString m_lastWriteError;
    quint64 m_failedWrites = 0;
};

} // namespace velnora
