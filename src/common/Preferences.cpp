#include "common/Preferences.h"

#include "common/Log.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace velnora {

// The native (INI) store keeps no type for plain values: a Boolean comes back as the text
// "true"/"false" and a number as its decimal text, so those forms count as typed.
Preferences::Preferences()
    : m_settings(QStringLiteral("Velnora"), QStringLiteral("Velnora"))
{
}

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
    }
    return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<qint64> Preferences::intValue(const QString& key) const
{
    const QVariant value = m_settings.value(key);
    bool ok = false;
    qint64 number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::QString:
        number = value.toString().toLongLong(&ok);
        break;
    default:
        break;
    }
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString& key) const
{
    const QVariant value = m_settings.value(key);
    bool ok = false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        number = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        number = value.toString().toDouble(&ok);
        break;
    default:
        break;
    }
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<QByteArray> Preferences::dataValue(const QString& key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return std::nullopt;
}

bool Preferences::contains(const QString& key) const { return m_settings.contains(key); }

namespace {

// QSettings says only that a write failed, not why: a write of the same size beside the file
// meets the same obstacle and names it.
QString reasonWritesFail(const QString& path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("a folder is in its place");
    QByteArray probe = QFile::encodeName(file.dir().filePath(u'.' + file.fileName() + QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray filler(file.size() + 4096, ' ');
    qint64 done = 0;
    ssize_t step = 0;
    // A short write is followed by another, which then fails with the reason.
    while (done < filler.size() && (step = ::write(fd, filler.constData() + done, size_t(filler.size() - done))) > 0)
        done += step;
    const bool written = done == filler.size() && ::fsync(fd) == 0;
    const int failure = errno;
    ::close(fd);
    ::unlink(probe.constData());
    return written ? QStringLiteral("the file could not be written") : QString::fromLocal8Bit(std::strerror(failure));
}

// Flushes `settings` and checks that the file took it; the reason when it did not.
std::optional<QString> flush(QSettings& settings)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return std::nullopt;
    return QStringLiteral("Could not save the settings to %1: %2.")
        .arg(QDir::toNativeSeparators(settings.fileName()), reasonWritesFail(settings.fileName()));
}

} // namespace

// Each write goes through a QSettings of its own: QSettings keeps the first error it meets for
// the rest of its life, so a store that failed once would never report a good write again.
// Instances of one file share their contents, so the reading store sees the value at once.
std::optional<QString> Preferences::setValue(const QString& key, const QVariant& value)
{
    return write(key, [&](QSettings& settings) { settings.setValue(key, value); });
}

std::optional<QString> Preferences::remove(const QString& key)
{
    return write(key, [&](QSettings& settings) { settings.remove(key); });
}

// Every store of this file in the process shares one copy of its contents, which keeps a
// change the file did not take: later reads would show it and the next good write would save
// it. So a failed change is taken back, and the process sees what the file holds.
std::optional<QString> Preferences::write(const QString& key, const std::function<void(QSettings&)>& change)
{
    QSettings settings(m_settings.organizationName(), m_settings.applicationName());
    const std::optional<QVariant> before = settings.contains(key) ? std::optional(settings.value(key)) : std::nullopt;
    change(settings);
    const auto error = flush(settings);
    if (error) {
        if (before)
            settings.setValue(key, *before);
        else
            settings.remove(key);
    }
    PreferenceWrites::shared().record(error);
    return error;
}

PreferenceWrites& PreferenceWrites::shared()
{
    static PreferenceWrites* writes = new PreferenceWrites;
    return *writes;
}

void PreferenceWrites::record(const std::optional<QString>& error)
{
    if (error) {
        log::error(*error);
        ++m_failedWrites;
    }
    const QString text = error.value_or(QString());
    if (text == m_lastWriteError)
        return;
    m_lastWriteError = text;
    Q_EMIT lastWriteErrorChanged();
}

} // namespace velnora
