/*
 * Keeps the fixed list of settings panes and which one is selected. It also records whether the
 * latest move went down the sidebar, so QML can pick the direction of its transition.
 */
#include "ui/settings/SettingsNavigator.h"

#include <QVariantMap>

namespace velnora {

const QList<SettingsNavigator::Tab>& SettingsNavigator::all()
{
    // Built once on first use; ids are plain Latin-1 literals that select and position compare
    // against.
    static const QList<Tab> tabs{
        {"general", "General", "gearshape"},
        {"language", "Language", "globe"},
        {"providers", "Providers", "cpu"},
        {"shortcut", "Shortcut", "keyboard"},
        {"terms", "Terms", "character.book.closed"},
        {"permissions", "Permissions", "lock.shield"},
        {"about", "About", "info.circle"},
    };
    return tabs;
}

QVariantList SettingsNavigator::tabs()
{
    QVariantList list;
    for (const Tab& tab : all()) {
        list << QVariantMap{{QStringLiteral("id"), QString::fromLatin1(tab.id)},
                            {QStringLiteral("title"), QString::fromLatin1(tab.title)},
                            {QStringLiteral("symbol"), QString::fromLatin1(tab.symbol)}};
    }
    return list;
}

int SettingsNavigator::position(const QString& id)
{
    for (qsizetype i = 0; i < all().size(); ++i) {
        if (id == QLatin1String(all()[i].id))
            return int(i);
    }
    // An unknown id maps to the first pane, "general".
    return 0;
}

void SettingsNavigator::select(const QString& id)
{
    if (id == m_tab)
        return;
    const int target = position(id);
    // Example: moving from "general" (0) to "terms" (4) sets goingDown to true; moving back sets
    // it to false.
    m_goingDown = position(m_tab) < target;
    // Stores the list's own id, so m_tab always holds a known pane id even when the argument was
    // unknown.
    m_tab = QString::fromLatin1(all()[target].id);
    Q_EMIT tabChanged();
}

} // namespace velnora
