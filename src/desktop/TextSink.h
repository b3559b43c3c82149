#pragma once

#include <QStringView>

namespace velnora {

// Where synthetic typing goes: the focused application's text cursor.
class TextSink {
public:
    virtual ~TextSink() = default;
    // Whether the process may post synthetic key events.
    virtual bool isTrusted() const = 0;
    // Around the chunks of one text: the sink may change what the user's keys left behind
    // (held modifiers, Caps Lock) for the typing and put it back at the end.
    virtual void begin() { }
    virtual void end() { }
    // Asks the desktop for access once more where the user can be asked again (a portal whose
    // dialog was refused); the next text then asks. Nothing elsewhere.
    virtual void requestAccess() {}
    // Types one chunk of text (a key-down and key-up carrying it); false if it could not be posted.
    virtual bool post(QStringView chunk) = 0;
};

} // namespace velnora
