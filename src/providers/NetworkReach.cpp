#include "providers/NetworkReach.h"

#include <QFile>

#include <algorithm>

#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>

namespace velnora::NetworkReach {
namespace {

bool interfaceUp()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return true; // Unknown: never claim to be offline on a guess.
    bool up = false;
    for (const ifaddrs* i = interfaces; i && !up; i = i->ifa_next)
        up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(interfaces);
    return up;
}

// Where a routing table of /proc keeps what a route is: one route a line, columns in hex.
struct RouteTable {
    const char* path;
    int titleLines;
    int device;
    int destination;
    int mask; // the mask, or the prefix length
    int flags;
};

constexpr RouteTable ipv4{"/proc/net/route", 1, 0, 1, 7, 3};
constexpr RouteTable ipv6{"/proc/net/ipv6_route", 0, 9, 0, 1, 8};

bool listsDefaultRoute(const RouteTable& table)
{
    QFile file(QString::fromLatin1(table.path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto zero = [](const QByteArray& hex) { return std::all_of(hex.begin(), hex.end(), [](char c) { return c == '0'; }); };
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = table.titleLines; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        if (columns.size() <= std::max({table.device, table.destination, table.mask, table.flags}))
            continue;
        const quint64 flags = columns[table.flags].toULongLong(nullptr, 16);
        // A namespace without interfaces still lists an unreachable default route on loopback.
        if (zero(columns[table.destination]) && zero(columns[table.mask]) && columns[table.device] != "lo"
            && (flags & RTF_UP) && !(flags & RTF_REJECT))
            return true;
    }
    return false;
}

} // namespace

bool hasRoute() { return interfaceUp() && (listsDefaultRoute(ipv4) || listsDefaultRoute(ipv6)); }

} // namespace velnora::NetworkReach
