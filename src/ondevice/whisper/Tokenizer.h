#pragma once

#include "ondevice/whisper/Result.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velnora::whisper {

// The ids of Whisper's special tokens in one vocabulary.
struct SpecialTokens {
    int endOfText = -1;
    int startOfTranscript = -1;
    int translate = -1;
    int transcribe = -1;
    int startOfLm = -1;
    int startOfPrev = -1;
    int noSpeech = -1; // <|nospeech|>, called <|nocaptions|> by the v1/v2 vocabularies
    int noTimestamps = -1;
    int timestampBegin = -1; // <|0.00|>; every id from here on is a timestamp
    std::vector<std::pair<QString, int>> languages; // ("en", 50259), … in vocabulary order
};

// The language codes of Whisper's vocabulary, in token order (the first 99 are the v1/v2 set).
const QStringList& whisperLanguageCodes();

// Whisper's GPT-2 style byte-level BPE tokenizer: ids are the BPE ranks of the base tokens,
// followed by the special tokens.
class Tokenizer {
public:
    // The tiktoken rank file (base64 token bytes, then rank), with Whisper's special tokens
    // appended in the standard order for `languageCount` languages (100 for v3, 99 before).
    static Expected<Tokenizer> fromTiktoken(const QString& path, int languageCount = 100);
    // A Hugging Face checkpoint folder: tokenizer.json, or vocab.json with merges.txt; special
    // tokens from added_tokens.json or tokenizer.json.
    static Expected<Tokenizer> fromFolder(const QString& folder);

    // Ordinary text to ids (special-token markup in the text is encoded as plain text).
    std::vector<int> encode(const QString& text) const;
    // Concatenated bytes of the given ids, special tokens skipped, as UTF-8 (invalid bytes
    // become U+FFFD).
    QString decode(const std::vector<int>& ids) const;
    // The raw bytes of one token (a special token's name for specials).
    QByteArray tokenBytes(int id) const;
    // One token as text: a special token's name, otherwise its bytes decoded as UTF-8.
    QString tokenText(int id) const;

    int size() const { return int(m_tokens.size()); }
    bool isSpecial(int id) const { return id >= m_special.endOfText; }
    const SpecialTokens& special() const { return m_special; }
    // The token of a language code ("en", "zh"; a few aliases such as "cmn" are understood).
    std::optional<int> languageToken(const QString& code) const;
    QString languageCode(int token) const;
    std::optional<int> tokenId(const QByteArray& bytes) const;

private:
    Tokenizer() = default;
    static Expected<Tokenizer> finish(Tokenizer tokenizer);
    void bytePairEncode(const QByteArray& piece, std::vector<int>& out) const;
    int pairRank(int left, int right) const;

    std::vector<std::string> m_tokens; // id → bytes (special tokens hold their names)
    std::unordered_map<std::string, int> m_ids; // base-token bytes → id
    std::unordered_map<uint64_t, int> m_merges; // (left, right) → merge priority; empty: rank of the merged token
    SpecialTokens m_special;
    QRegularExpression m_pattern;
};

} // namespace velnora::whisper
