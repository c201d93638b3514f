#pragma once

#include <cstddef>
#include <cstdint>

namespace cartscope {

// A large byte buffer that comes zeroed from the system. Its pages cost
// memory only once written, and it asks for large pages, so that filling
// megabytes takes few page faults.
class ZeroedBuffer {
public:
    explicit ZeroedBuffer(std::size_t size);
    ~ZeroedBuffer();
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    void swap(ZeroedBuffer& other) noexcept;

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace cartscope
