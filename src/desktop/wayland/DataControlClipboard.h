#pragma once

#include "desktop/PasteClipboard.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSocketNotifier>

#include <memory>

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace velnora {

class WaylandConnection;

// The Wayland clipboard through the data-control protocol (wlroots' compositors and KWin offer
// it): set and read without a window or the focus, so native Wayland windows paste from it, and
// the compositor hands it on to XWayland's windows as they take the focus. What is put there
// stays served from this process until another application takes the clipboard.
class DataControlClipboard final : public PasteClipboard {
public:
    // Null when no compositor answers or it offers no data control; `display` empty means
    // $WAYLAND_DISPLAY.
    static std::unique_ptr<DataControlClipboard> open(const QByteArray& display = {});
    ~DataControlClipboard() override;

    void save() override;
    bool offer(const QString& text, std::function<void()> served) override;
    void restore() override;

    // One format of the clipboard's contents: its MIME type and the bytes.
    struct Format {
        QByteArray type;
        QByteArray data;
    };
    using Contents = QList<Format>;
    // The types the clipboard's contents come in now; empty when it holds nothing.
    QList<QByteArray> offeredTypes();
    // Puts `contents` on the clipboard; `served` runs once an application has read it as text.
    void hold(Contents contents, std::function<void()> served = {});

private:
    struct Source;

    explicit DataControlClipboard(std::unique_ptr<WaylandConnection> connection);
    void dispatch();
    void flush();
    QByteArray receive(zwlr_data_control_offer_v1* offer, const QByteArray& type);
    void dropSource();
    static void onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void onFinished(void* data, zwlr_data_control_device_v1*);
    static void onOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* type);
    static void onSend(void* data, zwlr_data_control_source_v1*, const char* type, int32_t fd);
    static void onCancelled(void* data, zwlr_data_control_source_v1* source);

    std::unique_ptr<WaylandConnection> m_connection;
    zwlr_data_control_device_v1* m_device = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The offers the compositor announced with their types; the one on the clipboard now.
    QHash<zwlr_data_control_offer_v1*, QList<QByteArray>> m_offers;
    zwlr_data_control_offer_v1* m_selection = nullptr;
    // What this process has on the clipboard, while it is there.
    std::unique_ptr<Source> m_source;
    Contents m_saved;
};

} // namespace velnora
