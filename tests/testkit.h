// What every test may use, header only so that a test links nothing more for it: the one
// hex dumper and the one temporary folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace testkit {

/// Bytes as lower-case hex pairs separated by blanks: "0e 28 40".
inline std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}
inline std::string hex(std::span<const std::uint8_t> bytes) {
  return hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// A fresh empty folder, removed with what it holds when the object goes.
struct TempDir {
  std::string path = (std::filesystem::temp_directory_path() / "plasm-test-XXXXXX").string();
  bool made = mkdtemp(path.data()) != nullptr;
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (made) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace testkit
