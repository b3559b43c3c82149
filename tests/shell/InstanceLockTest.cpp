/*
 * Checks that InstanceLock lets one holder at a time have a lock file, that the lock ends when its
 * holder is destroyed or its process is killed, and that a path that cannot be used shows up as an
 * error rather than as another instance holding it.
 */
#include "core/shell/InstanceLock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace velnora {
namespace {

TEST(InstanceLock, OneHolderAtATime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velnora.lock"));
    {
        // The inner scope destroys both locks before afterRelease is built, so the third lock only
        // succeeds if destruction gave the lock up.
        const InstanceLock first(path);
        ASSERT_TRUE(first.held()) << first.error().toStdString();
        const InstanceLock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.error(), QString()) << "held elsewhere is no error";
    }
    const InstanceLock afterRelease(path);
    EXPECT_TRUE(afterRelease.held());
}

TEST(InstanceLock, NeverOutlivesAKilledHolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velnora.lock"));
    // The pipe makes the parent wait until the child reports holding the lock; otherwise the
    // parent's probe could run first and take the lock itself.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child keeps its lock and sleeps in pause() until SIGKILL, so its InstanceLock destructor
    // never runs.
    if (child == 0) {
        const InstanceLock held(path);
        const char byte = held.held() ? 1 : 0;
        [[maybe_unused]] const auto written = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    EXPECT_FALSE(InstanceLock(path).held());

    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping the child before probing ensures its process, and with it the lock, is gone.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(InstanceLock(path).held()) << "the lock file stays, the lock does not";
}

TEST(InstanceLock, AnUnusableLockPathIsAnErrorNotAnotherInstance)
{
    QTemporaryDir dir;
    const InstanceLock lock(dir.filePath(QStringLiteral("missing/velnora.lock")));
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(lock.error().startsWith(dir.filePath(QStringLiteral("missing/velnora.lock")) + QStringLiteral(": ")))
        << lock.error().toStdString();
}

} // namespace
} // namespace velnora
