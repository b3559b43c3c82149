#pragma once

#include "desktop/Shortcut.h"

#include <QObject>
#include <QString>

#include <optional>

class QKeyEvent;

namespace velnora {

// The button that records a new dictation shortcut: clicked, it takes the next key press
// inside the application, before the focused control sees it, and offers it as the shortcut.
class ShortcutRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(velnora::Shortcut shortcut READ shortcut WRITE setShortcut NOTIFY shortcutChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY displayTextChanged)

public:
    explicit ShortcutRecorder(QObject* parent = nullptr);
    ~ShortcutRecorder() override;

    const Shortcut& shortcut() const { return m_shortcut; }
    void setShortcut(const Shortcut& shortcut);
    bool isRecording() const { return m_recording; }
    QString displayText() const;

    Q_INVOKABLE void click();
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void shortcutChanged();
    // The user chose this shortcut; whoever owns the setting stores it.
    void shortcutEdited(const velnora::Shortcut& shortcut);
    void recordingChanged();
    void displayTextChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleKeyPress(const QKeyEvent& event);
    void apply(const Shortcut& shortcut);
    void setRecording(bool recording);

    Shortcut m_shortcut;
    bool m_recording = false;
    // A right-hand modifier key pressed first, which becomes the shortcut if let go alone.
    std::optional<qint64> m_loneKey;
};

} // namespace velnora
