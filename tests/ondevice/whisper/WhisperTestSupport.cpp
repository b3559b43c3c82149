/*
 * Builds the fixtures the on-device Whisper tests use: a fixed synthetic signal, a reader for
 * NumPy .npz archives of float32 arrays, a safetensors encoder, and a writer for a small random
 * checkpoint folder. readNpz walks the archive's members one after another, inflates deflated ones
 * with inflateRaw, and hands each member to parseNpy. writeCheckpoint draws every tensor from one
 * seeded normal generator in a fixed order and passes them to encodeSafetensors. It then writes
 * tokenizer files that tokenizerFiles derives from the tiktoken vocabulary once and keeps for the
 * rest of the process. The same layout and seed therefore always yield the same files.
 */
#include "WhisperTestSupport.h"

#include "ondevice/whisper/Kernels.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <zlib.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <unordered_map>

namespace velnora::whisper::test {

// Joins a name onto the test data folder, which the build supplies as a string literal, so
// testData("x") gives "<folder>/x".
QString testData(const QString& name) { return QStringLiteral(VELNORA_TEST_DATA "/") + name; }
QString tiktokenPath() { return testData(QStringLiteral("whisper/multilingual.tiktoken")); }

std::vector<float> speechLikeSignal(size_t count)
{
    // Seed 5 keeps the noise the same on every run, so results can be compared against stored
    // references.
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0.0f, 0.02f);
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // t is in seconds at 16 kHz, and the frequency term 200 + 300·t rises over time. sin(π·t)
        // is an envelope that starts at zero, peaks at 0.5 s and is zero again at 1 s; past that
        // it turns negative.
        const double t = double(i) / 16000.0;
        samples[i] = float(0.4 * std::sin(2 * std::numbers::pi * (200 + 300 * t) * t) * std::sin(std::numbers::pi * t))
            + normal(random);
    }
    return samples;
}

namespace {

// Little-endian readers; p must have 2, 4 or 8 readable bytes.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

bool inflateRaw(const unsigned char* data, size_t size, size_t expected, QByteArray& out)
{
    // The output is sized to the stated length up front, and inflation writes straight into it.
    out.resize(qsizetype(expected));
    z_stream stream{};
    // Negative window bits select raw deflate, with no zlib header or checksum around the data.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(expected);
    // Z_FINISH with all input and the whole output buffer in one call. A result short of
    // Z_STREAM_END fails, and so does a byte count that differs from the expected one.
    const int status = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return status == Z_STREAM_END && stream.total_out == expected;
}

bool parseNpy(const QByteArray& bytes, NpyArray& array, QString* error)
{
    // Needs at least the magic, the version byte pair and a 2-byte header length.
    if (bytes.size() < 10 || !bytes.startsWith("\x93NUMPY")) {
        *error = QStringLiteral("not an .npy member");
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int major = p[6];
    // Version 1 stores a 2-byte header length at offset 8 and its header starts at 10. Later
    // versions use 4 bytes and start at 12.
    const size_t headerLength = major == 1 ? le16(p + 8) : le32(p + 8);
    const size_t headerStart = major == 1 ? 10 : 12;
    const QString header = QString::fromLatin1(bytes.mid(qsizetype(headerStart), qsizetype(headerLength)));
    // Checked by substring of the dict text only: a header naming '<f4' without fortran_order True
    // passes.
    if (!header.contains(QLatin1String("'<f4'")) || header.contains(QLatin1String("'fortran_order': True"))) {
        *error = QStringLiteral("only C-order little-endian float32 arrays are supported: ") + header;
        return false;
    }
    // Captures the tuple's inside. "(80, 3000)" yields "80, 3000", while a scalar "()" yields
    // nothing, so count stays 1.
    const auto shapeMatch = QRegularExpression(QStringLiteral(R"('shape':\s*\(([^)]*)\))")).match(header);
    if (!shapeMatch.hasMatch()) {
        *error = QStringLiteral("no shape in ") + header;
        return false;
    }
    int64_t count = 1;
    // SkipEmptyParts drops the empty piece after the trailing comma of a one-element tuple such as
    // "(5,)".
    for (const QString& part : shapeMatch.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        array.shape.push_back(part.trimmed().toLongLong());
        count *= array.shape.back();
    }
    const size_t dataStart = headerStart + headerLength;
    // Each value takes 4 bytes. For shape (2, 3) the member must be exactly dataStart + 24 bytes
    // long, with nothing left over.
    if (size_t(bytes.size()) != dataStart + size_t(count) * 4) {
        *error = QStringLiteral("member size does not match its shape");
        return false;
    }
    array.values.resize(size_t(count));
    std::memcpy(array.values.data(), bytes.constData() + dataStart, size_t(count) * 4);
    return true;
}

} // namespace

std::map<std::string, NpyArray> readNpz(const QString& path, QString* error)
{
    std::map<std::string, NpyArray> arrays;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    // The whole archive is read into memory, and members are sliced out of it.
    const QByteArray zip = file.readAll();
    const auto* base = reinterpret_cast<const unsigned char*>(zip.constData());
    size_t offset = 0;
    // Members are walked back to back from offset 0. The loop ends when fewer than 30 header bytes
    // remain or the next four bytes lack the member signature, so the records after the last
    // member are never parsed.
    while (offset + 30 <= size_t(zip.size()) && le32(base + offset) == 0x04034b50) {
        const unsigned char* h = base + offset;
        const uint16_t flags = le16(h + 6);
        const uint16_t method = le16(h + 8);
        // 32-bit sizes from the fixed header, replaced below when a zip64 extra record is present.
        uint64_t compressed = le32(h + 18);
        uint64_t uncompressed = le32(h + 22);
        const uint16_t nameLength = le16(h + 26);
        const uint16_t extraLength = le16(h + 28);
        const std::string name(reinterpret_cast<const char*>(h + 30), nameLength);
        const unsigned char* extra = h + 30 + nameLength;
        for (size_t e = 0; e + 4 <= extraLength;) { // zip64 sizes
            const uint16_t id = le16(extra + e);
            const uint16_t size = le16(extra + e + 2);
            // A zip64 record is only used when it holds both 8-byte sizes, uncompressed first and
            // compressed second.
            if (id == 0x0001 && size >= 16) {
                uncompressed = le64(extra + e + 4);
                compressed = le64(extra + e + 12);
            }
            // Steps over each extra record by its own stated size, matching or not.
            e += 4 + size;
        }
        // With this flag the sizes come after the data, so the header cannot locate the next
        // member.
        if (flags & 0x8) {
            *error = QStringLiteral("streamed zip members are not supported");
            return {};
        }
        const size_t dataStart = offset + 30 + nameLength + extraLength;
        // Rejects a member whose data would run past the end of the archive, before any bytes are
        // read from it.
        if (dataStart + compressed > size_t(zip.size())) {
            *error = QStringLiteral("truncated archive");
            return {};
        }
        QByteArray member;
        // Stored members are copied as they are, and deflated ones are inflated to the stated
        // size. Any other method fails the whole read.
        if (method == 0) {
            member = zip.mid(qsizetype(dataStart), qsizetype(compressed));
        } else if (method != 8 || !inflateRaw(base + dataStart, compressed, uncompressed, member)) {
            *error = QStringLiteral("cannot unpack member ") + QString::fromStdString(name);
            return {};
        }
        // A member named "encoder.npy" is stored under "encoder". A bare ".npy" keeps its name,
        // because the length must exceed 4.
        std::string key = name;
        if (key.size() > 4 && key.ends_with(".npy"))
            key.resize(key.size() - 4);
        // arrays[key] creates the entry before parsing. Any failure returns an empty map, with
        // error already set by parseNpy.
        if (!parseNpy(member, arrays[key], error))
            return {};
        // The next member's header starts right after this member's compressed data.
        offset = dataStart + compressed;
    }
    return arrays;
}

// Writes each tensor's converted values back to back in input order and records the byte range of
// each in a JSON header. The file is the header's length as 8 little-endian bytes, then the
// header, then the data block.
QByteArray encodeSafetensors(const std::vector<TensorData>& tensors, DType dtype)
{
    QJsonObject header;
    QByteArray data;
    for (const TensorData& t : tensors) {
        const qsizetype begin = data.size();
        for (float v : t.values) {
            if (dtype == DType::F32) {
                data.append(reinterpret_cast<const char*>(&v), 4);
            } else {
                uint16_t half;
                if (dtype == DType::F16) {
                    half = floatToHalf(v);
                } else {
                    uint32_t bits;
                    std::memcpy(&bits, &v, 4);
                    // Bfloat16 keeps the top 16 bits. Adding 0x7FFF plus the lowest kept bit
                    // rounds ties to even: 0x3F808000 has kept bit 0 and becomes 0x3F80FFFF, which
                    // gives 0x3F80. 0x3F818000 has kept bit 1 and becomes 0x3F820000, which gives
                    // 0x3F82.
                    bits += 0x7FFF + ((bits >> 16) & 1); // round to nearest even
                    half = uint16_t(bits >> 16);
                }
                data.append(reinterpret_cast<const char*>(&half), 2);
            }
        }
        QJsonArray shape;
        for (int64_t d : t.shape)
            shape.append(qint64(d));
        // data_offsets are start and end within the data block. In F16, a 2×3 tensor placed after
        // a 10-value tensor gets [20, 32].
        header.insert(QString::fromStdString(t.name),
            QJsonObject{{QStringLiteral("dtype"), QString::fromLatin1(dtypeName(dtype))}, {QStringLiteral("shape"), shape},
                {QStringLiteral("data_offsets"), QJsonArray{qint64(begin), qint64(data.size())}}});
    }
    header.insert(QStringLiteral("__metadata__"), QJsonObject{{QStringLiteral("format"), QStringLiteral("pt")}});
    QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
    // Spaces pad the header to a multiple of 8 bytes, so the data block starts 8-byte aligned.
    while (json.size() % 8 != 0)
        json.append(' ');
    QByteArray file(8, '\0');
    const uint64_t size = uint64_t(json.size());
    for (int i = 0; i < 8; ++i)
        file[i] = char((size >> (8 * i)) & 0xFF);
    return file + json + data;
}

namespace {

// Gives every byte its own character. Printable bytes in the listed ranges keep their code, and
// the rest take code points from 256 upward in byte order. Byte 0 becomes U+0100, and a space
// (0x20) becomes U+0120.
QString byteLevelSpelling(const std::string& bytes)
{
    // The table is built once, on first use.
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> t{};
        int next = 0;
        for (int b = 0; b < 256; ++b) {
            const bool direct = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
            t[b] = direct ? char32_t(b) : char32_t(256 + next++);
        }
        return t;
    }();
    std::u32string text;
    for (unsigned char c : bytes)
        text.push_back(table[c]);
    return QString::fromStdU32String(text);
}

// The Hugging Face files (vocabulary, merges, added tokens) of the real multilingual vocabulary.
struct TokenizerFiles {
    std::vector<std::pair<QString, int>> vocab;
    QStringList merges;
    std::vector<std::pair<QString, int>> added;
};

QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The object text is built by hand so the entries keep the vector's order, where QJsonObject would
// sort them by key.
QByteArray jsonObject(const std::vector<std::pair<QString, int>>& entries)
{
    QStringList items;
    for (const auto& [key, id] : entries)
        items << jsonString(key) + QLatin1Char(':') + QString::number(id);
    return (QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8();
}

// Each tiktoken line is a base64 token and a rank. The rank field is ignored, and the order of
// lines gives the id, while ranks maps token bytes back to that id. Returns an error text, empty
// on success.
QString deriveTokenizer(TokenizerFiles& files)
{
    QFile file(tiktokenPath());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the vocabulary");
    std::vector<std::string> tokens;
    std::unordered_map<std::string, int> ranks;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        // Blank or malformed lines are skipped and do not use up an id.
        if (fields.size() != 2)
            continue;
        const std::string bytes = QByteArray::fromBase64(fields[0]).toStdString();
        ranks[bytes] = int(tokens.size());
        tokens.push_back(bytes);
    }
    for (size_t id = 0; id < tokens.size(); ++id)
        files.vocab.emplace_back(byteLevelSpelling(tokens[id]), int(id));
    // Each multi-byte token is the merge of the two parts that rank-ordered BPE leaves when
    // only lower ranks may merge.
    for (size_t id = 0; id < tokens.size(); ++id) {
        const std::string& bytes = tokens[id];
        // Single bytes are base symbols and get no merge line.
        if (bytes.size() < 2)
            continue;
        std::vector<std::string> parts;
        for (char c : bytes)
            parts.emplace_back(1, c);
        // Replays BPE on the token's bytes with only merges ranked below this token, always
        // joining the lowest-ranked adjacent pair until two parts remain. If "ab" ranks 300 and
        // "bc" ranks 400, "abc" becomes "ab"+"c" and records "ab c".
        while (parts.size() > 2) {
            int best = INT_MAX;
            size_t at = 0;
            for (size_t i = 0; i + 1 < parts.size(); ++i) {
                const auto it = ranks.find(parts[i] + parts[i + 1]);
                if (it != ranks.end() && it->second < int(id) && it->second < best) {
                    best = it->second;
                    at = i;
                }
            }
            // When no allowed pair is left, more than two parts remain and the token gets no merge
            // line.
            if (best == INT_MAX)
                break;
            parts[at] += parts[at + 1];
            parts.erase(parts.begin() + ptrdiff_t(at) + 1);
        }
        if (parts.size() == 2)
            files.merges << byteLevelSpelling(parts[0]) + QLatin1Char(' ') + byteLevelSpelling(parts[1]);
    }
    // Special tokens take the ids right after the last regular token.
    int id = int(tokens.size());
    QStringList specials{QStringLiteral("<|endoftext|>"), QStringLiteral("<|startoftranscript|>")};
    for (const char* code : {"en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it",
             "id", "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg", "lt",
             "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br", "eu", "is", "hy",
             "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa", "si", "km", "sn", "yo", "so", "af", "oc", "ka", "be", "tg",
             "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt", "sa", "lb", "my", "bo", "tl", "mg", "as",
             "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue"})
        specials << QStringLiteral("<|%1|>").arg(QLatin1String(code));
    specials << QStringLiteral("<|translate|>") << QStringLiteral("<|transcribe|>") << QStringLiteral("<|startoflm|>")
             << QStringLiteral("<|startofprev|>") << QStringLiteral("<|nospeech|>") << QStringLiteral("<|notimestamps|>");
    // Timestamp tokens from <|0.00|> to <|30.00|> in steps of 0.02, 1501 in all.
    for (int i = 0; i <= 1500; ++i)
        specials << QStringLiteral("<|%1|>").arg(i * 0.02, 0, 'f', 2);
    // Only <|endoftext|> also enters the vocabulary, with the first special id. Every special
    // token, that one included, goes into added with consecutive ids.
    files.vocab.emplace_back(specials.first(), id);
    for (const QString& name : specials)
        files.added.emplace_back(name, id++);
    return {};
}

const TokenizerFiles& tokenizerFiles()
{
    static TokenizerFiles files;
    // Static initialisation derives the files once per process. The error text is thrown away, so
    // callers detect failure by an empty vocab.
    static const QString problem = deriveTokenizer(files);
    (void)problem;
    return files;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Succeeds only if the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

QString writeCheckpoint(const QString& folder, const CheckpointLayout& layout)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    // Encoder and decoder share one head count and one ffn size. max_source_positions is fixed at
    // 1500, the length of the positional table written below.
    const QJsonObject config{{QStringLiteral("d_model"), layout.dModel}, {QStringLiteral("encoder_layers"), layout.encoderLayers},
        {QStringLiteral("decoder_layers"), layout.decoderLayers}, {QStringLiteral("encoder_attention_heads"), layout.heads},
        {QStringLiteral("decoder_attention_heads"), layout.heads}, {QStringLiteral("encoder_ffn_dim"), layout.ffn},
        {QStringLiteral("decoder_ffn_dim"), layout.ffn}, {QStringLiteral("num_mel_bins"), layout.melBins},
        {QStringLiteral("vocab_size"), layout.vocabSize}, {QStringLiteral("max_source_positions"), 1500},
        {QStringLiteral("max_target_positions"), layout.targetPositions}, {QStringLiteral("model_type"), QStringLiteral("whisper")}};
    if (!writeFile(dir.filePath(QStringLiteral("config.json")), QJsonDocument(config).toJson()))
        return QStringLiteral("cannot write config.json");

    // One generator feeds every tensor in the order of the add calls. Reordering or inserting a
    // call changes every later weight for the same seed.
    std::mt19937 random(layout.seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<TensorData> tensors;
    // Fills a tensor with offset + scale·N(0,1). The count is the product of the shape, so {64,
    // 80, 3} gives 15360 values.
    auto add = [&](const std::string& name, std::vector<int64_t> shape, float scale, float offset = 0.0f) {
        int64_t count = 1;
        for (int64_t d : shape)
            count *= d;
        TensorData t{name, std::move(shape), std::vector<float>(size_t(count))};
        for (float& v : t.values)
            v = offset + scale * normal(random);
        tensors.push_back(std::move(t));
    };
    const int64_t d = layout.dModel;
    auto linear = [&](const std::string& prefix, int64_t out, int64_t in, bool bias = true) {
        // Weights are scaled by 1/√in, so in = 256 gives 0.0625.
        add(prefix + ".weight", {out, in}, 1.0f / std::sqrt(float(in)));
        if (bias)
            add(prefix + ".bias", {out}, 0.05f);
    };
    auto norm = [&](const std::string& prefix) {
        // Norm weights sit near 1 and biases near 0.
        add(prefix + ".weight", {d}, 0.1f, 1.0f);
        add(prefix + ".bias", {d}, 0.1f);
    };
    auto attention = [&](const std::string& prefix) {
        linear(prefix + ".q_proj", d, d);
        // Key projections are written without a bias.
        linear(prefix + ".k_proj", d, d, false);
        linear(prefix + ".v_proj", d, d);
        linear(prefix + ".out_proj", d, d);
    };
    add("model.encoder.conv1.weight", {d, layout.melBins, 3}, 1.0f / std::sqrt(float(layout.melBins * 3)));
    add("model.encoder.conv1.bias", {d}, 0.05f);
    add("model.encoder.conv2.weight", {d, d, 3}, 1.0f / std::sqrt(float(d * 3)));
    add("model.encoder.conv2.bias", {d}, 0.05f);
    if (layout.encoderPositions) {
        // Each row holds sines in its first half and cosines in its second. Frequencies fall
        // geometrically from 1 to 1/10000 across the half; for d = 64, half = 32 and the step is
        // ln(10000)/31.
        TensorData positions{"model.encoder.embed_positions.weight", {1500, d}, std::vector<float>(size_t(1500 * d))};
        const int64_t half = d / 2;
        const double increment = std::log(10000.0) / double(half - 1);
        for (int64_t p = 0; p < 1500; ++p)
            for (int64_t i = 0; i < half; ++i) {
                positions.values[size_t(p * d + i)] = float(std::sin(double(p) * std::exp(-increment * double(i))));
                positions.values[size_t(p * d + half + i)] = float(std::cos(double(p) * std::exp(-increment * double(i))));
            }
        tensors.push_back(std::move(positions));
    }
    for (int l = 0; l < layout.encoderLayers; ++l) {
        const std::string p = "model.encoder.layers." + std::to_string(l);
        norm(p + ".self_attn_layer_norm");
        attention(p + ".self_attn");
        norm(p + ".final_layer_norm");
        linear(p + ".fc1", layout.ffn, d);
        linear(p + ".fc2", d, layout.ffn);
    }
    norm("model.encoder.layer_norm");
    add("model.decoder.embed_tokens.weight", {layout.vocabSize, d}, 0.1f);
    add("model.decoder.embed_positions.weight", {layout.targetPositions, d}, 0.1f);
    for (int l = 0; l < layout.decoderLayers; ++l) {
        const std::string p = "model.decoder.layers." + std::to_string(l);
        norm(p + ".self_attn_layer_norm");
        attention(p + ".self_attn");
        norm(p + ".encoder_attn_layer_norm");
        attention(p + ".encoder_attn");
        norm(p + ".final_layer_norm");
        linear(p + ".fc1", layout.ffn, d);
        linear(p + ".fc2", d, layout.ffn);
    }
    norm("model.decoder.layer_norm");
    if (layout.outputProjection)
        add("proj_out.weight", {layout.vocabSize, d}, 0.1f);
    // Strips the prefix, so "model.encoder.conv1.weight" is written as "encoder.conv1.weight".
    // Names without the prefix, such as proj_out.weight, stay as they are.
    if (layout.bareNames)
        for (TensorData& t : tensors)
            if (t.name.starts_with("model."))
                t.name = t.name.substr(6);
    if (!writeFile(dir.filePath(QStringLiteral("model.safetensors")), encodeSafetensors(tensors, layout.dtype)))
        return QStringLiteral("cannot write model.safetensors");

    // The tokenizer is derived only after config.json and the weights are written, so those two
    // files remain when derivation fails.
    const TokenizerFiles& files = tokenizerFiles();
    if (files.vocab.empty())
        return QStringLiteral("cannot derive the tokenizer files");
    if (layout.tokenizerJson) {
        QStringList added, merges;
        // Every added token is marked special, timestamps and language codes included.
        for (const auto& [content, id] : files.added)
            added << QStringLiteral("{\"id\":%1,\"content\":%2,\"special\":true}").arg(id).arg(jsonString(content));
        for (const QString& merge : files.merges)
            merges << jsonString(merge);
        const QByteArray tokenizer = "{\"version\":\"1.0\",\"added_tokens\":[" + added.join(QLatin1Char(',')).toUtf8()
            + "],\"model\":{\"type\":\"BPE\",\"vocab\":" + jsonObject(files.vocab) + ",\"merges\":["
            + merges.join(QLatin1Char(',')).toUtf8() + "]}}";
        if (!writeFile(dir.filePath(QStringLiteral("tokenizer.json")), tokenizer))
            return QStringLiteral("cannot write tokenizer.json");
    } else {
        // The three-file form: merges.txt starts with a version line and has one space-separated
        // pair per line.
        if (!writeFile(dir.filePath(QStringLiteral("vocab.json")), jsonObject(files.vocab))
            || !writeFile(dir.filePath(QStringLiteral("merges.txt")),
                (QStringLiteral("#version: 0.2\n") + files.merges.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8())
            || !writeFile(dir.filePath(QStringLiteral("added_tokens.json")), jsonObject(files.added)))
            return QStringLiteral("cannot write the tokenizer files");
    }
    return {};
}

void writeFloats(const QString& path, const std::vector<float>& values)
{
    // Raw floats with no header; a failed write is not reported.
    writeFile(path, QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * 4)));
}

std::vector<float> readFloats(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Any trailing bytes that don't fill a whole float are dropped, and a missing file gives an
    // empty vector.
    std::vector<float> values(size_t(bytes.size()) / 4);
    std::memcpy(values.data(), bytes.constData(), values.size() * 4);
    return values;
}

std::vector<CheckpointLayout> referenceCheckpoints()
{
    // One layout per weight type, each with its own seed. The F16 one is also wider, uses 128 mel
    // bins, leaves out encoder positions and writes an untied output projection. The BF16 one
    // writes tokenizer.json instead of the three tokenizer files.
    return {CheckpointLayout{.dtype = DType::F32, .seed = 11},
        CheckpointLayout{.dModel = 128, .heads = 2, .melBins = 128, .ffn = 512, .dtype = DType::F16, .encoderPositions = false,
            .outputProjection = true, .seed = 12},
        CheckpointLayout{.dtype = DType::BF16, .tokenizerJson = true, .seed = 13}};
}

} // namespace velnora::whisper::test
