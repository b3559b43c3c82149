#pragma once

#include "core/audio/SoundSources.h"
#include "core/audio/pulse/PulseConnection.h"

#include <QObject>

#include <memory>

namespace velnora::pulse {

// One answer of the server: its default source and every source (loop's lock).
struct SourceListing {
    SourceList list;
    int answers = 0;
    // Runs on the loop's thread once both answers are in.
    std::function<void()> complete;

    // Asks; the operations, or null where one could not be sent.
    std::pair<pa_operation*, pa_operation*> ask(pa_context* context);
    bool isComplete() const { return answers == 2; }
};

// Subscribed to the server's source and server events, it asks for the whole list again after
// each and hands it to the main thread.
class SourceWatch final : public velnora::SourceWatch {
public:
    SourceWatch() = default;
    ~SourceWatch() override;

    void start(std::function<void(const SourceList&)> changed) override;
    void reconnect() override;

private:
    void connectNow();
    // On the loop's thread, lock held; each is handed its connection's context, since
    // m_connection may be changing on the main thread.
    void onStateChange(Connection& connection);
    void ask(pa_context* context);
    void answered();
    void post(const SourceList& list);

    std::function<void(const SourceList&)> m_changed;
    // Lives on the main thread: the lists posted to it are dropped when the watch goes.
    QObject m_receiver;
    // Loop's lock: the listing under way, and whether an event came in meanwhile.
    SourceListing m_listing;
    pa_context* m_listingContext = nullptr;
    bool m_asking = false;
    bool m_askAgain = false;
    // Last, so that it goes first: no callback runs once it has.
    std::unique_ptr<Connection> m_connection;
};

} // namespace velnora::pulse
