#include "desktop/KeyNames.h"

#include <QHash>

namespace velnora::KeyNames {

std::optional<QString> name(qint64 keyCode)
{
    static const QHash<qint64, QString> names = {
        {49, QStringLiteral("Space")}, {36, QStringLiteral("↩")},     {48, QStringLiteral("⇥")},
        {51, QStringLiteral("⌫")},     {53, QStringLiteral("⎋")},     {117, QStringLiteral("⌦")},
        {123, QStringLiteral("←")},    {124, QStringLiteral("→")},    {125, QStringLiteral("↓")},
        {126, QStringLiteral("↑")},    {115, QStringLiteral("Home")}, {119, QStringLiteral("End")},
        {116, QStringLiteral("Page Up")}, {121, QStringLiteral("Page Down")},
        {122, QStringLiteral("F1")},   {120, QStringLiteral("F2")},   {99, QStringLiteral("F3")},
        {118, QStringLiteral("F4")},   {96, QStringLiteral("F5")},    {97, QStringLiteral("F6")},
        {98, QStringLiteral("F7")},    {100, QStringLiteral("F8")},   {101, QStringLiteral("F9")},
        {109, QStringLiteral("F10")},  {103, QStringLiteral("F11")},  {111, QStringLiteral("F12")},
        {105, QStringLiteral("F13")},  {107, QStringLiteral("F14")},  {113, QStringLiteral("F15")},
        {106, QStringLiteral("F16")},  {64, QStringLiteral("F17")},   {79, QStringLiteral("F18")},
        {80, QStringLiteral("F19")},   {90, QStringLiteral("F20")},
    };
    const auto found = names.constFind(keyCode);
    return found == names.cend() ? std::nullopt : std::optional<QString>(found.value());
}

} // namespace velnora::KeyNames
