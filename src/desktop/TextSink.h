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
    // Whether a post failed because the user refused the desktop's request for access, rather
    // than because the keys could not go out.
    virtual bool accessRefused() const { return false; }
    // Types one chunk of text; true only when the sink knows all of it went out, false when any
    // of it did not (and the sink has logged why).
    virtual bool post(QStringView chunk) = 0;
};

} // namespace velnora
