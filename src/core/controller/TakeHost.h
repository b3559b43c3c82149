#pragma once

#include <QString>

namespace velnora {

class ReleasedTake;

// The controller as a released take reaches it: the settings the take reads as it goes, and
// where it reports how it ends.
class TakeHost {
public:
    virtual ~TakeHost() = default;

    virtual const QString& language() const = 0;
    virtual bool followSpokenLanguage() const = 0;
    // The newest take's session: a take begun since this one keeps its own status.
    virtual qint64 recordingSession() const = 0;

    virtual void setIdle() = 0;
    virtual void showError(const QString& message) = 0;
    virtual void setLastTranscript(const QString& text) = 0;
    // Hands the transcript to the practice sink instead of it being typed; false when none is set.
    virtual bool practise(const QString& transcript) = 0;
    // The take has ended: the host forgets it if it is the one it holds.
    virtual void forget(ReleasedTake* take) = 0;
};

} // namespace velnora
