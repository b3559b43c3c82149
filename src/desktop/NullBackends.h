#pragma once

#include "desktop/KeyboardBackend.h"
#include "desktop/TextSink.h"

#include <QString>

namespace velnora {

// Stands in where the session offers no way in: never trusted, never delivers a key,
// and says what the user can do instead.
class NullKeyboardBackend final : public KeyboardBackend {
public:
    explicit NullKeyboardBackend(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }

    bool isTrusted() const override { return false; }
    bool createTap(Handler) override { return false; }
    bool isEnabled() const override { return false; }
    void enable() override {}
    void watch(const Shortcut&) override {}
    FnRoleKey fnRoleKey() const override { return FnRoleKeys::fn; }
    bool isKeyDown(qint64) const override { return false; }
    quint64 currentFlags() const override { return 0; }

private:
    QString m_message;
};

// Stands in where the session offers no way to type.
class NullTextSink final : public TextSink {
public:
    explicit NullTextSink(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }

    bool isTrusted() const override { return false; }
    bool post(QStringView) override { return false; }

private:
    QString m_message;
};

} // namespace velnora
