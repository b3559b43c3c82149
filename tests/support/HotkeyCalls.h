#pragma once

#include "common/Clock.h"
#include "desktop/HotkeyManager.h"

#include <QStringList>

namespace velnora::test {

// Records the monitor's callbacks as "press@500" (the clock's milliseconds) in `calls`.
inline void recordHotkeyCalls(HotkeyManager& monitor, const Clock& clock, QStringList& calls)
{
    const auto record = [&clock, &calls](const char* name) {
        return [&clock, &calls, name] { calls << QStringLiteral("%1@%2").arg(QLatin1String(name)).arg(clock.elapsed().count()); };
    };
    monitor.onPress = record("press");
    monitor.onRelease = record("release");
    monitor.onCancel = record("cancel");
    monitor.onToggle = record("toggle");
}

} // namespace velnora::test
