#include "desktop/AstralTyping.h"

#include <QStringList>

namespace velnora {

bool dropsTypedAstralCharacters(const QString& windowClass)
{
    // Applications built on KDE's text editor component, by their X11 class.
    static const QStringList classes{
        QStringLiteral("kwrite"), QStringLiteral("org.kde.kwrite"), QStringLiteral("kate"),
        QStringLiteral("org.kde.kate"), QStringLiteral("kdevelop"), QStringLiteral("org.kde.kdevelop"),
        QStringLiteral("kile"), QStringLiteral("org.kde.kile"), QStringLiteral("rkward"),
        QStringLiteral("org.kde.rkward"),
    };
    return classes.contains(windowClass, Qt::CaseInsensitive);
}

} // namespace velnora
