#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace velnora {

// One call on a desktop portal that answers later through an org.freedesktop.portal.Request:
// the Response signal is awaited on the handle the call's token makes, subscribed before the
// call goes out so a quick answer is not missed. Deletes itself once answered.
class PortalRequest final : public QObject {
    Q_OBJECT

public:
    struct Answer {
        // 0 success, 1 the user cancelled, 2 anything else (a failed call included).
        uint response = 2;
        QVariantMap results;
        QString error; // why the call itself failed
    };
    using Handler = std::function<void(const Answer&)>;

    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

    // Calls `method` of `interface`; `arguments` precede the options map, which gains the
    // handle_token. The handler runs on the main thread unless `parent` is gone by then.
    static void call(const QDBusConnection& bus, const QString& interface, const QString& method,
                     const QVariantList& arguments, QVariantMap options, Handler handler, QObject* parent);

    // A token that is a valid object path element and unique in this process.
    static QString newToken();

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results);

private:
    PortalRequest(const QDBusConnection& bus, QString handle, Handler handler, QObject* parent);
    void finish(const Answer& answer);

    QDBusConnection m_bus;
    QString m_handle;
    Handler m_handler;
};

} // namespace velnora
