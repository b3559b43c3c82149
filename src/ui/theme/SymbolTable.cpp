#include "ui/theme/SymbolTable.h"

#include <array>

namespace velnora::SymbolTable {
namespace {

// The Lucide icon each symbol name is drawn with, by the icon's own name.
constexpr std::array table{
    Row{u"gearshape", 0xE154}, // settings
    Row{u"mic.fill", 0xE118}, // mic
    Row{u"xmark", 0xE1B2}, // x
    Row{u"waveform", 0xE55B}, // audio-waveform
    Row{u"globe", 0xE0E8}, // globe
    Row{u"cpu", 0xE0A9}, // cpu
    Row{u"keyboard", 0xE284}, // keyboard
    Row{u"character.book.closed", 0xE544}, // book-a
    Row{u"lock.shield", 0xE1FF}, // shield-check
    Row{u"info.circle", 0xE0F9}, // info
    Row{u"stop.fill", 0xE167}, // square
    Row{u"exclamationmark.triangle.fill", 0xE193}, // triangle-alert
    Row{u"chevron.right", 0xE06F}, // chevron-right
    Row{u"chevron.up.chevron.down", 0xE211}, // chevrons-up-down
    Row{u"magnifyingglass", 0xE151}, // search
    Row{u"xmark.circle.fill", 0xE084}, // circle-x
    Row{u"arrow.up.right", 0xE04D}, // arrow-up-right
    Row{u"checkmark.circle.fill", 0xE226}, // circle-check
    Row{u"checkmark", 0xE06C}, // check
    Row{u"lightbulb", 0xE1C2}, // lightbulb
    Row{u"record.circle", 0xE345}, // circle-dot
    Row{u"sparkles", 0xE412}, // sparkles
    Row{u"accessibility", 0xE297}, // accessibility
    Row{u"apple.logo", 0xE11D}, // monitor
    Row{u"arrow.down", 0xE042}, // arrow-down
    Row{u"arrow.right", 0xE049}, // arrow-right
    Row{u"bolt.badge.checkmark", 0xE241}, // badge-check
    Row{u"bolt.fill", 0xE1B4}, // zap
    Row{u"key.fill", 0xE4A3}, // key-round
    Row{u"laptopcomputer", 0xE1CD}, // laptop
    Row{u"square.and.arrow.down", 0xE0B2}, // download
    Row{u"square.and.arrow.up", 0xE19E}, // upload
    Row{u"battery.75percent", 0xE057}, // battery-medium
    Row{u"wifi", 0xE1AE}, // wifi
    Row{u"text.cursor", 0xE264}, // text-cursor
    Row{u"moon.fill", 0xE11E}, // moon
    Row{u"menubar.arrow.up.rectangle", 0xE435}, // panel-top
    Row{u"hand.tap", 0xE1E8}, // pointer
    Row{u"eye", 0xE0BA}, // eye
    Row{u"eye.slash", 0xE0BB}, // eye-off
    Row{u"doc.on.clipboard", 0xE225}, // clipboard-copy
    Row{u"cursorarrow.rays", 0xE120}, // mouse-pointer-click
    Row{u"pause.fill", 0xE12E}, // pause
    Row{u"play.fill", 0xE13C}, // play
    Row{u"trash", 0xE18E}, // trash-2
    Row{u"folder", 0xE247}, // folder-open
    Row{u"arrow.clockwise", 0xE145}, // refresh-cw
};

} // namespace

std::span<const Row> rows() { return table; }

} // namespace velnora::SymbolTable
