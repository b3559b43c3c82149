#pragma once

#include "providers/LocalModelVariant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace velnora {

// Where the variants' files come from. Tests point it at a loopback hub.
struct ModelHub {
    QUrl url;                   // VELNORA_MODEL_HUB_URL, default https://huggingface.co
    QString turboRepository;    // VELNORA_MODEL_REPO_TURBO, default openai/whisper-large-v3-turbo
    QString accurateRepository; // VELNORA_MODEL_REPO_ACCURATE, default openai/whisper-large-v3

    QString repository(LocalModelVariant variant) const;
    // Whether a file download may follow a redirect to `target`: to HTTPS anywhere (the hub
    // sends large files to its CDN), otherwise only within the hub's own scheme, host and port.
    bool allowsRedirect(const QUrl& target) const;

    static ModelHub fromEnvironment();
    // Read from the environment once, on first use.
    static const ModelHub& shared();
};

// One entry of a repository listing.
struct RemoteModelFile {
    QString path;
    QString type;
    std::optional<qint64> size;
    // SHA-256 of the file's bytes, in lowercase hex, when the listing gives one (`lfs.oid`,
    // large files kept in Git LFS).
    std::optional<QByteArray> sha256{};

    bool isFile() const { return type == u"file"; }
    qint64 sizeOrZero() const { return size.value_or(0); }
    bool operator==(const RemoteModelFile&) const = default;

    // A JSON array of entries; other keys are ignored. Nothing when the body is not such an
    // array, or a size or `lfs.oid` is not one a file can have (`error` then holds the
    // description).
    static std::optional<QList<RemoteModelFile>> decodeListing(const QByteArray& json, QString* error = nullptr);
};

// The variants' files on disk and on the hub. Nothing is cached: every answer is read from the
// file system when asked.
namespace LocalModel {

// $XDG_DATA_HOME/Velnora/Models
QString baseDirectory();
QString folder(LocalModelVariant variant);
// folder/.complete: present exactly when the variant was downloaded (or imported) and verified.
QString completionMarker(LocalModelVariant variant);
bool isInstalled(LocalModelVariant variant);
bool hasAnyInstalled();
// Bytes of every file below the folder, hidden ones (the marker, partial downloads) excepted.
qint64 installedSize(LocalModelVariant variant);
// Deletes the marker (ignoring failure), then the folder; the description of a failure to
// delete the folder, nothing on success.
std::optional<QString> remove(LocalModelVariant variant);

QUrl listingURL(LocalModelVariant variant, const ModelHub& hub = ModelHub::shared());
QUrl fileURL(const QString& path, LocalModelVariant variant, const ModelHub& hub = ModelHub::shared());
// Where a listed repository file is stored: the path without the variant's repoPath prefix,
// below folder(variant).
QString destination(const QString& path, LocalModelVariant variant);

// The files the engine loads, and the small JSON configuration files beside them. Listing
// entries outside this list (other weight formats, read-me files) are not downloaded.
const QStringList& checkpointFiles();
bool isCheckpointFile(const QString& path, LocalModelVariant variant);

} // namespace LocalModel

} // namespace velnora
