/*
 * Streams a file through SHA-256 into lowercase hex; a file that cannot be opened or read gives
 * nothing, not a partial digest.
 */
#include "ondevice/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>

namespace velnora {

std::optional<QByteArray> sha256OfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

} // namespace velnora
