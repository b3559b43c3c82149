/*
 * Maps stored key codes and modifier bits to the names shown for them and back, by linear search
 * over two constant tables. Lookups by name ignore letter case; several names may share one code
 * or bit, and the first listed one is the one shown.
 */
#include "desktop/KeyNames.h"

#include "desktop/Shortcut.h"

#include <QHash>

namespace velnora::KeyNames {
namespace {

struct Name {
    qint64 keyCode;
    const char16_t* name;
};

// The first name of a key is how it is shown; later ones are also understood.
constexpr Name names[] = {
    {49, u"Space"},       {36, u"Return"},      {36, u"Enter"},     {48, u"Tab"},         {51, u"Backspace"},
    {53, u"Esc"},         {53, u"Escape"},      {117, u"Delete"},   {117, u"Del"},        {114, u"Insert"},
    {123, u"Left"},       {124, u"Right"},      {125, u"Down"},     {126, u"Up"},         {115, u"Home"},
    {119, u"End"},        {116, u"Page Up"},    {116, u"PgUp"},     {121, u"Page Down"},  {121, u"PgDown"},
    {110, u"Menu"},       {57, u"Caps Lock"},
    {59, u"Ctrl"},        {62, u"Right Ctrl"},  {58, u"Alt"},       {61, u"Right Alt"},   {61, u"AltGr"},
    {56, u"Shift"},       {60, u"Right Shift"}, {55, u"Super"},     {54, u"Right Super"},
    {122, u"F1"},         {120, u"F2"},         {99, u"F3"},        {118, u"F4"},         {96, u"F5"},
    {97, u"F6"},          {98, u"F7"},          {100, u"F8"},       {101, u"F9"},         {109, u"F10"},
    {103, u"F11"},        {111, u"F12"},        {105, u"F13"},      {107, u"F14"},        {113, u"F15"},
    {106, u"F16"},        {64, u"F17"},         {79, u"F18"},       {80, u"F19"},         {90, u"F20"},
};

struct ModifierName {
    quint64 bit;
    const char16_t* name;
};

// The first entry for each bit gives the shown name and order (Ctrl, Alt, Shift, Super); Control,
// Meta and Win are only read.
constexpr ModifierName modifierNames[] = {
    {ModifierBits::control, u"Ctrl"}, {ModifierBits::option, u"Alt"},       {ModifierBits::shift, u"Shift"},
    {ModifierBits::command, u"Super"}, {ModifierBits::control, u"Control"}, {ModifierBits::command, u"Meta"},
    {ModifierBits::command, u"Win"},
};

} // namespace

std::optional<QString> name(qint64 keyCode)
{
    // Returns the first match, so code 36 shows as "Return" though "Enter" also maps to it.
    for (const Name& each : names)
        if (each.keyCode == keyCode)
            return QString::fromUtf16(each.name);
    return std::nullopt;
}

std::optional<qint64> keyCode(const QString& name)
{
    // Example: "pgup" and "Page Up" both give 116.
    for (const Name& each : names)
        if (name.compare(QStringView(each.name), Qt::CaseInsensitive) == 0)
            return each.keyCode;
    return std::nullopt;
}

const QList<Modifier>& modifiers()
{
    // Built once on first call; bits already listed are skipped, so each bit appears once, in
    // table order.
    static const QList<Modifier> shown = [] {
        QList<Modifier> list;
        for (const ModifierName& each : modifierNames)
            if (!std::any_of(list.begin(), list.end(), [&](const Modifier& m) { return m.bit == each.bit; }))
                list.append({each.bit, QString::fromUtf16(each.name)});
        return list;
    }();
    return shown;
}

std::optional<quint64> modifierBit(const QString& name)
{
    // "meta", "Win" and "Super" all give the command bit.
    for (const ModifierName& each : modifierNames)
        if (name.compare(QStringView(each.name), Qt::CaseInsensitive) == 0)
            return each.bit;
    return std::nullopt;
}

} // namespace velnora::KeyNames
