/*
 * Lists the server's default source and all its sources, once over a short-lived connection or
 * continuously through SourceWatch. Both send the same two requests and count answers in
 * SourceListing. SourceWatch subscribes to source and server events once the context is ready,
 * lists again after each, and posts every finished list, or an empty one on failure, to the main
 * thread.
 */
#include "core/audio/pulse/PulseSources.h"

namespace velnora {

SourceList listSources()
{
    pulse::Connection connection;
    if (!connection.startThread())
        return {};
    // Held from begin through the awaits; waiting releases it while asleep so callbacks can run.
    pulse::Connection::Locker lock(connection);
    if (!connection.begin() || !connection.awaitReady(pulse::serverTimeout))
        return {};
    pulse::SourceListing listing;
    const auto [server, sources] = listing.ask(connection.context());
    pulse::await(connection, server, pulse::serverTimeout);
    pulse::await(connection, sources, pulse::serverTimeout);
    // If a request timed out or was never sent, answers stays below 2 and the list is marked
    // unreachable.
    listing.list.reachable = listing.isComplete();
    return listing.list;
}

std::unique_ptr<SourceWatch> createSourceWatch()
{
    return std::make_unique<pulse::SourceWatch>();
}

namespace pulse {
namespace {

void answer(SourceListing& listing)
{
    // Server info and the source list count once each; the second answer, in either order, fires
    // complete.
    if (++listing.answers == 2 && listing.complete)
        listing.complete();
}

void onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* listing = static_cast<SourceListing*>(data);
    if (info && info->default_source_name)
        listing->list.defaultName = QString::fromUtf8(info->default_source_name);
    answer(*listing);
}

void onSourceInfo(pa_context*, const pa_source_info* info, int last, void* data)
{
    auto* listing = static_cast<SourceListing*>(data);
    // A nonzero last ends the list, also when it ends in error; only that call counts as the
    // list's answer.
    if (last) {
        answer(*listing);
        return;
    }
    if (info) {
        listing->list.sources << SoundSource{QString::fromUtf8(info->name),
                                             QString::fromUtf8(info->description ? info->description : info->name),
                                             info->monitor_of_sink != PA_INVALID_INDEX, info->mute != 0};
    }
}

} // namespace

std::pair<pa_operation*, pa_operation*> SourceListing::ask(pa_context* context)
{
    return {pa_context_get_server_info(context, onServerInfo, this),
            pa_context_get_source_info_list(context, onSourceInfo, this)};
}

SourceWatch::~SourceWatch()
{
    m_connection.reset();
}

void SourceWatch::start(std::function<void(const SourceList&)> changed)
{
    m_changed = std::move(changed);
    m_listing.complete = [this] { answered(); };
    connectNow();
}

void SourceWatch::reconnect()
{
    // A connection that is running and not broken is kept; otherwise a new one is made.
    if (m_connection && m_connection->isRunning()) {
        Connection::Locker lock(*m_connection);
        if (!m_connection->isBroken())
            return;
    }
    connectNow();
}

void SourceWatch::connectNow()
{
    // The old connection goes first, so none of its callbacks can run while the asking state is
    // cleared.
    m_connection.reset();
    m_asking = false;
    m_askAgain = false;
    m_connection = std::make_unique<Connection>();
    if (!m_connection->startThread()) {
        post({});
        return;
    }
    Connection::Locker lock(*m_connection);
    if (!m_connection->begin([this, connection = m_connection.get()] { onStateChange(*connection); }))
        post({});
}

void SourceWatch::onStateChange(Connection& connection)
{
    if (connection.isBroken()) {
        post({});
        return;
    }
    if (!connection.isReady())
        return;
    pa_context_set_subscribe_callback(
        connection.context(), [](pa_context* context, pa_subscription_event_type_t, std::uint32_t, void* self) {
            static_cast<SourceWatch*>(self)->ask(context);
        },
        this);
    if (pa_operation* subscribed = pa_context_subscribe(
            connection.context(), pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr))
        pa_operation_unref(subscribed);
    ask(connection.context());
}

// One listing at a time; events that come in meanwhile ask for one more after it.
void SourceWatch::ask(pa_context* context)
{
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    m_asking = true;
    // Cleared per request, so one listing never mixes with the last.
    m_listing.list = {};
    m_listing.answers = 0;
    // Kept so that answered can ask again on the same context when an event came mid-listing.
    m_listingContext = context;
    const auto [server, sources] = m_listing.ask(context);
    for (pa_operation* operation : {server, sources})
        if (operation)
            pa_operation_unref(operation);
    // A request that could not be sent means the connection is going: its state change tells.
    if (!server || !sources)
        m_asking = false;
}

void SourceWatch::answered()
{
    m_asking = false;
    // reachable is set only on this copy; the loop may refill m_listing for the next ask.
    SourceList list = m_listing.list;
    list.reachable = true;
    post(list);
    if (std::exchange(m_askAgain, false))
        ask(m_listingContext);
}

void SourceWatch::post(const SourceList& list)
{
    // The list is captured by value, so the main thread gets its own copy.
    QMetaObject::invokeMethod(&m_receiver, [this, list] { m_changed(list); }, Qt::QueuedConnection);
}

} // namespace pulse
} // namespace velnora
