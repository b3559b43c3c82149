#pragma once

#include <QString>

#include <memory>

namespace velnora {

// Keeps the machine from idling while it is held; released when destroyed.
class IdleInhibition {
public:
    virtual ~IdleInhibition() = default;
};

class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;
    // Never fails: where nothing can inhibit, the returned hold does nothing.
    virtual std::unique_ptr<IdleInhibition> inhibit(const QString& why) = 0;

    // logind's idle inhibitor over the system bus.
    static IdleInhibitor& logind();
};

} // namespace velnora
