/*
 * Loads a QML file from the interface's resource path as a window and gives the caller sole
 * ownership of it. If the file fails to load or its root is not a QQuickWindow, it logs the
 * component's errors and returns null.
 */
#include "ui/QmlWindow.h"

#include "common/Log.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace velnora {

std::unique_ptr<QQuickWindow> createQmlWindow(QQmlEngine& engine, const QString& file,
                                              const QVariantMap& initialProperties)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velnora/Ui/qml/") + file));
    // Qt 6.4 crashes creating a component that failed to load with initial properties.
    std::unique_ptr<QObject> object(component.isReady() ? component.createWithInitialProperties(initialProperties)
                                                        : nullptr);
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        log::error(QStringLiteral("cannot show ") + file + QStringLiteral(": ") + component.errorString());
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    // The QObject holder gives up the object only once it is known to be a window; on the failure
    // path above, it deletes whatever root object was made.
    object.release();
    return std::unique_ptr<QQuickWindow>(window);
}

} // namespace velnora
