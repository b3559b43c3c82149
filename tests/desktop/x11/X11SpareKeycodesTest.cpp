#include "desktop/x11/X11SpareKeycodes.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

using std::chrono::milliseconds;
using Key = X11SpareKeycodes::Key;
using Keys = QList<Key>;
using Remaps = QList<X11SpareKeycodes::Remap>;

constexpr unsigned long zhe = 0x1000416, euro = 0x10020AC, eAcute = 0xe9, snowman = 0x1002603;

TEST(X11SpareKeycodesTest, AKeycodeGetsANewCharacterOnlyWhenItsLastPressIsOldEnough)
{
    X11SpareKeycodes pool({200, 201});
    auto first = pool.place({zhe}, milliseconds(1000));
    EXPECT_EQ(first.keys, (Keys{Key{200}}));
    EXPECT_EQ(first.remaps, (Remaps{{200, {zhe, zhe}}}));
    EXPECT_EQ(first.readyAt, milliseconds(1000));
    pool.pressed({200}, milliseconds(1000));

    // The same character again uses the keycode that already carries it.
    const auto again = pool.place({zhe}, milliseconds(1010));
    EXPECT_EQ(again.keys, (Keys{Key{200}}));
    EXPECT_TRUE(again.remaps.isEmpty());
    pool.pressed({200}, milliseconds(1010));

    const auto second = pool.place({euro}, milliseconds(1020));
    EXPECT_EQ(second.keys, (Keys{Key{201}}));
    EXPECT_EQ(second.readyAt, milliseconds(1020));
    pool.pressed({201}, milliseconds(1020));

    // Both are busy: the one pressed longest ago is free 200 ms after that press.
    const auto third = pool.place({eAcute}, milliseconds(1030));
    EXPECT_EQ(third.keys, (Keys{Key{200}}));
    EXPECT_EQ(third.remaps, (Remaps{{200, {eAcute, eAcute}}}));
    EXPECT_EQ(third.readyAt, milliseconds(1210));
    pool.pressed({200}, milliseconds(1210));

    EXPECT_EQ(pool.mapped(), (QList<int>{200, 201}));
    pool.restored();
    EXPECT_TRUE(pool.mapped().isEmpty());
    // Restoring keeps the last presses: a keycode is still not reused within 200 ms.
    const auto afterRestore = pool.place({zhe}, milliseconds(1300));
    EXPECT_EQ(afterRestore.keys, (Keys{Key{201}}));
    EXPECT_EQ(afterRestore.readyAt, milliseconds(1300));
    pool.pressed({201}, milliseconds(1300));
    EXPECT_EQ(pool.place({euro}, milliseconds(1300)).readyAt, milliseconds(1410));
    EXPECT_EQ(X11SpareKeycodes().place({eAcute}, milliseconds(0)).count, 0);
}

TEST(X11SpareKeycodesTest, ABatchRemapsOnceAndNeverChangesAKeycodeItPresses)
{
    X11SpareKeycodes pool({200, 201, 202});
    // Repeats share their keycode; every remap is known before the first press.
    const auto batch = pool.place({zhe, euro, zhe, eAcute, euro}, milliseconds(0));
    EXPECT_EQ(batch.count, 5);
    EXPECT_EQ(batch.keys, (Keys{{200}, {201}, {200}, {202}, {201}}));
    EXPECT_EQ(batch.remaps, (Remaps{{200, {zhe, zhe}}, {201, {euro, euro}}, {202, {eAcute, eAcute}}}));
    for (Key key : batch.keys)
        pool.pressed(key, milliseconds(5));

    // A fourth character does not fit beside three the batch also needs: the batch stops there.
    const auto full = pool.place({zhe, euro, eAcute, snowman, zhe}, milliseconds(500));
    EXPECT_EQ(full.count, 3);
    EXPECT_TRUE(full.remaps.isEmpty());

    // A keycode whose character comes later in the same batch is not taken for another one.
    const auto later = pool.place({snowman, zhe}, milliseconds(500));
    EXPECT_EQ(later.count, 2);
    EXPECT_EQ(later.remaps, (Remaps{{201, {snowman, snowman}}}));
    EXPECT_EQ(later.keys, (Keys{{201}, {200}}));
}

TEST(X11SpareKeycodesTest, WithTwoLevelsAKeycodeCarriesASecondCharacterTypedWithShift)
{
    X11SpareKeycodes pool({200, 201}, 2);
    // Unshifted slots fill first; a keycode with one character has it on both levels.
    const auto first = pool.place({zhe, euro}, milliseconds(0));
    EXPECT_EQ(first.keys, (Keys{{200, false}, {201, false}}));
    EXPECT_EQ(first.remaps, (Remaps{{200, {zhe, zhe}}, {201, {euro, euro}}}));
    for (Key key : first.keys)
        pool.pressed(key, milliseconds(0));

    // Two more fit at once, on the shifted level, without waiting and without touching the
    // unshifted characters.
    const auto second = pool.place({eAcute, snowman, zhe}, milliseconds(10));
    EXPECT_EQ(second.count, 3);
    EXPECT_EQ(second.keys, (Keys{{200, true}, {201, true}, {200, false}}));
    EXPECT_EQ(second.remaps, (Remaps{{200, {zhe, eAcute}}, {201, {euro, snowman}}}));
    EXPECT_EQ(second.readyAt, milliseconds(10));
    EXPECT_EQ(pool.mapped(), (QList<int>{200, 201}));
}

} // namespace
} // namespace velnora::test
