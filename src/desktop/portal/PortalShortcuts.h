#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace velnora {

// One entry of the portal's shortcut lists, a(sa{sv}): an id and its properties
// ("description", "preferred_trigger" going in; "trigger_description" coming back).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

namespace PortalShortcutTypes {
// Makes the list known to QtDBus, once per process.
void registerTypes();
// The list carried in a variant of a message or a results map; empty when it holds none.
PortalShortcuts fromVariant(const QVariant& value);
} // namespace PortalShortcutTypes

} // namespace velnora

Q_DECLARE_METATYPE(velnora::PortalShortcut)
