/*
 * Opens a safetensors file by memory-mapping it read-only, then reads the little-endian 8-byte
 * header length and the JSON header that follows it. Every tensor entry is checked for type,
 * shape, offsets, size and alignment before a TensorView pointing into the mapping is stored by
 * name. The views stay valid only as long as the SafeTensorsFile lives, because the destructor
 * unmaps the region they point into. release lets callers drop the pages of a tensor they have
 * already copied out.
 */
#include "ondevice/whisper/SafeTensors.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace velnora::whisper {

// F32 takes 4 bytes; F16 and BF16 both take 2.
size_t dtypeSize(DType type) { return type == DType::F32 ? 4 : 2; }

const char* dtypeName(DType type)
{
    switch (type) {
    case DType::F32: return "F32";
    case DType::F16: return "F16";
    case DType::BF16: return "BF16";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

int64_t TensorView::elements() const
{
    // An empty shape gives 1, which is a scalar; any zero dimension gives 0.
    int64_t count = 1;
    for (int64_t d : shape)
        count *= d;
    return count;
}

Expected<std::unique_ptr<SafeTensorsFile>> SafeTensorsFile::open(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // O_CLOEXEC keeps the descriptor out of child processes started later.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return makeError(QStringLiteral("%1 could not be opened: %2").arg(name, QString::fromLocal8Bit(strerror(errno))));
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return makeError(QStringLiteral("%1 is not a regular file").arg(name));
    }
    const size_t size = size_t(info.st_size);
    // A file needs at least the 8-byte length prefix.
    if (size < 8) {
        ::close(fd);
        return makeError(QStringLiteral("%1 is truncated: %2 bytes").arg(name).arg(size));
    }
    // The mapping keeps the file's contents reachable after the descriptor is closed on the next
    // line.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return makeError(QStringLiteral("%1 could not be mapped: %2").arg(name, QString::fromLocal8Bit(strerror(errno))));

    // From here on, error returns destroy this object, and its destructor unmaps the region.
    std::unique_ptr<SafeTensorsFile> file(new SafeTensorsFile);
    file->m_map = map;
    file->m_size = size;
    const auto* bytes = static_cast<const unsigned char*>(map);
    uint64_t headerSize = 0;
    // Little-endian: byte 0 is least significant, so bytes 10 00 00 00 00 00 00 00 give 16.
    for (int i = 7; i >= 0; --i)
        headerSize = (headerSize << 8) | bytes[i];
    // Checking against size - 8 keeps the header inside the mapping; the fixed cap bounds how much
    // the JSON parser is handed.
    if (headerSize > size - 8 || headerSize > 100'000'000)
        return makeError(QStringLiteral("%1 is truncated or corrupt: its header claims %2 bytes").arg(name).arg(headerSize));
    QJsonParseError parseError;
    // fromRawData does not copy, so the parser reads the mapped bytes directly.
    const QJsonDocument header = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes + 8), qsizetype(headerSize)), &parseError);
    if (parseError.error != QJsonParseError::NoError || !header.isObject())
        return makeError(QStringLiteral("%1 has a malformed header: %2").arg(name, parseError.errorString()));

    // Tensor offsets in the header count from here, the first byte after the header.
    const size_t dataStart = 8 + size_t(headerSize);
    const size_t dataSize = size - dataStart;
    const QJsonObject object = header.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("__metadata__"))
            continue;
        const QString tensorName = it.key();
        const QJsonObject entry = it.value().toObject();
        TensorView view;
        view.name = tensorName.toStdString();
        const QString dtype = entry.value(QStringLiteral("dtype")).toString();
        if (dtype == QLatin1String("F32"))
            view.dtype = DType::F32;
        else if (dtype == QLatin1String("F16"))
            view.dtype = DType::F16;
        else if (dtype == QLatin1String("BF16"))
            view.dtype = DType::BF16;
        else
            return makeError(QStringLiteral("%1: tensor %2 has the unsupported type \"%3\"").arg(name, tensorName, dtype));
        const QJsonValue shapeValue = entry.value(QStringLiteral("shape"));
        if (!shapeValue.isArray())
            return makeError(QStringLiteral("%1: tensor %2 has no shape").arg(name, tensorName));
        for (const QJsonValue& d : shapeValue.toArray()) {
            const double v = d.toDouble(-1);
            // Rejects non-numbers, negatives, fractions and sizes too large to multiply safely.
            if (!d.isDouble() || v < 0 || v > 1e12 || v != double(int64_t(v)))
                return makeError(QStringLiteral("%1: tensor %2 has an invalid shape").arg(name, tensorName));
            view.shape.push_back(int64_t(v));
        }
        const QJsonArray offsets = entry.value(QStringLiteral("data_offsets")).toArray();
        if (offsets.size() != 2 || !offsets[0].isDouble() || !offsets[1].isDouble())
            return makeError(QStringLiteral("%1: tensor %2 has no data offsets").arg(name, tensorName));
        const double begin = offsets[0].toDouble();
        const double end = offsets[1].toDouble();
        // Offsets are compared as doubles against the data section's size, so a range ending past
        // the file is refused before any pointer is formed.
        if (begin < 0 || end < begin || end > double(dataSize))
            return makeError(QStringLiteral("%1 is truncated: tensor %2 lies outside the file").arg(name, tensorName));
        view.bytes = size_t(end) - size_t(begin);
        double expected = double(dtypeSize(view.dtype));
        for (int64_t d : view.shape)
            expected *= double(d);
        // For example, an F16 tensor of shape [3, 4] must span exactly 24 bytes.
        if (double(view.bytes) != expected)
            return makeError(QStringLiteral("%1: tensor %2 holds %3 bytes, its shape needs %4")
                    .arg(name, tensorName)
                    .arg(view.bytes)
                    .arg(qint64(expected)));
        view.data = bytes + dataStart + size_t(begin);
        // The alignment check uses the real address, so the data can later be read as floats or
        // 16-bit values in place.
        if ((reinterpret_cast<uintptr_t>(view.data) % dtypeSize(view.dtype)) != 0)
            return makeError(QStringLiteral("%1: tensor %2 is misaligned").arg(name, tensorName));
        file->m_tensors.emplace(view.name, std::move(view));
    }
    return file;
}

SafeTensorsFile::~SafeTensorsFile()
{
    if (m_map)
        munmap(m_map, m_size);
}

const TensorView* SafeTensorsFile::find(const std::string& name) const
{
    const auto it = m_tensors.find(name);
    return it == m_tensors.end() ? nullptr : &it->second;
}

void SafeTensorsFile::release(const TensorView& tensor) const
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Begin rounds up and end rounds down to page boundaries, so pages shared with neighbouring
    // tensors are kept. With 4096-byte pages, data at 5000 spanning 10000 bytes gives 8192..12288,
    // which drops one page.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(tensor.data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(tensor.data) + tensor.bytes) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

} // namespace velnora::whisper
