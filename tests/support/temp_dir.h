#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cartscope::support {

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the directory, as a string.
    std::string file(std::string_view name) const;
    // Writes `bytes` to `name` and returns its path.
    std::string write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
    std::string write(std::string_view name, std::string_view text) const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readFile(const std::string& path);
// Bytes from a fixed seed, the same in every run.
std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed);

}  // namespace cartscope::support
