#include "desktop/QtPasteClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace velnora {
namespace {

QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Text that tells each time an application reads it: Qt fetches the data only to answer a request.
class ServedText final : public QMimeData {
public:
    explicit ServedText(std::function<void()> served)
        : m_served(std::move(served))
    {
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (m_served)
            m_served();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::function<void()> m_served;
};

} // namespace

QtPasteClipboard::QtPasteClipboard() = default;
QtPasteClipboard::~QtPasteClipboard() = default;

void QtPasteClipboard::save()
{
    m_saved.reset();
    QClipboard* board = clipboard();
    const QMimeData* current = board ? board->mimeData() : nullptr;
    if (!current || current->formats().isEmpty())
        return;
    m_saved = std::make_unique<QMimeData>();
    // Only MIME types: the names without a slash are the X selection's own protocol targets
    // (TARGETS, MULTIPLE, SAVE_TARGETS), which Qt answers itself for whoever owns the clipboard.
    for (const QString& format : current->formats()) {
        if (format.contains(u'/'))
            m_saved->setData(format, current->data(format));
    }
}

bool QtPasteClipboard::offer(const QString& text, std::function<void()> served)
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    auto data = std::make_unique<ServedText>(std::move(served));
    data->setText(text);
    board->setMimeData(data.release());
    return true;
}

void QtPasteClipboard::restore()
{
    QClipboard* board = clipboard();
    if (!board)
        return;
    if (m_saved)
        board->setMimeData(m_saved.release());
    else
        board->clear();
}

} // namespace velnora
