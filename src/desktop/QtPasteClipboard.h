#pragma once

#include "desktop/PasteClipboard.h"

#include <memory>

class QMimeData;

namespace velnora {

// The desktop clipboard through QClipboard (a QGuiApplication is needed; without one there is
// no clipboard to borrow).
class QtPasteClipboard final : public PasteClipboard {
public:
    QtPasteClipboard();
    ~QtPasteClipboard() override;

    void save() override;
    bool offer(const QString& text, std::function<void()> served) override;
    void restore() override;

private:
    std::unique_ptr<QMimeData> m_saved;
};

} // namespace velnora
