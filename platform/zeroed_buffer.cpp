#include "platform/zeroed_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace cartscope {
namespace {

constexpr std::size_t LARGE_PAGE = 2 * 1024 * 1024;

}  // namespace

ZeroedBuffer::ZeroedBuffer(std::size_t size) : size_(size)
{
    // One large page more than asked, so that the buffer can start on a large page.
    mappingSize_ = size + LARGE_PAGE;
    mapping_ = ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED)
        throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(mapping_);
    data_ = reinterpret_cast<std::uint8_t*>((address + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1));
    (void)::madvise(data_, size, MADV_HUGEPAGE);  // a hint; without it the buffer still works
}

ZeroedBuffer::~ZeroedBuffer()
{
    if (mapping_ != nullptr)
        ::munmap(mapping_, mappingSize_);
}

void ZeroedBuffer::swap(ZeroedBuffer& other) noexcept
{
    std::swap(mapping_, other.mapping_);
    std::swap(mappingSize_, other.mappingSize_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

}  // namespace cartscope
