#pragma once

#include <QString>

namespace velnora {

// Removes the takes a service that was killed mid-take left in `directory`: regular files of
// this user named exactly as the recorder names them ("Velnora-" + UUID + ".flac"). Nothing
// else is touched, links and other users' files included. Returns how many were removed.
int removeLeftoverTakes(const QString& directory);

} // namespace velnora
