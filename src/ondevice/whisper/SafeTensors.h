#pragma once

#include "ondevice/whisper/Result.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velnora::whisper {

enum class DType { F32, F16, BF16 };

size_t dtypeSize(DType type);
const char* dtypeName(DType type);

// One tensor inside a memory-mapped safetensors file.
struct TensorView {
    std::string name;
    DType dtype = DType::F32;
    std::vector<int64_t> shape;
    const void* data = nullptr;
    size_t bytes = 0;

    int64_t elements() const;
};

// A safetensors file, memory-mapped read-only; every tensor's dtype, shape and byte range are
// validated when it is opened.
class SafeTensorsFile {
public:
    static Expected<std::unique_ptr<SafeTensorsFile>> open(const QString& path);
    ~SafeTensorsFile();
    SafeTensorsFile(const SafeTensorsFile&) = delete;
    SafeTensorsFile& operator=(const SafeTensorsFile&) = delete;

    const TensorView* find(const std::string& name) const;
    const std::map<std::string, TensorView>& tensors() const { return m_tensors; }
    // Tells the kernel the pages of a tensor that was copied elsewhere are no longer needed.
    void release(const TensorView& tensor) const;

private:
    SafeTensorsFile() = default;
    void* m_map = nullptr;
    size_t m_size = 0;
    std::map<std::string, TensorView> m_tensors;
};

} // namespace velnora::whisper
