/*
 * Gives a test its own directory on disk and the helpers to fill it with known bytes and read
 * files back.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace cartscope::support {

TempDir::TempDir()
{
    // mkdtemp overwrites the six X in place, so it needs a writable string, and path_ is taken
    // only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "cartscope-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // A destructor must not throw, so a failed removal is passed over and the directory stays.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const
{
    return (path_ / name).string();
}

std::string TempDir::write(std::string_view name, const std::vector<std::uint8_t>& bytes) const
{
    std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string TempDir::write(std::string_view name, std::string_view text) const
{
    return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened reads as no bytes, just like an empty one.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    // Takes the low byte of each draw directly; the standard fixes mt19937's sequence, but not
    // that of its distributions.
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

}  // namespace cartscope::support
