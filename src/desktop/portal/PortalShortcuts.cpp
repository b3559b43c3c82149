#include "desktop/portal/PortalShortcuts.h"

#include <QDBusMetaType>

namespace velnora {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace PortalShortcutTypes {

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        return true;
    }();
    Q_UNUSED(registered);
}

PortalShortcuts fromVariant(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<PortalShortcuts>())
        return value.value<PortalShortcuts>();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("a(sa{sv})"))
        return {};
    return qdbus_cast<PortalShortcuts>(argument);
}

} // namespace PortalShortcutTypes
} // namespace velnora
