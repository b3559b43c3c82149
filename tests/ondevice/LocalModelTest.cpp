/*
 * Tests LocalModel and LocalModelVariants: per-variant names, folders and markers, installation
 * and size on disk, and removal against the real base directory, which SetUp and TearDown wipe so
 * each test starts and ends with no models. It also checks how ModelHub builds listing and file
 * URLs and which redirects it allows. RemoteModelFile::decodeListing is tested on fixed bodies and
 * with a seeded fuzz, which requires every decoded entry to have a usable size and a 64-digit
 * digest.
 */
#include "ondevice/LocalModel.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <unistd.h>

#include <gtest/gtest.h>

namespace velnora {
namespace {

// Creates any missing parent folders, then writes `size` bytes of 'x'; a size of 0 makes an empty
// file, as used for markers. A failed ASSERT here only returns from this helper, and the calling
// test goes on.
void writeFile(const QString& path, qint64 size)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

class LocalModelTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(LocalModel::baseDirectory()).removeRecursively(); }
    void TearDown() override { QDir(LocalModel::baseDirectory()).removeRecursively(); }
};

TEST_F(LocalModelTest, VariantFacts)
{
    struct Case {
        LocalModelVariant variant;
        const char* raw;
        const char* folder;
        const char* title;
        const char* size;
        const char* detailStart;
    };
    const Case cases[] = {
        {LocalModelVariant::turbo, "turbo", "openai_whisper-large-v3-v20240930_turbo", "Whisper large-v3-turbo", "1.6 GB",
         "Fastest. Excellent on English"},
        {LocalModelVariant::accurate, "accurate", "openai_whisper-large-v3", "Whisper large-v3", "3.1 GB",
         "Slower and larger, but markedly better on Persian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(LocalModelVariants::raw(c.variant), QLatin1String(c.raw));
        EXPECT_EQ(LocalModelVariants::fromRaw(QLatin1String(c.raw)), c.variant);
        EXPECT_EQ(LocalModelVariants::folderName(c.variant), QLatin1String(c.folder));
        EXPECT_EQ(LocalModelVariants::title(c.variant), QLatin1String(c.title));
        EXPECT_EQ(LocalModelVariants::approximateSize(c.variant), QLatin1String(c.size));
        EXPECT_TRUE(LocalModelVariants::detail(c.variant).startsWith(QLatin1String(c.detailStart)));
        // Both variants report 99 languages and an empty repository path.
        EXPECT_EQ(LocalModelVariants::languageCount(c.variant), 99);
        EXPECT_EQ(LocalModelVariants::repoPath(c.variant), QString());
        EXPECT_EQ(LocalModel::folder(c.variant), LocalModel::baseDirectory() + u'/' + QLatin1String(c.folder));
        EXPECT_EQ(LocalModel::completionMarker(c.variant), LocalModel::folder(c.variant) + QStringLiteral("/.complete"));
    }
    EXPECT_EQ(LocalModelVariants::all(), (QList<LocalModelVariant>{LocalModelVariant::turbo, LocalModelVariant::accurate}));
    // fromRaw is case-sensitive: "Turbo" is not "turbo".
    EXPECT_FALSE(LocalModelVariants::fromRaw(QStringLiteral("Turbo")).has_value());
    EXPECT_EQ(LocalModel::baseDirectory(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velnora/Models"));
    // The base directory must lie under XDG_DATA_HOME, the data folder the test environment points
    // at.
    EXPECT_TRUE(LocalModel::baseDirectory().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

TEST_F(LocalModelTest, InstalledOnlyByTheMarkerAndSizedWithoutHiddenFiles)
{
    for (LocalModelVariant variant : LocalModelVariants::all()) {
        EXPECT_FALSE(LocalModel::isInstalled(variant));
        EXPECT_EQ(LocalModel::installedSize(variant), 0);
    }
    EXPECT_FALSE(LocalModel::hasAnyInstalled());

    const QString folder = LocalModel::folder(LocalModelVariant::accurate);
    writeFile(folder + QStringLiteral("/config.json"), 100);
    writeFile(folder + QStringLiteral("/sub/model.safetensors"), 2000);
    writeFile(folder + QStringLiteral("/.model.safetensors.partial"), 700);
    writeFile(folder + QStringLiteral("/.cache/x.json"), 50);
    EXPECT_FALSE(LocalModel::isInstalled(LocalModelVariant::accurate)) << "files without the marker";
    // Only the visible files count: 100 + 2000 = 2100. The hidden .partial file (700) and the file
    // under .cache (50) are left out.
    EXPECT_EQ(LocalModel::installedSize(LocalModelVariant::accurate), 2100);

    // An empty marker makes the folder installed without changing its size.
    writeFile(LocalModel::completionMarker(LocalModelVariant::accurate), 0);
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::accurate));
    EXPECT_FALSE(LocalModel::isInstalled(LocalModelVariant::turbo));
    EXPECT_TRUE(LocalModel::hasAnyInstalled());
    EXPECT_EQ(LocalModel::installedSize(LocalModelVariant::accurate), 2100);

    // A marker alone counts as installed.
    writeFile(LocalModel::completionMarker(LocalModelVariant::turbo), 0);
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo));
    EXPECT_EQ(LocalModel::installedSize(LocalModelVariant::turbo), 0);

    // remove reports success as nullopt. It does the same again when nothing is left.
    EXPECT_EQ(LocalModel::remove(LocalModelVariant::accurate), std::nullopt);
    EXPECT_FALSE(LocalModel::isInstalled(LocalModelVariant::accurate));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(LocalModel::remove(LocalModelVariant::accurate), std::nullopt) << "nothing left to remove";
    EXPECT_TRUE(LocalModel::isInstalled(LocalModelVariant::turbo));
}

TEST_F(LocalModelTest, RemoveDeletesTheMarkerEvenWhenTheFolderStays)
{
    const QString folder = LocalModel::folder(LocalModelVariant::turbo);
    writeFile(LocalModel::completionMarker(LocalModelVariant::turbo), 0);
    writeFile(folder + QStringLiteral("/locked/config.json"), 10);
    // Without write permission on the owner's "locked" folder its contents cannot be deleted, so
    // removing the folder fails. Permissions are restored before any assertion, so TearDown can
    // still wipe the tree.
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner);
    const auto error = LocalModel::remove(LocalModelVariant::turbo);
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The skip comes after the permissions are restored, so a skipped run still leaves a folder
    // that can be removed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    ASSERT_TRUE(error.has_value());
    // The error names the variant's folder, and the marker is gone anyway, so the variant no
    // longer counts as installed.
    EXPECT_TRUE(error->contains(LocalModelVariants::folderName(LocalModelVariant::turbo)));
    EXPECT_FALSE(LocalModel::isInstalled(LocalModelVariant::turbo));
}

TEST_F(LocalModelTest, DestinationsAndAddresses)
{
    const ModelHub hub{QUrl(QStringLiteral("http://127.0.0.1:8080/")), QStringLiteral("org/turbo-repo"),
                       QStringLiteral("org/accurate-repo")};
    EXPECT_EQ(LocalModel::listingURL(LocalModelVariant::turbo, hub).toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:8080/api/models/org/turbo-repo/tree/main?recursive=true"));
    EXPECT_EQ(LocalModel::listingURL(LocalModelVariant::accurate, hub).toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:8080/api/models/org/accurate-repo/tree/main?recursive=true"));

    struct Case {
        QString path;
        const char* url;
        QString stored;
    };
    // In file paths, spaces and é are percent-encoded (é as its UTF-8 bytes C3 A9), '+' and '@'
    // stay as they are, and '?', '#' and '%' are encoded so they cannot end the path early. The
    // destination keeps the raw path in every case.
    const Case cases[] = {
        {QStringLiteral("model.safetensors"), "http://127.0.0.1:8080/org/accurate-repo/resolve/main/model.safetensors",
         QStringLiteral("model.safetensors")},
        {QStringLiteral("sub dir/weights é.bin"),
         "http://127.0.0.1:8080/org/accurate-repo/resolve/main/sub%20dir/weights%20%C3%A9.bin",
         QStringLiteral("sub dir/weights é.bin")},
        {QStringLiteral("a/b/c+d@e.json"), "http://127.0.0.1:8080/org/accurate-repo/resolve/main/a/b/c+d@e.json",
         QStringLiteral("a/b/c+d@e.json")},
        {QStringLiteral("q?#%.txt"), "http://127.0.0.1:8080/org/accurate-repo/resolve/main/q%3F%23%25.txt",
         QStringLiteral("q?#%.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(LocalModel::fileURL(c.path, LocalModelVariant::accurate, hub).toString(QUrl::FullyEncoded),
                  QLatin1String(c.url));
        EXPECT_EQ(LocalModel::destination(c.path, LocalModelVariant::accurate),
                  LocalModel::folder(LocalModelVariant::accurate) + u'/' + c.stored);
    }

    const ModelHub defaults = ModelHub::fromEnvironment();
    // The defaults are checked only when no hub URL is set in the environment.
    if (qEnvironmentVariableIsEmpty("VELNORA_MODEL_HUB_URL")) {
        EXPECT_EQ(defaults.url, QUrl(QStringLiteral("https://huggingface.co")));
        EXPECT_EQ(defaults.repository(LocalModelVariant::turbo), QStringLiteral("openai/whisper-large-v3-turbo"));
        EXPECT_EQ(defaults.repository(LocalModelVariant::accurate), QStringLiteral("openai/whisper-large-v3"));
    }
}

TEST_F(LocalModelTest, CheckpointAllowList)
{
    // For turbo only these exact top-level names are accepted. Other weight formats, sharded
    // files, files in subfolders, "../" and a different case are all refused.
    for (const char* name : {"config.json", "model.safetensors", "vocab.json", "merges.txt", "tokenizer.json",
                             "added_tokens.json", "generation_config.json", "preprocessor_config.json",
                             "tokenizer_config.json", "special_tokens_map.json", "normalizer.json"})
        EXPECT_TRUE(LocalModel::isCheckpointFile(QLatin1String(name), LocalModelVariant::turbo)) << name;
    for (const char* name : {"pytorch_model.bin", "flax_model.msgpack", "model.fp32-00001-of-00002.safetensors",
                             "README.md", ".gitattributes", "sub/config.json", "../config.json", "Config.json"})
        EXPECT_FALSE(LocalModel::isCheckpointFile(QLatin1String(name), LocalModelVariant::turbo)) << name;
}

TEST_F(LocalModelTest, ListingEntriesDecode)
{
    // A size comes from the top-level "size" and is nullopt when absent, as for the directory and
    // config.json. An uppercase lfs digest is stored in lowercase.
    const auto files = RemoteModelFile::decodeListing(R"([
        {"type":"file","oid":"x","size":3087394160,"lfs":{"size":3087394160},"path":"model.safetensors"},
        {"type":"directory","path":"onnx","oid":"y"},
        {"type":"file","path":"config.json"},
        {"type":"file","path":"b.bin","size":1,"lfs":{"oid":"A665A45920422F9D417E4867EFDC4FB8A04A1F3FFF1FA07E998E86F7F7A27AE3"}}
    ])");
    ASSERT_TRUE(files.has_value());
    const QList<RemoteModelFile> expected{
        {QStringLiteral("model.safetensors"), QStringLiteral("file"), 3087394160LL},
        {QStringLiteral("onnx"), QStringLiteral("directory"), std::nullopt},
        {QStringLiteral("config.json"), QStringLiteral("file"), std::nullopt},
        {QStringLiteral("b.bin"), QStringLiteral("file"), 1, "a665a45920422f9d417e4867efdc4fb8a04a1f3fff1fa07e998e86f7f7a27ae3"},
    };
    EXPECT_EQ(*files, expected);
    EXPECT_TRUE((*files)[0].isFile());
    EXPECT_FALSE((*files)[1].isFile());

    // Each of these bodies breaks one rule: a top-level object, text that is not JSON, a missing
    // path or type, a size given as a string, negative, too large or not an integer, an element
    // that is not an object, and a digest that is too short, not a string or prefixed. Every one
    // must fail with the same fixed message.
    for (const char* body : {"{\"path\":\"a\",\"type\":\"file\"}", "not json", "[{\"type\":\"file\"}]",
                             "[{\"path\":\"a\"}]", "[{\"path\":\"a\",\"type\":\"file\",\"size\":\"12\"}]",
                             "[{\"path\":\"a\",\"type\":\"file\",\"size\":-1}]", "[3]",
                             // No 64-bit count holds 2^63; a digest is 64 hex digits.
                             "[{\"path\":\"a\",\"type\":\"file\",\"size\":9223372036854775808}]",
                             "[{\"path\":\"a\",\"type\":\"file\",\"size\":1e300}]",
                             "[{\"path\":\"a\",\"type\":\"file\",\"lfs\":{\"oid\":\"a665a459\"}}]",
                             "[{\"path\":\"a\",\"type\":\"file\",\"lfs\":{\"oid\":12}}]",
                             "[{\"path\":\"a\",\"type\":\"file\",\"lfs\":{\"oid\":\"sha256:a665a45920422f9d417e4867efdc4fb8a04a1f3fff1fa07e998e86f7f7a27ae3\"}}]"}) {
        QString error;
        EXPECT_FALSE(RemoteModelFile::decodeListing(body, &error).has_value()) << body;
        EXPECT_EQ(error, QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.")) << body;
    }
}

TEST_F(LocalModelTest, FileDownloadsFollowRedirectsOnlyToHttpsOrWithinTheHub)
{
    // Any https target is allowed. A plain http target is allowed only with the hub's own scheme,
    // host and port, so port 8081 and "localhost" are refused, as are other schemes.
    const ModelHub hub{QUrl(QStringLiteral("http://127.0.0.1:8080")), {}, {}};
    const struct {
        const char* target;
        bool allowed;
    } cases[] = {
        {"https://cdn-lfs.hf.co/repos/ab/cd/file?X-Amz=1", true},
        {"https://127.0.0.1:9999/file", true},
        {"http://127.0.0.1:8080/org/turbo/resolve/main/file", true},
        {"http://127.0.0.1:8081/file", false},
        {"http://localhost:8080/file", false},
        {"http://cdn-lfs.hf.co/file", false},
        {"ftp://127.0.0.1:8080/file", false},
        {"file:///etc/passwd", false},
        {"data:,hello", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hub.allowsRedirect(QUrl(QLatin1String(c.target))), c.allowed) << c.target;
    // The real hub is HTTPS: a redirect from it to plain HTTP is never followed.
    const ModelHub real{QUrl(QStringLiteral("https://huggingface.co")), {}, {}};
    EXPECT_FALSE(real.allowsRedirect(QUrl(QStringLiteral("http://huggingface.co/file"))));
    EXPECT_TRUE(real.allowsRedirect(QUrl(QStringLiteral("https://huggingface.co/file"))));
}

// A bounded fuzz of the listing decoder: mutated listings either decode into entries a
// download can use or are refused with the format error; none may crash or give a size below
// zero or a digest of another shape.
TEST_F(LocalModelTest, MutatedListingsDecodeIntoUsableEntriesOrAreRefused)
{
    // A valid listing with a file carrying size and digest, a directory, and a file without a
    // digest, for the mutations to start from.
    const QByteArray listing = R"([{"type":"file","oid":"x","size":3087394160,"path":"model.safetensors",)"
                               R"("lfs":{"oid":"a665a45920422f9d417e4867efdc4fb8a04a1f3fff1fa07e998e86f7f7a27ae3","size":3087394160}},)"
                               R"({"type":"directory","path":"onnx"},{"type":"file","path":"config.json","size":1215}])";
    const QByteArray alphabet = "0123456789-+.eE\"{}[],:abcdef\\ \x7f\xff";
    // The fixed seed replays the same 5000 mutated bodies on every run, so a failure can be
    // reproduced.
    QRandomGenerator random(11);
    int decoded = 0;
    for (int round = 0; round < 5000; ++round) {
        QByteArray body = listing;
        // Each round makes 1 to 4 edits, each a replace, an insert or a removal at a random
        // offset.
        for (int edits = 1 + random.bounded(4); edits > 0; --edits) {
            const int at = random.bounded(body.size());
            switch (random.bounded(3)) {
            case 0: body[at] = alphabet[random.bounded(alphabet.size())]; break;
            case 1: body.insert(at, alphabet[random.bounded(alphabet.size())]); break;
            default: body.remove(at, 1); break;
            }
        }
        QString error;
        const auto files = RemoteModelFile::decodeListing(body, &error);
        // A refused body must still carry the one fixed format message.
        if (!files) {
            ASSERT_EQ(error, QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.")) << body.constData();
            continue;
        }
        ++decoded;
        for (const RemoteModelFile& file : *files) {
            // Every decoded size must be zero or more, and every digest must have exactly 64
            // characters.
            ASSERT_GE(file.sizeOrZero(), 0) << body.constData();
            if (file.sha256) {
                ASSERT_EQ(file.sha256->size(), 64) << body.constData();
            }
        }
    }
    // At least one mutated body must still decode, or the checks above would never have run on a
    // decoded entry.
    EXPECT_GT(decoded, 0) << "some mutations keep the listing valid";
}

} // namespace
} // namespace velnora
