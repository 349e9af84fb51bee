/*
 * Runs a program as a child process and hands back its exit status and output as strings. Each run
 * gets its own temporary folder, where files stand in for the three standard streams, so the
 * parent only has to wait and then read them, with no pipes to drain. The folders are held in one
 * process-wide list until normal exit.
 */
#include "tests/proc.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "tests/testkit.h"

namespace proc {
namespace {

// The folders that tempdir() made, removed as the process ends.
struct Cleanup {
  // TempDir can be neither copied nor moved, so the list holds pointers and can grow without
  // touching the folders.
  std::vector<std::unique_ptr<testkit::TempDir>> dirs;
};
Cleanup& cleanup() {
  static Cleanup c;
  return c;
}

}  // namespace

std::string tempdir() {
  auto d = std::make_unique<testkit::TempDir>();
  if (!d->made) throw std::runtime_error("mkdtemp failed");
  return cleanup().dirs.emplace_back(std::move(d))->path;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

Result run(const std::string& exe, const std::vector<std::string>& args,
           const std::optional<std::string>& stdin_data, const std::string& cwd) {
  std::string dir = tempdir();
  std::string in = dir + "/stdin", out = dir + "/stdout", err = dir + "/stderr";
  if (stdin_data) write_file(in, *stdin_data);

  // These pointers borrow from exe and args, which must stay unchanged until execv.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (stdin_data) {
      int fd = open(in.c_str(), O_RDONLY);
      dup2(fd, 0);
      close(fd);
    } else {
      close(0);
    }
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    // With standard input closed, o is itself descriptor 0, and this close leaves the child
    // without one again.
    close(o);
    close(e);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // A relative exe counts from cwd, as chdir comes first.
    execv(exe.c_str(), argv.data());
    // _exit skips static destructors, which would remove the parent's folders from the child.
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  Result r;
  // A child killed by signal 9 gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}


std::string unhex(std::string_view text) {
  std::string s;
  // The high digit waiting for its partner, or -1. It outlasts skipped characters, so "0 e" gives
  // 0x0e like "0e"; an unpaired last digit is dropped.
  int nib = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (nib < 0) {
      nib = v;
    } else {
      s += static_cast<char>(nib << 4 | v);
      nib = -1;
    }
  }
  return s;
}

}  // namespace proc
