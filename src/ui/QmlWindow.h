#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace velnora {

// Makes a window from one of the interface's QML files ("settings/SettingsWindow.qml"). A file
// that does not load is a build fault: the errors go to the log and nothing is returned.
// `initialProperties` are set on the window before its bindings first run.
std::unique_ptr<QQuickWindow> createQmlWindow(QQmlEngine& engine, const QString& file,
                                              const QVariantMap& initialProperties = {});

} // namespace velnora
