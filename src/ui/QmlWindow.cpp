#include "ui/QmlWindow.h"

#include "common/Log.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace velnora {

std::unique_ptr<QQuickWindow> createQmlWindow(QQmlEngine& engine, const QString& file)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velnora/Ui/qml/") + file));
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        log::error(QStringLiteral("cannot show ") + file + QStringLiteral(": ") + component.errorString());
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    object.release();
    return std::unique_ptr<QQuickWindow>(window);
}

} // namespace velnora
