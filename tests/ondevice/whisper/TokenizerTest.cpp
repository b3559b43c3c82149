/*
 * Tests the Whisper tokenizer. It checks decoding of known ids, lossless text round trips, that
 * tokens respect pre-tokenizer piece boundaries, and the special-token layout of both vocabulary
 * sizes (100 and 99 languages). It also covers language codes and aliases, agreement between the
 * Hugging Face folder format and the tiktoken rank file, and error messages for broken files. Most
 * tests share one tiktoken tokenizer, loaded lazily; the folder tests write a checkpoint into a
 * temporary directory.
 */
#include "WhisperTestSupport.h"

#include "ondevice/whisper/Tokenizer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace velnora::whisper;
using namespace velnora::whisper::test;

namespace {

const Tokenizer& multilingual()
{
    // The load runs only on the first call, so a load failure is reported in whichever test first
    // uses it.
    static const Expected<Tokenizer> tokenizer = Tokenizer::fromTiktoken(tiktokenPath());
    EXPECT_TRUE(tokenizer.ok()) << tokenizer.error().message.toStdString();
    return *tokenizer;
}

const QStringList& sampleTexts()
{
    // The texts cover Latin with diacritics, contractions, Arabic script, CJK, emoji, runs of
    // whitespace, digits with separators, and URL punctuation.
    static const QStringList texts{
        QStringLiteral("Hello world! How are you today?"),
        QStringLiteral(" elle est l'écritoire"),
        QStringLiteral("Die Straße ist naß, und Öl kostet 3,50 €."),
        QStringLiteral("I'll say we've done it, don't you think? THEY'RE here."),
        QStringLiteral("سلام، حال شما چطور است؟"),
        QStringLiteral("我们今天去公园散步。"),
        QStringLiteral("東京は晴れです 🌞 and 🎉🎉"),
        QStringLiteral("  leading and   inner spaces\n\nnew\tlines  "),
        QStringLiteral("3.14159 is π; 1,000,000 dollars"),
        QStringLiteral("email@example.com https://example.org/path?q=1"),
    };
    return texts;
}

} // namespace

TEST(TokenizerTest, ReferenceIdsDecodeTokenByToken)
{
    const std::vector<int> ids{8404, 871, 287, 6, 246, 526, 3210, 20378};
    // One id decodes on its own to U+FFFD, the Unicode replacement character, even though it is
    // part of the text " elle est l'écritoire".
    const QStringList expected{QStringLiteral(" elle"), QStringLiteral(" est"), QStringLiteral(" l"), QStringLiteral("'"),
        QString(QChar(0xFFFD)), QStringLiteral("é"), QStringLiteral("rit"), QStringLiteral("oire")};
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(multilingual().decode({ids[i]}), expected[int(i)]) << "id " << ids[i];
    // Encoding the prefix must give back the first four ids, so the ids are checked from both
    // directions.
    EXPECT_EQ(multilingual().encode(QStringLiteral(" elle est l'")), (std::vector<int>{8404, 871, 287, 6}));
}

TEST(TokenizerTest, TextRoundTripsThroughBaseTokens)
{
    for (const QString& text : sampleTexts()) {
        const std::vector<int> ids = multilingual().encode(text);
        ASSERT_FALSE(ids.empty()) << text.toStdString();
        for (int id : ids)
            ASSERT_LT(id, 50257) << text.toStdString();
        EXPECT_EQ(multilingual().decode(ids), text);
    }
    EXPECT_TRUE(multilingual().encode(QString()).empty());
}

TEST(TokenizerTest, TokensNeverCrossPreTokenizerBoundaries)
{
    // Pieces: "I" "'ll" " " " go" " 123" "abc" "!?" "\n"
    const QString text = QStringLiteral("I'll  go 123abc!?\n");
    // These are cumulative byte offsets of the pieces listed above. "I" ends at 1, "'ll" at 4, the
    // lone space at 5, " go" at 8, " 123" at 12, "abc" at 15, "!?" at 17 and "\n" at 18.
    const std::set<int> boundaries{1, 4, 5, 8, 12, 15, 17, 18};
    int offset = 0;
    std::set<int> tokenEnds;
    for (int id : multilingual().encode(text)) {
        // Summing token byte lengths gives each token's end offset. If a boundary appears among
        // the ends, no token spans it, though a piece may still split inside.
        offset += int(multilingual().tokenBytes(id).size());
        tokenEnds.insert(offset);
    }
    for (int boundary : boundaries)
        EXPECT_TRUE(tokenEnds.contains(boundary)) << "no token ends at byte " << boundary;
    // Unicode letters group like ASCII ones: a space joins the following word.
    const std::vector<int> persian = multilingual().encode(QStringLiteral(" شما"));
    EXPECT_TRUE(multilingual().tokenBytes(persian.front()).startsWith(' '));
}

TEST(TokenizerTest, SpecialTokensOfBothVocabularyGenerations)
{
    struct Expectation {
        int languages;
        int size;
        int translate, transcribe, startOfLm, startOfPrev, noSpeech, noTimestamps;
        const char* noSpeechName;
    };
    // The 100-language vocabulary has one more id than the 99-language one, and every special id
    // after the languages shifts by one. The no-speech token is also named differently.
    for (const Expectation& e : {Expectation{100, 51866, 50359, 50360, 50361, 50362, 50363, 50364, "<|nospeech|>"},
             Expectation{99, 51865, 50358, 50359, 50360, 50361, 50362, 50363, "<|nocaptions|>"}}) {
        auto tokenizer = Tokenizer::fromTiktoken(tiktokenPath(), e.languages);
        ASSERT_TRUE(tokenizer.ok());
        const SpecialTokens& s = tokenizer->special();
        EXPECT_EQ(tokenizer->size(), e.size);
        EXPECT_EQ(s.endOfText, 50257);
        EXPECT_EQ(s.startOfTranscript, 50258);
        EXPECT_EQ(int(s.languages.size()), e.languages);
        EXPECT_EQ(s.languages.front(), std::make_pair(QStringLiteral("en"), 50259));
        EXPECT_EQ(s.translate, e.translate);
        EXPECT_EQ(s.transcribe, e.transcribe);
        EXPECT_EQ(s.startOfLm, e.startOfLm);
        EXPECT_EQ(s.startOfPrev, e.startOfPrev);
        EXPECT_EQ(s.noSpeech, e.noSpeech);
        EXPECT_EQ(tokenizer->tokenText(s.noSpeech), QLatin1String(e.noSpeechName));
        EXPECT_EQ(s.noTimestamps, e.noTimestamps);
        // Timestamp tokens follow right after noTimestamps and run to <|30.00|>, which is the last
        // id.
        EXPECT_EQ(s.timestampBegin, e.noTimestamps + 1);
        EXPECT_EQ(tokenizer->tokenText(s.timestampBegin), QStringLiteral("<|0.00|>"));
        EXPECT_EQ(tokenizer->tokenText(tokenizer->size() - 1), QStringLiteral("<|30.00|>"));
        // Decoding drops special tokens, so surrounding text with startOfTranscript and
        // noTimestamps changes nothing.
        EXPECT_TRUE(tokenizer->decode({s.startOfTranscript, 15947, s.noTimestamps}) == tokenizer->decode({15947}));
    }
}

TEST(TokenizerTest, LanguageCodesAndAliases)
{
    auto v2 = Tokenizer::fromTiktoken(tiktokenPath(), 99);
    ASSERT_TRUE(v2.ok());
    struct Case {
        const char* code;
        std::optional<int> v3;
        std::optional<int> v2;
    };
    // "cmn" maps to the same token as "zh", and codes ignore case. "yue" has its own token only in
    // the 100-language set; with 99 languages it falls back to the "zh" token. Unknown and empty
    // codes give no token.
    for (const Case& c : {Case{"en", 50259, 50259}, Case{"zh", 50260, 50260}, Case{"cmn", 50260, 50260},
             Case{"fa", 50300, 50300}, Case{"yue", 50358, 50260}, Case{"su", 50357, 50357}, Case{"EN", 50259, 50259},
             Case{"xx", std::nullopt, std::nullopt}, Case{"", std::nullopt, std::nullopt}}) {
        EXPECT_EQ(multilingual().languageToken(QLatin1String(c.code)), c.v3) << c.code;
        EXPECT_EQ(v2->languageToken(QLatin1String(c.code)), c.v2) << c.code;
    }
    EXPECT_EQ(multilingual().languageCode(50300), QStringLiteral("fa"));
    EXPECT_EQ(multilingual().languageCode(50257), QString());
}

TEST(TokenizerTest, HuggingFaceFilesEncodeLikeTheRankFile)
{
    for (const bool tokenizerJson : {false, true}) {
        QTemporaryDir dir;
        CheckpointLayout layout;
        layout.tokenizerJson = tokenizerJson;
        // With zero encoder and decoder layers, only the tokenizer files in the folder matter
        // here.
        layout.encoderLayers = layout.decoderLayers = 0;
        ASSERT_EQ(writeCheckpoint(dir.path(), layout), QString());
        auto tokenizer = Tokenizer::fromFolder(dir.path());
        ASSERT_TRUE(tokenizer.ok()) << tokenizer.error().message.toStdString();
        EXPECT_EQ(tokenizer->size(), multilingual().size());
        EXPECT_EQ(tokenizer->special().noTimestamps, 50364);
        EXPECT_EQ(tokenizer->special().noSpeech, 50363);
        EXPECT_EQ(tokenizer->special().languages.size(), size_t(100));
        for (const QString& text : sampleTexts()) {
            // Both folder formats must encode each sample exactly like the rank file.
            EXPECT_EQ(tokenizer->encode(text), multilingual().encode(text)) << text.toStdString() << " json " << tokenizerJson;
            EXPECT_EQ(tokenizer->decode(tokenizer->encode(text)), text);
        }
        EXPECT_EQ(tokenizer->tokenBytes(8404), QByteArray(" elle"));
    }
}

TEST(TokenizerTest, BrokenTokenizerFilesAreDescribed)
{
    QTemporaryDir dir;
    CheckpointLayout layout;
    layout.encoderLayers = layout.decoderLayers = 0;
    ASSERT_EQ(writeCheckpoint(dir.path(), layout), QString());
    QDir folder(dir.path());
    auto rewrite = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    auto expectError = [&](const char* fragment) {
        auto tokenizer = Tokenizer::fromFolder(dir.path());
        ASSERT_FALSE(tokenizer.ok()) << fragment;
        EXPECT_TRUE(tokenizer.error().message.contains(QLatin1String(fragment))) << tokenizer.error().message.toStdString();
    };
    // A file that lists only endOfText must fail with the name of the missing start-of-transcript
    // token.
    rewrite(QStringLiteral("added_tokens.json"), "{\"<|endoftext|>\": 50257}");
    expectError("no <|startoftranscript|> token");
    rewrite(QStringLiteral("added_tokens.json"), "[1, 2");
    expectError("added_tokens.json is not valid JSON");
    folder.remove(QStringLiteral("added_tokens.json"));
    // Every merge line needs two parts. The third line, counting the version header, has three,
    // and the message cites that line.
    rewrite(QStringLiteral("merges.txt"), "#version: 0.2\nĠ t\nthree parts here\n");
    expectError("merges.txt, line 3");
    folder.remove(QStringLiteral("merges.txt"));
    // With merges.txt removed, loading reports the missing files instead of a parse error.
    expectError("tokenizer files are missing");
    EXPECT_FALSE(Tokenizer::fromTiktoken(folder.filePath(QStringLiteral("none.tiktoken"))).ok());
}
