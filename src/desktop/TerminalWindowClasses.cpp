/*
 * Provides one fixed list of name strings, built on the first call and shared by every later
 * caller for the life of the process.
 */
#include "desktop/PasteKeys.h"

namespace velnora {

const QStringList& terminalWindowClasses()
{
    // A function-local static is initialised once, and C++ makes that first initialisation
    // thread-safe. Every caller gets a reference to this same list, never a copy, so the list must
    // not change after it is built.
    static const QStringList classes{
        QStringLiteral("gnome-terminal-server"), QStringLiteral("gnome-terminal"), QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"), QStringLiteral("org.gnome.ptyxis"), QStringLiteral("ptyxis"),
        QStringLiteral("konsole"), QStringLiteral("org.kde.konsole"), QStringLiteral("yakuake"),
        QStringLiteral("xfce4-terminal"), QStringLiteral("mate-terminal"), QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"), QStringLiteral("terminator"), QStringLiteral("tilix"),
        QStringLiteral("com.gexperts.tilix"), QStringLiteral("guake"), QStringLiteral("tilda"),
        QStringLiteral("kitty"), QStringLiteral("alacritty"), QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("wezterm"), QStringLiteral("foot"), QStringLiteral("st-256color"),
        QStringLiteral("blackbox"), QStringLiteral("com.raggesilver.blackbox"), QStringLiteral("terminology"),
        QStringLiteral("cool-retro-term"),
    };
    return classes;
}

} // namespace velnora
