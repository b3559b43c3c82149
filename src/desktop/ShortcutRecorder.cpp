#include "desktop/ShortcutRecorder.h"

#include "desktop/EvdevKeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace velnora {
namespace {

constexpr qint64 escapeKeyCode = 53;

// Qt's native scan code is the XKB keycode on X11 and Wayland alike.
int evdevCodeOf(const QKeyEvent& event) { return int(event.nativeScanCode()) - EvdevKeyCodes::xkbOffset; }

// Keys that only modify others (command, shift, caps lock, option, control and their right-hand
// twins, stored as 54 to 62): pressed alone they are no shortcut.
bool isModifierKey(int evdevCode)
{
    const auto keyCode = EvdevKeyCodes::fromEvdev(evdevCode);
    return keyCode && *keyCode >= 54 && *keyCode <= 62;
}

// Only one recorder listens at a time: starting one stops the other.
QPointer<ShortcutRecorder> listening;

quint64 storedModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierBits::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierBits::control;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierBits::option;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierBits::command;
    return flags;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QObject* parent)
    : QObject(parent)
{
}

ShortcutRecorder::~ShortcutRecorder() { stop(); }

void ShortcutRecorder::setShortcut(const Shortcut& shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    Q_EMIT shortcutChanged();
    if (!m_recording)
        Q_EMIT displayTextChanged();
}

QString ShortcutRecorder::displayText() const
{
    return m_recording ? QStringLiteral("Press any key…") : m_shortcut.display();
}

void ShortcutRecorder::click()
{
    if (m_recording)
        stop();
    else
        start();
}

void ShortcutRecorder::start()
{
    if (m_recording)
        return;
    if (listening)
        listening->stop();
    listening = this;
    // On the application, so keys arrive here before the focused control or the window's shortcuts.
    QCoreApplication::instance()->installEventFilter(this);
    setRecording(true);
}

void ShortcutRecorder::stop()
{
    if (!m_recording)
        return;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    if (listening == this)
        listening = nullptr;
    m_loneKey.reset();
    setRecording(false);
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_recording)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so no shortcut of the window fires; the key press that follows is ours.
        event->accept();
        return true;
    case QEvent::KeyPress:
        handleKeyPress(*static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::KeyRelease: {
        // A modifier let go while recording is part of choosing; other releases pass.
        const int evdev = evdevCodeOf(*static_cast<QKeyEvent*>(event));
        if (m_loneKey && evdev == *EvdevKeyCodes::toEvdev(*m_loneKey)) {
            apply(Shortcut{*m_loneKey, 0});
            stop();
            return true;
        }
        return evdev == Shortcut::fnRoleKey().evdevCode || isModifierKey(evdev);
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void ShortcutRecorder::handleKeyPress(const QKeyEvent& event)
{
    const int evdev = evdevCodeOf(event);
    const auto keyCode = EvdevKeyCodes::fromEvdev(evdev);
    // A right-hand modifier let go before another key goes down is the shortcut on its own.
    m_loneKey.reset();
    if (evdev == Shortcut::fnRoleKey().evdevCode) {
        apply(Shortcut{Shortcut::fnKeyCode, 0});
    } else if (!keyCode || isModifierKey(evdev)) {
        if (keyCode && Shortcut::isLoneModifier(*keyCode))
            m_loneKey = keyCode;
        return; // a modifier held before the main key, or a key no stored code names: keep waiting
    } else if (*keyCode != escapeKeyCode) { // escape only cancels
        apply(Shortcut{*keyCode, storedModifiers(event.modifiers())});
    }
    stop();
}

void ShortcutRecorder::apply(const Shortcut& shortcut)
{
    setShortcut(shortcut);
    Q_EMIT shortcutEdited(shortcut);
}

void ShortcutRecorder::setRecording(bool recording)
{
    m_recording = recording;
    Q_EMIT recordingChanged();
    Q_EMIT displayTextChanged();
}

} // namespace velnora
