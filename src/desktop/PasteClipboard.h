#pragma once

#include <QString>

#include <functional>

namespace velnora {

// The clipboard as typing borrows it for characters no key produces: whatever the user had
// there is taken aside first and put back afterwards.
class PasteClipboard {
public:
    virtual ~PasteClipboard() = default;
    // Copies everything the clipboard holds now, in every format it is offered in.
    virtual void save() = 0;
    // Puts `text` on the clipboard; `served` runs each time an application reads it.
    // False when there is no clipboard to put it on.
    virtual bool offer(const QString& text, std::function<void()> served) = 0;
    // Gives back what save() copied, or leaves the clipboard empty when it held nothing.
    virtual void restore() = 0;
};

} // namespace velnora
