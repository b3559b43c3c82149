#include "desktop/EvdevKeyCodes.h"

#include <array>

namespace velnora::EvdevKeyCodes {
namespace {

struct Row {
    qint64 stored;
    int evdev;
};

// Stored key code to Linux evdev code. Fn (63) is left out: its evdev code is above what X11
// carries, and each keyboard backend says which key plays its role.
constexpr std::array<Row, 119> table{{
    {0, 30}, // ANSI_A
    {1, 31}, // ANSI_S
    {2, 32}, // ANSI_D
    {3, 33}, // ANSI_F
    {4, 35}, // ANSI_H
    {5, 34}, // ANSI_G
    {6, 44}, // ANSI_Z
    {7, 45}, // ANSI_X
    {8, 46}, // ANSI_C
    {9, 47}, // ANSI_V
    {10, 86}, // ISO_Section
    {11, 48}, // ANSI_B
    {12, 16}, // ANSI_Q
    {13, 17}, // ANSI_W
    {14, 18}, // ANSI_E
    {15, 19}, // ANSI_R
    {16, 21}, // ANSI_Y
    {17, 20}, // ANSI_T
    {18, 2}, // ANSI_1
    {19, 3}, // ANSI_2
    {20, 4}, // ANSI_3
    {21, 5}, // ANSI_4
    {22, 7}, // ANSI_6
    {23, 6}, // ANSI_5
    {24, 13}, // ANSI_Equal
    {25, 10}, // ANSI_9
    {26, 8}, // ANSI_7
    {27, 12}, // ANSI_Minus
    {28, 9}, // ANSI_8
    {29, 11}, // ANSI_0
    {30, 27}, // ANSI_RightBracket
    {31, 24}, // ANSI_O
    {32, 22}, // ANSI_U
    {33, 26}, // ANSI_LeftBracket
    {34, 23}, // ANSI_I
    {35, 25}, // ANSI_P
    {36, 28}, // Return
    {37, 38}, // ANSI_L
    {38, 36}, // ANSI_J
    {39, 40}, // ANSI_Quote
    {40, 37}, // ANSI_K
    {41, 39}, // ANSI_Semicolon
    {42, 43}, // ANSI_Backslash
    {43, 51}, // ANSI_Comma
    {44, 53}, // ANSI_Slash
    {45, 49}, // ANSI_N
    {46, 50}, // ANSI_M
    {47, 52}, // ANSI_Period
    {48, 15}, // Tab
    {49, 57}, // Space
    {50, 41}, // ANSI_Grave
    {51, 14}, // Delete
    {53, 1}, // Escape
    {54, 126}, // RightCommand
    {55, 125}, // Command
    {56, 42}, // Shift
    {57, 58}, // CapsLock
    {58, 56}, // Option
    {59, 29}, // Control
    {60, 54}, // RightShift
    {61, 100}, // RightOption
    {62, 97}, // RightControl
    {64, 187}, // F17
    {65, 83}, // KeypadDecimal
    {67, 55}, // KeypadMultiply
    {69, 78}, // KeypadPlus
    {71, 69}, // KeypadClear
    {72, 115}, // VolumeUp
    {73, 114}, // VolumeDown
    {74, 113}, // Mute
    {75, 98}, // KeypadDivide
    {76, 96}, // KeypadEnter
    {78, 74}, // KeypadMinus
    {79, 188}, // F18
    {80, 189}, // F19
    {81, 117}, // KeypadEquals
    {82, 82}, // Keypad0
    {83, 79}, // Keypad1
    {84, 80}, // Keypad2
    {85, 81}, // Keypad3
    {86, 75}, // Keypad4
    {87, 76}, // Keypad5
    {88, 77}, // Keypad6
    {89, 71}, // Keypad7
    {90, 190}, // F20
    {91, 72}, // Keypad8
    {92, 73}, // Keypad9
    {93, 124}, // JIS_Yen
    {94, 89}, // JIS_Underscore
    {95, 121}, // JIS_KeypadComma
    {96, 63}, // F5
    {97, 64}, // F6
    {98, 65}, // F7
    {99, 61}, // F3
    {100, 66}, // F8
    {101, 67}, // F9
    {102, 123}, // JIS_Eisu
    {103, 87}, // F11
    {104, 122}, // JIS_Kana
    {105, 183}, // F13
    {106, 186}, // F16
    {107, 184}, // F14
    {109, 68}, // F10
    {110, 127}, // ContextualMenu
    {111, 88}, // F12
    {113, 185}, // F15
    {114, 110}, // Help(=Insert)
    {115, 102}, // Home
    {116, 104}, // PageUp
    {117, 111}, // ForwardDelete
    {118, 62}, // F4
    {119, 107}, // End
    {120, 60}, // F2
    {121, 109}, // PageDown
    {122, 59}, // F1
    {123, 105}, // LeftArrow
    {124, 106}, // RightArrow
    {125, 108}, // DownArrow
    {126, 103}, // UpArrow
}};

} // namespace

std::optional<int> toEvdev(qint64 storedKeyCode)
{
    for (const Row& row : table)
        if (row.stored == storedKeyCode)
            return row.evdev;
    return std::nullopt;
}

std::optional<qint64> fromEvdev(int evdevCode)
{
    for (const Row& row : table)
        if (row.evdev == evdevCode)
            return row.stored;
    return std::nullopt;
}

} // namespace velnora::EvdevKeyCodes
