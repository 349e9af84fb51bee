// Running a built program as a process, for the command-line tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testkit.h"

namespace proc {

struct Result {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error
};

/// Runs exe with args. stdin_data feeds standard input (std::nullopt: standard input closed);
/// cwd, when not empty, is the working directory of the child.
Result run(const std::string& exe, const std::vector<std::string>& args,
           const std::optional<std::string>& stdin_data = std::string(), const std::string& cwd = "");

using testkit::hex;
/// The inverse of hex: blanks are ignored.
std::string unhex(std::string_view text);

/// A fresh empty directory, removed when the process ends.
std::string tempdir();
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view data);

}  // namespace proc
