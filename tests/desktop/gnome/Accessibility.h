#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

namespace velnora::test {

// The roles the tests look for, as AT-SPI numbers them (GTK 4 answers GetRole, not GetRoleName).
namespace Roles {
inline constexpr int checkBox = 7;
inline constexpr int pushButton = 43;
inline constexpr int text = 61;
inline constexpr int toggleButton = 62;
} // namespace Roles

// One object of an application's accessibility tree.
struct Accessible {
    QString service;
    QString path;
};

// The desktop's accessibility tree (AT-SPI) read over D-Bus, as a screen reader reads it: the
// windows, buttons and text of every application, on Wayland too.
class Accessibility {
public:
    // Asks the session bus for the accessibility bus and connects to it.
    explicit Accessibility(const QDBusConnection& sessionBus);
    ~Accessibility();
    bool isConnected() const { return m_bus.isConnected(); }

    // The running application of this name.
    std::optional<Accessible> application(const QString& name) const;
    // The first object under `root`, depth first, with one of `roles` and a name containing `name`
    // (any name when empty), focused if `focused`.
    std::optional<Accessible> find(const Accessible& root, const QList<int>& roles, const QString& name = {},
                                   bool focused = false) const;

    QString name(const Accessible& object) const;
    int role(const Accessible& object) const;
    bool isFocused(const Accessible& object) const { return hasState(object, focusedState); }
    bool isSensitive(const Accessible& object) const { return hasState(object, sensitiveState); }
    // Runs the object's first action (a button's click, a switch's toggle); false when the object
    // has none.
    bool act(const Accessible& object) const;
    // All of a text object's text; none when it has no text interface.
    std::optional<QString> text(const Accessible& object) const;

private:
    static constexpr int focusedState = 12;   // ATSPI_STATE_FOCUSED
    static constexpr int sensitiveState = 24; // ATSPI_STATE_SENSITIVE
    bool hasState(const Accessible& object, int state) const;
    QList<Accessible> children(const Accessible& object) const;
    QString m_name;
    QDBusConnection m_bus{QString()};
};

} // namespace velnora::test
