/*
 * Looks up sources in a list by linear scan. find returns a pointer into the list, valid only
 * while the list is left unchanged.
 */
#include "core/audio/SoundSources.h"

namespace velnora {

const SoundSource* SourceList::find(const QString& name) const
{
    for (const SoundSource& source : sources)
        if (source.name == name)
            return &source;
    return nullptr;
}

QList<SoundSource> SourceList::microphones() const
{
    QList<SoundSource> found;
    for (const SoundSource& source : sources)
        if (!source.monitor)
            found << source;
    return found;
}

} // namespace velnora
