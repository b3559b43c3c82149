#include "desktop/RealFnKeyboardBackend.h"
#include "support/fakes/FakeKeyboardBackend.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

using EventType = KeyboardBackend::EventType;

TEST(RealFnKeyboardBackendTest, EachShortcutIsReadFromTheBackendThatSeesItAndNoKeyTwice)
{
    auto desktopOwned = std::make_unique<FakeKeyboardBackend>();
    auto kernelOwned = std::make_unique<FakeKeyboardBackend>();
    FakeKeyboardBackend& desktop = *desktopOwned;
    FakeKeyboardBackend& kernel = *kernelOwned;
    RealFnKeyboardBackend backend(std::move(desktopOwned), std::move(kernelOwned));
    QList<KeyboardBackend::Event> seen;

    backend.watch(Shortcut{});
    ASSERT_TRUE(backend.createTap([&](const KeyboardBackend::Event& event) {
        seen.append(event);
        return KeyboardBackend::Disposition::Pass;
    }));
    constexpr qint64 f5 = 96;
    // The fn shortcut: the kernel's keys count, the desktop's same keys do not.
    kernel.send({EventType::FlagsChanged, Shortcut::fnKeyCode, ModifierBits::fn});
    desktop.keyDown(f5);
    kernel.keyDown(f5, ModifierBits::fn);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].keyCode, Shortcut::fnKeyCode);
    EXPECT_EQ(seen[1].flags, ModifierBits::fn);
    kernel.keysDown = {Shortcut::fnKeyCode};
    EXPECT_TRUE(backend.isKeyDown(Shortcut::fnKeyCode));

    // Another shortcut: the desktop serves it (and can swallow it).
    const Shortcut other{f5, ModifierBits::control};
    backend.watch(other);
    EXPECT_EQ(desktop.watched.last(), other);
    EXPECT_FALSE(backend.isKeyDown(Shortcut::fnKeyCode));
    seen.clear();
    kernel.keyDown(f5, ModifierBits::control);
    desktop.keyDown(f5, ModifierBits::control);
    ASSERT_EQ(seen.size(), 1);
    desktop.enabled = true;
    kernel.enabled = false;
    EXPECT_TRUE(backend.isEnabled());
    // A kernel keyboard going away does not stop the desktop's shortcut.
    kernel.send({EventType::SourceDisabled});
    EXPECT_EQ(seen.size(), 1);
}

} // namespace
} // namespace velnora::test
