#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

namespace velnora::test {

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
    std::optional<Accessible> find(const Accessible& root, const QStringList& roles, const QString& name = {},
                                   bool focused = false) const;

    QString name(const Accessible& object) const;
    QString role(const Accessible& object) const;
    bool isFocused(const Accessible& object) const;
    // Runs the object's first action (a button's click, a switch's toggle).
    bool act(const Accessible& object) const;
    // All of a text object's text; none when it has no text interface.
    std::optional<QString> text(const Accessible& object) const;

private:
    QList<Accessible> children(const Accessible& object) const;
    QString m_name;
    QDBusConnection m_bus{QString()};
};

} // namespace velnora::test
