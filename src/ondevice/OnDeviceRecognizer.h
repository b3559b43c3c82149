#pragma once

#include "ondevice/whisper/Decoding.h"
#include "ondevice/whisper/Result.h"
#include "ondevice/whisper/Tokenizer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velnora {

// How the transcriber asks for a model to be loaded. Only `modelFolder` is read by the Whisper
// engine; the rest says what the model is and forbids anything but loading what is on disk.
struct RecognizerConfiguration {
    QString modelName;       // the variant's path inside its hub repository
    QString downloadBase;    // the folder that holds every variant's folder
    QString modelRepository; // the variant's hub repository
    QString modelFolder;     // the variant's installed checkpoint folder
    bool verbose = false;
    bool prewarm = false;
    bool load = true;
    bool download = false; // the recognizer never fetches files itself
    bool exact = false;    // float arithmetic throughout, not the processor's faster narrow one
};

// A loaded on-device recognizer. Immutable once loaded; transcribe() runs on a worker thread
// and may be called again while an earlier result is still being used.
class OnDeviceRecognizer {
public:
    virtual ~OnDeviceRecognizer() = default;
    // The model's text tokenizer; null when the model has none.
    virtual const whisper::Tokenizer* tokenizer() const = 0;
    // The number of token positions the decoder holds.
    virtual int textContext() const = 0;
    // Decodes the audio file at `path` into result segments; fails with a describable error
    // (also when *cancel is set while it runs).
    virtual whisper::Expected<std::vector<whisper::Segment>> transcribe(
        const QString& path, const whisper::DecodingOptions& options, const std::atomic<bool>* cancel) = 0;
};

using RecognizerLoader
    = std::function<whisper::Expected<std::shared_ptr<OnDeviceRecognizer>>(const RecognizerConfiguration& configuration)>;

// Loads the Whisper checkpoint in the configuration's model folder (blocking; call it off
// the main thread). Refuses a configuration that asks for downloading.
whisper::Expected<std::shared_ptr<OnDeviceRecognizer>> loadWhisperRecognizer(const RecognizerConfiguration& configuration);

} // namespace velnora
