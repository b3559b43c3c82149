#pragma once

#include "ondevice/whisper/SafeTensors.h"

#include <QString>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace velnora::whisper::test {

QString testData(const QString& name);
QString tiktokenPath();

// A gliding tone under a sine envelope with a little noise (16 kHz): the engine's reference input.
std::vector<float> speechLikeSignal(size_t count);

// A float32 array from a NumPy .npz archive (stored or deflated members).
struct NpyArray {
    std::vector<int64_t> shape;
    std::vector<float> values;
};
// Reads every member of an .npz; an empty map with `error` set on failure.
std::map<std::string, NpyArray> readNpz(const QString& path, QString* error);

// A small Whisper checkpoint with random weights in the Hugging Face format.
struct CheckpointLayout {
    int dModel = 64;
    int encoderLayers = 2;
    int decoderLayers = 2;
    int heads = 1;
    int melBins = 80;
    int vocabSize = 51866;
    int ffn = 256;
    int targetPositions = 448;
    DType dtype = DType::F32;
    bool encoderPositions = true; // write model.encoder.embed_positions.weight
    bool outputProjection = false; // write an untied proj_out.weight
    bool tokenizerJson = false; // tokenizer.json instead of vocab.json + merges.txt + added_tokens.json
    uint32_t seed = 1;
    bool bareNames = false; // tensor names without the "model." prefix (a bare WhisperModel's save)
};
// Writes config.json, model.safetensors and the tokenizer files (derived from the real
// multilingual vocabulary) into `folder`. Returns an error text, empty on success.
QString writeCheckpoint(const QString& folder, const CheckpointLayout& layout);
// The checkpoints the engine is checked on against PyTorch: one per weight type.
std::vector<CheckpointLayout> referenceCheckpoints();

// A safetensors file from named tensors (values converted to `dtype`).
struct TensorData {
    std::string name;
    std::vector<int64_t> shape;
    std::vector<float> values;
};
QByteArray encodeSafetensors(const std::vector<TensorData>& tensors, DType dtype);

void writeFloats(const QString& path, const std::vector<float>& values);
std::vector<float> readFloats(const QString& path);

} // namespace velnora::whisper::test

namespace velnora::whisper::test {
inline void PrintTo(const CheckpointLayout& layout, std::ostream* out)
{
    *out << dtypeName(layout.dtype) << " d_model " << layout.dModel << ", " << layout.heads << " heads, " << layout.melBins << " mels";
}
} // namespace velnora::whisper::test
