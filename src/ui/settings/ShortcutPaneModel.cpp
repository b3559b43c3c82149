/*
 * Gives the Shortcut pane read access to the controller's shortcut, a way to reset it, and the
 * list of activation modes. Shortcut changes are forwarded from the controller as this model's own
 * signal.
 */
#include "ui/settings/ShortcutPaneModel.h"

#include "core/controller/AppController.h"
#include "desktop/Shortcut.h"

#include <QVariantMap>

namespace velnora {

ShortcutPaneModel::ShortcutPaneModel(AppController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
    connect(&controller, &AppController::shortcutChanged, this, &ShortcutPaneModel::shortcutChanged);
}

// The default is whatever a default-constructed Shortcut holds; resetShortcut writes that same
// value, after which this reads true.
bool ShortcutPaneModel::shortcutIsDefault() const { return m_controller.shortcut() == Shortcut{}; }

bool ShortcutPaneModel::shortcutIsFnKey() const { return m_controller.shortcut().isFnKey(); }

QString ShortcutPaneModel::fnKeyName() { return Shortcut::fnRoleKey().name.toString(); }

QString ShortcutPaneModel::fnNotice() { return Shortcut::fnRoleKey().notice.toString(); }

// Each mode becomes a map with value, label and detail, in ActivationModes::all() order.
QVariantList ShortcutPaneModel::activationModes()
{
    QVariantList list;
    for (ActivationMode mode : ActivationModes::all()) {
        list << QVariantMap{{QStringLiteral("value"), ActivationModes::raw(mode)},
                            {QStringLiteral("label"), ActivationModes::label(mode)},
                            {QStringLiteral("detail"), ActivationModes::detail(mode)}};
    }
    return list;
}

void ShortcutPaneModel::resetShortcut() { m_controller.setShortcut(Shortcut{}); }

} // namespace velnora
