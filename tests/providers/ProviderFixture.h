/*
 * Shared helpers for the provider tests. resetStores wipes the settings and data folder so each
 * test starts like a first launch, and jfkBytes loads the sample FLAC recording from the test data
 * folder. FakeInhibitor and FakeOnDevice stand in for the idle inhibitor and the on-device engine,
 * and record what callers asked of them so tests can assert on it.
 */
#pragma once

#include "providers/IdleInhibitor.h"
#include "providers/OnDeviceEngine.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

// Readable Qt values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']'; }

namespace velnora::test {

// Each test starts from empty preferences and an empty data folder.
inline void resetStores()
{
    // Uses the same organisation and application names as the app, so the settings under test read
    // exactly what is cleared here.
    QSettings settings(QStringLiteral("Velnora"), QStringLiteral("Velnora"));
    settings.clear();
    settings.sync();
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velnora")).removeRecursively();
}

inline QString jfkPath() { return QStringLiteral(VELNORA_TEST_DATA "/whisper/jfk.flac"); }

inline QByteArray jfkBytes()
{
    QFile file(jfkPath());
    // A missing file records a failure but still returns, giving empty bytes, so later assertions
    // in the test still run.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing " << jfkPath().toStdString();
    return file.readAll();
}

// Counts holds, and how many are held right now.
class FakeInhibitor final : public IdleInhibitor {
public:
    // Each call stores its reason and raises held; the returned hold lowers it again when
    // destroyed.
    std::unique_ptr<IdleInhibition> inhibit(const QString& why) override
    {
        reasons.append(why);
        ++held;
        return std::make_unique<Hold>(*this);
    }
    int held = 0;
    QStringList reasons;

private:
    // Keeps a reference to its owner, so a hold must be destroyed before the FakeInhibitor it came
    // from.
    struct Hold final : IdleInhibition {
        explicit Hold(FakeInhibitor& owner) : owner(owner) { }
        ~Hold() override { --owner.held; }
        FakeInhibitor& owner;
    };
};

// An on-device engine whose installation and answer the test decides.
class FakeOnDevice final : public OnDeviceEngine {
public:
    bool isInstalled(LocalModelVariant variant) override { return installed.contains(variant); }
    Cancel transcribe(const QString& fileName, const QString& language, LocalModelVariant variant, bool followSpoken,
                      std::function<void(const SpeechResult&)> done) override
    {
        // One readable line per call holds the file, language, raw variant name and follow flag,
        // in that order, for tests to compare.
        calls.append(QStringLiteral("%1 %2 %3 %4").arg(fileName, language, LocalModelVariants::raw(variant)).arg(followSpoken));
        // An uninstalled variant answers modelMissing whatever answer is set, like a missing
        // download would.
        const SpeechResult result = isInstalled(variant) ? answer : SpeechResult::failure(SpeechError::modelMissing());
        // A zero-delay timer delivers the result on a later turn of the event loop, never inside
        // transcribe, so a test must run the loop to see done called.
        QTimer::singleShot(0, [done = std::move(done), result] { done(result); });
        return {};
    }
    void warmUp(LocalModelVariant variant) override { warmed.append(variant); }

    QList<LocalModelVariant> installed;
    SpeechResult answer = SpeechResult::text(QStringLiteral("on device"));
    QStringList calls;
    QList<LocalModelVariant> warmed;
};

} // namespace velnora::test
