/*
 * Builds a byte-level BPE tokenizer from one of three sources: a tiktoken rank file plus generated
 * special tokens, a tokenizer.json, or vocab.json with merges.txt. Each source fills m_tokens,
 * which maps id to raw bytes, and finish then builds the byte-to-id map, locates the special
 * tokens and language tokens by name, and compiles the pre-tokenizing regex. Ids from endOfText
 * upward are treated as special: they are left out of m_ids, so encode never produces them and
 * decode skips them. encode splits text with the regex and merges each piece's bytes by rank,
 * taken from the merge list when one was loaded and from token ids otherwise.
 */
#include "ondevice/whisper/Tokenizer.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <climits>

namespace velnora::whisper {

namespace {

// GPT-2's reversible byte → printable character table used by vocab.json and merges.txt.
struct ByteUnicode {
    // Byte value → the character that spells it in the mapped vocabulary files.
    std::array<char32_t, 256> toChar{};
    std::unordered_map<char32_t, unsigned char> toByte;

    // Bytes in the three printable ranges keep their own code point. The rest get 256, 257, … in
    // byte order, so byte 0 becomes 256 and the space byte 32 becomes 288.
    ByteUnicode()
    {
        std::array<bool, 256> direct{};
        for (int b = '!'; b <= '~'; ++b)
            direct[b] = true;
        for (int b = 0xA1; b <= 0xAC; ++b)
            direct[b] = true;
        for (int b = 0xAE; b <= 0xFF; ++b)
            direct[b] = true;
        int next = 0;
        for (int b = 0; b < 256; ++b) {
            toChar[b] = direct[b] ? char32_t(b) : char32_t(256 + next++);
            toByte[toChar[b]] = (unsigned char)b;
        }
    }
};

const ByteUnicode& byteUnicode()
{
    // Built once on first use; C++ guarantees thread-safe initialisation of this static.
    static const ByteUnicode table;
    return table;
}

// vocab.json / merges.txt spelling → raw bytes; nullopt for characters outside the table.
std::optional<std::string> unmapBytes(const QString& text)
{
    const ByteUnicode& table = byteUnicode();
    std::string bytes;
    for (char32_t c : text.toUcs4()) {
        const auto it = table.toByte.find(c);
        if (it == table.toByte.end())
            return std::nullopt;
        bytes.push_back(char(it->second));
    }
    return bytes;
}

// Each id is cast to uint32_t first so a negative left id cannot sign-extend over the right half.
uint64_t pairKey(int left, int right) { return (uint64_t(uint32_t(left)) << 32) | uint32_t(right); }

Expected<QJsonDocument> readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("%1 could not be read: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    QJsonParseError parseError;
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return makeError(QStringLiteral("%1 is not valid JSON: %2 at offset %3")
                .arg(QFileInfo(path).fileName(), parseError.errorString())
                .arg(parseError.offset));
    return doc;
}

} // namespace

const QStringList& whisperLanguageCodes()
{
    // The order matters: fromTiktoken names its language tokens after the first languageCount
    // codes in this list.
    static const QStringList codes = QStringLiteral(
        "en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu ta no th ur hr bg lt "
        "la mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw gl mr pa si km sn yo so af "
        "oc ka be tg sd gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl mg as tt haw ln ha ba jw su yue")
                                         .split(QLatin1Char(' '));
    return codes;
}

Expected<Tokenizer> Tokenizer::fromTiktoken(const QString& path, int languageCount)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("%1 could not be read: %2").arg(path, file.errorString()));
    // Rejects counts above the list's length, since the loop below indexes the list directly.
    if (languageCount < 1 || languageCount > whisperLanguageCodes().size())
        return makeError(QStringLiteral("Unsupported language count %1").arg(languageCount));
    Tokenizer tokenizer;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        bool ok = false;
        const int rank = fields.size() == 2 ? fields[1].toInt(&ok) : -1;
        if (!ok || rank < 0 || rank > 1'000'000)
            return makeError(QStringLiteral("%1, line %2: expected base64 bytes and a rank").arg(path).arg(lineNumber));
        const QByteArray bytes = QByteArray::fromBase64(fields[0]);
        // Ranks may arrive in any order; the vector grows to the largest rank, and any gaps stay
        // empty strings.
        if (size_t(rank) >= tokenizer.m_tokens.size())
            tokenizer.m_tokens.resize(size_t(rank) + 1);
        tokenizer.m_tokens[size_t(rank)] = bytes.toStdString();
    }
    std::vector<QString> specials{QStringLiteral("<|endoftext|>"), QStringLiteral("<|startoftranscript|>")};
    for (int i = 0; i < languageCount; ++i)
        specials.push_back(QStringLiteral("<|%1|>").arg(whisperLanguageCodes()[i]));
    specials.insert(specials.end(),
        {QStringLiteral("<|translate|>"), QStringLiteral("<|transcribe|>"), QStringLiteral("<|startoflm|>"),
            QStringLiteral("<|startofprev|>"),
            languageCount >= 100 ? QStringLiteral("<|nospeech|>") : QStringLiteral("<|nocaptions|>"),
            QStringLiteral("<|notimestamps|>")});
    // Timestamp tokens in 0.02-second steps: i = 0 gives <|0.00|> and i = 1500 gives <|30.00|>, so
    // 1501 of them.
    for (int i = 0; i <= 1500; ++i)
        specials.push_back(QStringLiteral("<|%1|>").arg(i * 0.02, 0, 'f', 2));
    for (const QString& name : specials)
        tokenizer.m_tokens.push_back(name.toStdString());
    // The specials were appended after the highest rank, so the first of them, <|endoftext|>, sits
    // at size minus their count.
    tokenizer.m_special.endOfText = int(tokenizer.m_tokens.size() - specials.size());
    return finish(std::move(tokenizer));
}

Expected<Tokenizer> Tokenizer::fromFolder(const QString& folder)
{
    const QDir dir(folder);
    Tokenizer tokenizer;
    std::vector<std::pair<QString, int>> vocabulary; // mapped spelling → id
    std::vector<std::pair<QString, QString>> merges;
    std::vector<std::pair<QString, int>> added; // literal content → id

    if (dir.exists(QStringLiteral("tokenizer.json"))) {
        auto doc = readJson(dir.filePath(QStringLiteral("tokenizer.json")));
        if (!doc)
            return doc.error();
        const QJsonObject model = doc->object().value(QStringLiteral("model")).toObject();
        const QJsonObject vocab = model.value(QStringLiteral("vocab")).toObject();
        if (vocab.isEmpty())
            return makeError(QStringLiteral("tokenizer.json has no model vocabulary"));
        for (auto it = vocab.begin(); it != vocab.end(); ++it)
            vocabulary.emplace_back(it.key(), it.value().toInt(-1));
        // Merges may be stored either as two-element arrays or as single "left right" strings.
        for (const QJsonValue& merge : model.value(QStringLiteral("merges")).toArray()) {
            if (merge.isArray() && merge.toArray().size() == 2) {
                merges.emplace_back(merge.toArray()[0].toString(), merge.toArray()[1].toString());
            } else {
                const QStringList parts = merge.toString().split(QLatin1Char(' '));
                if (parts.size() != 2)
                    return makeError(QStringLiteral("tokenizer.json has a malformed merge: %1").arg(merge.toString()));
                merges.emplace_back(parts[0], parts[1]);
            }
        }
        for (const QJsonValue& token : doc->object().value(QStringLiteral("added_tokens")).toArray())
            added.emplace_back(token.toObject().value(QStringLiteral("content")).toString(),
                token.toObject().value(QStringLiteral("id")).toInt(-1));
    } else if (dir.exists(QStringLiteral("vocab.json")) && dir.exists(QStringLiteral("merges.txt"))) {
        auto doc = readJson(dir.filePath(QStringLiteral("vocab.json")));
        if (!doc)
            return doc.error();
        const QJsonObject vocab = doc->object();
        if (vocab.isEmpty())
            return makeError(QStringLiteral("vocab.json holds no tokens"));
        for (auto it = vocab.begin(); it != vocab.end(); ++it)
            vocabulary.emplace_back(it.key(), it.value().toInt(-1));
        QFile file(dir.filePath(QStringLiteral("merges.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return makeError(QStringLiteral("merges.txt could not be read: %1").arg(file.errorString()));
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++lineNumber;
            // A "#version" line is skipped only when it is the first line.
            if (line.isEmpty() || (lineNumber == 1 && line.startsWith(QLatin1String("#version"))))
                continue;
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() != 2)
                return makeError(QStringLiteral("merges.txt, line %1: expected two tokens").arg(lineNumber));
            merges.emplace_back(parts[0], parts[1]);
        }
    } else {
        return makeError(QStringLiteral("The tokenizer files are missing (tokenizer.json, or vocab.json and merges.txt)"));
    }

    if (dir.exists(QStringLiteral("added_tokens.json"))) {
        auto doc = readJson(dir.filePath(QStringLiteral("added_tokens.json")));
        if (!doc)
            return doc.error();
        const QJsonObject object = doc->object();
        for (auto it = object.begin(); it != object.end(); ++it)
            added.emplace_back(it.key(), it.value().toInt(-1));
    }

    // Assigning by id lets later calls overwrite earlier ones. Added tokens are placed after the
    // vocabulary, so they win when both use the same id.
    auto place = [&](int id, std::string bytes) -> bool {
        if (id < 0 || id > 10'000'000)
            return false;
        if (size_t(id) >= tokenizer.m_tokens.size())
            tokenizer.m_tokens.resize(size_t(id) + 1);
        tokenizer.m_tokens[size_t(id)] = std::move(bytes);
        return true;
    };
    for (const auto& [spelling, id] : vocabulary) {
        // Tokens spelled <|…|> are kept literally instead of being unmapped through the byte
        // table.
        const bool special = spelling.startsWith(QLatin1String("<|")) && spelling.endsWith(QLatin1String("|>"));
        std::optional<std::string> bytes = special ? std::optional(spelling.toStdString()) : unmapBytes(spelling);
        if (!bytes)
            return makeError(QStringLiteral("The vocabulary holds a token outside the byte alphabet: %1").arg(spelling));
        if (!place(id, *bytes))
            return makeError(QStringLiteral("The vocabulary holds an invalid id for %1").arg(spelling));
    }
    for (const auto& [content, id] : added) {
        if (!place(id, content.toStdString()))
            return makeError(QStringLiteral("The added tokens hold an invalid id for %1").arg(content));
    }
    for (size_t id = 0; id < tokenizer.m_tokens.size(); ++id) {
        if (tokenizer.m_tokens[id] == "<|endoftext|>") {
            tokenizer.m_special.endOfText = int(id);
            break;
        }
    }
    if (tokenizer.m_special.endOfText < 0)
        return makeError(QStringLiteral("The vocabulary has no <|endoftext|> token"));
    // Only ids below <|endoftext|> become encodable; when byte strings repeat, emplace keeps the
    // lowest id.
    for (int id = 0; id < tokenizer.m_special.endOfText; ++id)
        tokenizer.m_ids.emplace(tokenizer.m_tokens[size_t(id)], id);
    for (const auto& [left, right] : merges) {
        const auto l = unmapBytes(left);
        const auto r = unmapBytes(right);
        const auto li = l ? tokenizer.m_ids.find(*l) : tokenizer.m_ids.end();
        const auto ri = r ? tokenizer.m_ids.find(*r) : tokenizer.m_ids.end();
        if (li == tokenizer.m_ids.end() || ri == tokenizer.m_ids.end())
            return makeError(QStringLiteral("A merge names a token missing from the vocabulary: %1 %2").arg(left, right));
        // A merge's rank is its position in the list, so earlier merges are applied first.
        tokenizer.m_merges.emplace(pairKey(li->second, ri->second), int(tokenizer.m_merges.size()));
    }
    return finish(std::move(tokenizer));
}

Expected<Tokenizer> Tokenizer::finish(Tokenizer tokenizer)
{
    SpecialTokens& s = tokenizer.m_special;
    // The tiktoken path arrives here with m_ids empty; fromFolder has filled it already.
    if (tokenizer.m_ids.empty())
        for (int id = 0; id < s.endOfText; ++id)
            tokenizer.m_ids.emplace(tokenizer.m_tokens[size_t(id)], id);
    // bytePairEncode starts every piece from single-byte tokens looked up with at(), so all 256
    // must be present.
    for (int b = 0; b < 256; ++b)
        if (!tokenizer.m_ids.contains(std::string(1, char(b))))
            return makeError(QStringLiteral("The vocabulary lacks the single-byte token %1").arg(b));

    std::unordered_map<std::string, int> named;
    for (size_t id = size_t(s.endOfText); id < tokenizer.m_tokens.size(); ++id)
        named.emplace(tokenizer.m_tokens[id], int(id));
    auto find = [&](const char* name) {
        const auto it = named.find(name);
        return it == named.end() ? -1 : it->second;
    };
    s.startOfTranscript = find("<|startoftranscript|>");
    s.translate = find("<|translate|>");
    s.transcribe = find("<|transcribe|>");
    s.startOfLm = find("<|startoflm|>");
    s.startOfPrev = find("<|startofprev|>");
    s.noSpeech = find("<|nospeech|>");
    if (s.noSpeech < 0)
        s.noSpeech = find("<|nocaptions|>");
    s.noTimestamps = find("<|notimestamps|>");
    s.timestampBegin = find("<|0.00|>");
    // Without a literal <|0.00|> token, timestamps are taken to start right after
    // <|notimestamps|>.
    if (s.timestampBegin < 0 && s.noTimestamps >= 0)
        s.timestampBegin = s.noTimestamps + 1;
    // <|nospeech|>, <|startoflm|> and the timestamps may be absent and stay -1; these five are
    // required.
    for (const auto& [name, id] : {std::pair{"<|startoftranscript|>", s.startOfTranscript}, {"<|transcribe|>", s.transcribe},
             {"<|translate|>", s.translate}, {"<|startofprev|>", s.startOfPrev}, {"<|notimestamps|>", s.noTimestamps}}) {
        if (id < 0)
            return makeError(QStringLiteral("The vocabulary has no %1 token").arg(QLatin1String(name)));
    }
    const QStringList& codes = whisperLanguageCodes();
    // Language tokens are the ids strictly between <|startoftranscript|> and <|translate|> whose
    // <|code|> name is a known code.
    for (int id = s.startOfTranscript + 1; id < s.translate; ++id) {
        const QString name = QString::fromStdString(tokenizer.m_tokens[size_t(id)]);
        const QString code = name.mid(2, name.size() - 4);
        if (name.startsWith(QLatin1String("<|")) && name.endsWith(QLatin1String("|>")) && codes.contains(code))
            s.languages.emplace_back(code, id);
    }
    if (s.languages.empty())
        return makeError(QStringLiteral("The vocabulary has no language tokens"));

    // Splits text into contractions, letter runs, digit runs, other symbols and whitespace, each
    // optionally led by one space. \s+(?!\S) stops one character short of a following word, so
    // that word takes its leading space.
    tokenizer.m_pattern = QRegularExpression(
        QStringLiteral(R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    tokenizer.m_pattern.optimize();
    return tokenizer;
}

int Tokenizer::pairRank(int left, int right) const
{
    // With a merge list, rank is the pair's position in it. Without one (tiktoken), rank is the id
    // of the concatenated bytes, so lower ids merge first.
    if (!m_merges.empty()) {
        const auto it = m_merges.find(pairKey(left, right));
        return it == m_merges.end() ? -1 : it->second;
    }
    const auto it = m_ids.find(m_tokens[size_t(left)] + m_tokens[size_t(right)]);
    return it == m_ids.end() ? -1 : it->second;
}

void Tokenizer::bytePairEncode(const QByteArray& piece, std::vector<int>& out) const
{
    // The whole-piece shortcut applies only when ranks are ids; with a merge list, the result must
    // come from applying merges in order.
    if (const auto whole = m_ids.find(piece.toStdString()); whole != m_ids.end() && m_merges.empty()) {
        out.push_back(whole->second);
        return;
    }
    std::vector<int> parts;
    parts.reserve(size_t(piece.size()));
    for (char c : piece)
        parts.push_back(m_ids.at(std::string(1, c)));
    while (parts.size() > 1) {
        int best = INT_MAX;
        size_t at = 0;
        // Finds the lowest-ranked adjacent pair; the strict < keeps the leftmost one on ties.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const int rank = pairRank(parts[i], parts[i + 1]);
            if (rank >= 0 && rank < best) {
                best = rank;
                at = i;
            }
        }
        if (best == INT_MAX)
            break;
        const auto merged = m_ids.find(m_tokens[size_t(parts[at])] + m_tokens[size_t(parts[at + 1])]);
        // Also stops when a ranked pair's concatenation is not an encodable id, for instance one
        // at or above endOfText.
        if (merged == m_ids.end())
            break;
        parts[at] = merged->second;
        parts.erase(parts.begin() + ptrdiff_t(at) + 1);
    }
    out.insert(out.end(), parts.begin(), parts.end());
}

std::vector<int> Tokenizer::encode(const QString& text) const
{
    std::vector<int> ids;
    QRegularExpressionMatchIterator it = m_pattern.globalMatch(text);
    // Pieces are encoded as UTF-8, so characters outside ASCII start as several byte tokens.
    while (it.hasNext())
        bytePairEncode(it.next().captured(0).toUtf8(), ids);
    return ids;
}

QString Tokenizer::decode(const std::vector<int>& ids) const
{
    QByteArray bytes;
    for (int id : ids)
        if (id >= 0 && id < m_special.endOfText)
            bytes += QByteArray::fromStdString(m_tokens[size_t(id)]);
    return QString::fromUtf8(bytes);
}

QByteArray Tokenizer::tokenBytes(int id) const
{
    // Returns an empty array for out-of-range ids; gaps inside the range are empty too.
    if (id < 0 || size_t(id) >= m_tokens.size())
        return {};
    return QByteArray::fromStdString(m_tokens[size_t(id)]);
}

QString Tokenizer::tokenText(int id) const { return QString::fromUtf8(tokenBytes(id)); }

std::optional<int> Tokenizer::tokenId(const QByteArray& bytes) const
{
    // Only finds ids below <|endoftext|>, since specials are not in m_ids.
    const auto it = m_ids.find(bytes.toStdString());
    if (it == m_ids.end())
        return std::nullopt;
    return it->second;
}

std::optional<int> Tokenizer::languageToken(const QString& code) const
{
    static const std::unordered_map<QString, QString> aliases{{QStringLiteral("cmn"), QStringLiteral("zh")},
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("jv"), QStringLiteral("jw")},
        {QStringLiteral("nb"), QStringLiteral("no")}};
    QString wanted = code.toLower();
    // At most one substitution is followed: pass 0 tries the code as given, pass 1 its alias. For
    // example, "IW" becomes "iw", misses, then matches "he".
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [language, id] : m_special.languages)
            if (language == wanted)
                return id;
        const auto alias = aliases.find(wanted);
        if (alias == aliases.end()) {
            if (wanted == QLatin1String("yue"))
                wanted = QStringLiteral("zh"); // the v1/v2 vocabularies have no Cantonese token
            else
                break;
        } else {
            wanted = alias->second;
        }
    }
    return std::nullopt;
}

QString Tokenizer::languageCode(int token) const
{
    for (const auto& [language, id] : m_special.languages)
        if (id == token)
            return language;
    // Empty when the token is not a language token.
    return {};
}

} // namespace velnora::whisper
