/*
 * Finds where model files come from and where they are kept. A hub, meaning a URL and two
 * repositories that environment variables can override, yields listing and download URLs. A
 * listing's JSON is checked entry by entry into remote files, each with an optional size and
 * SHA-256. Each file is stored under its variant's folder in the user's data directory. A variant
 * counts as installed only while its ".complete" marker exists.
 */
#include "ondevice/LocalModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtGlobal>

#include <cmath>

namespace velnora {
namespace {

// A variable that is unset, empty or only whitespace keeps the fallback.
QString variable(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QString hubRoot(const ModelHub& hub)
{
    QString root = hub.url.toString(QUrl::FullyEncoded);
    while (root.endsWith(u'/'))
        root.chop(1);
    return root;
}

// The path inside the variant's folder: without the repoPath prefix when it has one.
QString relativePath(const QString& path, LocalModelVariant variant)
{
    // Only a whole leading folder is cut: with prefix "m", "m/a.json" gives "a.json" while
    // "mx/a.json" stays as it is.
    const QString prefix = LocalModelVariants::repoPath(variant);
    if (!prefix.isEmpty() && path.startsWith(prefix + u'/'))
        return path.mid(prefix.size() + 1);
    return path;
}

const QString formatError = QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.");

} // namespace

QString ModelHub::repository(LocalModelVariant variant) const
{
    // Any variant other than turbo uses the accurate repository.
    return variant == LocalModelVariant::turbo ? turboRepository : accurateRepository;
}

bool ModelHub::allowsRedirect(const QUrl& target) const
{
    // An https target always passes; any other target must match the hub's scheme, host and port,
    // so an http hub on one host may redirect within itself but not to another http host.
    if (target.scheme() == u"https")
        return true;
    return target.scheme() == url.scheme() && target.host() == url.host() && target.port() == url.port();
}

ModelHub ModelHub::fromEnvironment()
{
    return {
        QUrl(variable("VELNORA_MODEL_HUB_URL", "https://huggingface.co")),
        variable("VELNORA_MODEL_REPO_TURBO", "openai/whisper-large-v3-turbo"),
        variable("VELNORA_MODEL_REPO_ACCURATE", "openai/whisper-large-v3"),
    };
}

const ModelHub& ModelHub::shared()
{
    // Built once on first use, so environment changes made later are not seen.
    static const ModelHub hub = fromEnvironment();
    return hub;
}

std::optional<QList<RemoteModelFile>> RemoteModelFile::decodeListing(const QByteArray& json, QString* error)
{
    // One bad entry fails the whole listing, and the single format message is written to error
    // when it is given.
    const auto failure = [error]() -> std::optional<QList<RemoteModelFile>> {
        if (error)
            *error = formatError;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return failure();
    QList<RemoteModelFile> files;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject entry = value.toObject();
        // path and type must be strings; size and lfs are optional.
        if (!value.isObject() || !entry.value(u"path").isString() || !entry.value(u"type").isString())
            return failure();
        RemoteModelFile file{entry.value(u"path").toString(), entry.value(u"type").toString(), std::nullopt};
        const QJsonValue size = entry.value(u"size");
        // JSON numbers are doubles: 3.0e9 becomes 3000000000, while 1.5 or -1 fail; an absent or
        // null size leaves it empty, and any other type fails.
        if (size.isDouble()) {
            const double bytes = size.toDouble();
            // 2^63 and above is no file size, and no 64-bit count can hold it.
            if (bytes < 0 || std::floor(bytes) != bytes || bytes >= 9223372036854775808.0)
                return failure();
            file.size = qint64(bytes);
        } else if (!size.isUndefined() && !size.isNull()) {
            return failure();
        }
        const QJsonValue lfs = entry.value(u"lfs");
        const QJsonValue oid = lfs.toObject().value(u"oid");
        // With no oid, sha256 stays empty. An oid is lowercased and must then be 64 hex digits, so
        // uppercase hex passes, while a non-string turns into an empty string and fails.
        if (!oid.isUndefined()) {
            static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
            const QString digest = oid.toString().toLower();
            if (!sha256.match(digest).hasMatch())
                return failure();
            file.sha256 = digest.toLatin1();
        }
        files.append(file);
    }
    return files;
}

namespace LocalModel {

QString baseDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("Velnora/Models"));
}

QString folder(LocalModelVariant variant) { return QDir(baseDirectory()).filePath(LocalModelVariants::folderName(variant)); }

QString completionMarker(LocalModelVariant variant) { return QDir(folder(variant)).filePath(QStringLiteral(".complete")); }

// The marker decides: a folder full of files without it counts as not installed.
bool isInstalled(LocalModelVariant variant) { return QFileInfo::exists(completionMarker(variant)); }

bool hasAnyInstalled()
{
    for (LocalModelVariant variant : LocalModelVariants::all()) {
        if (isInstalled(variant))
            return true;
    }
    return false;
}

qint64 installedSize(LocalModelVariant variant)
{
    qint64 total = 0;
    // Without QDir::Hidden the walk skips hidden files and does not enter hidden folders.
    QDirIterator it(folder(variant), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.exists())
            total += info.size();
    }
    return total;
}

std::optional<QString> remove(LocalModelVariant variant)
{
    // The marker goes first, so a folder that fails to delete partway is no longer reported as
    // installed.
    QFile::remove(completionMarker(variant));
    QDir dir(folder(variant));
    // A missing folder counts as removed; only a failed recursive delete returns a message.
    if (!dir.exists())
        return std::nullopt;
    if (dir.removeRecursively())
        return std::nullopt;
    return QStringLiteral("Could not delete %1.").arg(QDir::toNativeSeparators(dir.path()));
}

QUrl listingURL(LocalModelVariant variant, const ModelHub& hub)
{
    QString text = hubRoot(hub) + QStringLiteral("/api/models/") + hub.repository(variant) + QStringLiteral("/tree/main");
    const QString path = LocalModelVariants::repoPath(variant);
    if (!path.isEmpty())
        text += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(path, "/!$&'()*+,;=:@"));
    return QUrl(text + QStringLiteral("?recursive=true"), QUrl::StrictMode);
}

QUrl fileURL(const QString& path, LocalModelVariant variant, const ModelHub& hub)
{
    const QString base = hubRoot(hub) + u'/' + hub.repository(variant) + QStringLiteral("/resolve/main/");
    // The characters a URL path allows stay as they are, the "/" separators among them.
    const QUrl url(base + QString::fromLatin1(QUrl::toPercentEncoding(path, "/!$&'()*+,;=:@")), QUrl::StrictMode);
    // If the strict parse rejects the encoded text, the raw joined string is parsed instead in the
    // default tolerant mode.
    return url.isValid() ? url : QUrl(base + path);
}

QString destination(const QString& path, LocalModelVariant variant)
{
    // A path outside the repo path keeps its whole path under the folder.
    return folder(variant) + u'/' + relativePath(path, variant);
}

const QStringList& checkpointFiles()
{
    static const QStringList files{
        QStringLiteral("config.json"),
        QStringLiteral("model.safetensors"),
        QStringLiteral("vocab.json"),
        QStringLiteral("merges.txt"),
        QStringLiteral("tokenizer.json"),
        QStringLiteral("added_tokens.json"),
        QStringLiteral("generation_config.json"),
        QStringLiteral("preprocessor_config.json"),
        QStringLiteral("tokenizer_config.json"),
        QStringLiteral("special_tokens_map.json"),
        QStringLiteral("normalizer.json"),
    };
    return files;
}

bool isCheckpointFile(const QString& path, LocalModelVariant variant)
{
    const QString prefix = LocalModelVariants::repoPath(variant);
    // Files outside the repo path never count; inside it, only the exact names in the list match,
    // so "sub/config.json" does not.
    if (!prefix.isEmpty() && !path.startsWith(prefix + u'/'))
        return false;
    return checkpointFiles().contains(relativePath(path, variant));
}

} // namespace LocalModel

} // namespace velnora
