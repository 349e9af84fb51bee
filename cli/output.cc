// The one output of a run: opened once, written in blocks, closed with a check of every write.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/cli.h"

namespace cli {

void write_out(Writer& w, const char* data, std::size_t n) {
  if (w.to_utf8.on) return write_utf8(w, data, n);
  write_bytes(w, data, n);
}

void write_bytes(Writer& w, const char* data, std::size_t n) {
  // One write(2) a block costs less than the unbuffered stream around the descriptor; the
  // errors wait in werr, or in the stream, for close_output.
  if (w.ofd < 0) {
    fwrite_unlocked(data, 1, n, w.ofp);
    return;
  }
  while (n != 0 && !w.werr) {
    const ssize_t r = ::write(w.ofd, data, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      w.werr = true;
      w.error = r < 0 ? errno : EIO;
      break;
    }
    data += r;
    n -= static_cast<std::size_t>(r);
  }
}

void flush(Writer& w, const char* buf, std::size_t& len) {
  if (len != 0) write_out(w, buf, len);
  len = 0;
}

void spill(Writer& w, char* buf, std::size_t& len, std::size_t block) {
  write_out(w, buf, block);
  len -= block;
  std::copy_n(buf + block, len, buf);
}

void put_long(Writer& w, char* buf, std::size_t& len, std::size_t block, std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), block - len);
    std::copy_n(text.begin(), n, buf + len);
    len += n;
    text.remove_prefix(n);
    if (len == block) flush(w, buf, len);
  }
}

std::FILE* open_string(std::string& s) {
  static constexpr cookie_io_functions_t append{
      nullptr,
      [](void* c, const char* data, std::size_t n) -> ssize_t {
        // No exception may cross the C library: a failed append is a write error.
        try {
          static_cast<std::string*>(c)->append(data, n);
        } catch (...) {
          return -1;
        }
        return static_cast<ssize_t>(n);
      },
      nullptr, nullptr};
  std::FILE* f = fopencookie(&s, "w", append);
  if (f != nullptr) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

bool is_input(const char* path, const std::vector<const char*>& inputs) {
  struct stat out;
  // Only a regular file loses its contents when opened for writing: /dev/null or a pipe may
  // be both.
  if (stat(path, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  for (const char* in : inputs) {
    struct stat st;
    const int r = in[0] == '-' ? fstat(fileno(stdin), &st) : stat(in, &st);
    if (r == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return true;
  }
  return false;
}

bool open_output(Writer& w, const char* name, const std::vector<const char*>& inputs, std::FILE* efp,
                 const char* who) {
  if (name != nullptr) {
    if (is_input(name, inputs)) {
      said(efp, who, "Can't open outfile", name, -1, "it is also an input");
      return false;
    }
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) {
      said(efp, who, "Can't open outfile", name, errno);
      return false;
    }
    w.ofp = f;
  }
  // Nothing has been written to the stream yet, as setvbuf requires.
  std::setvbuf(w.ofp, nullptr, _IONBF, 0);
  w.ofd = fileno(w.ofp);
  return true;
}

bool close_output(Writer& w, const char* name, std::FILE* efp, const char* who) {
  close_to_utf8(w);
  // A failed write, anywhere in the run, is found here; the first failure tells why.
  int error = w.werr ? w.error : 0;
  bool failed = w.werr;
  errno = 0;
  if (std::fflush(w.ofp) != 0 || std::ferror(w.ofp) != 0) failed = true;
  if (error == 0) error = errno;
  if (name != nullptr) {
    errno = 0;
    if (std::fclose(w.ofp) != 0) failed = true;
    if (error == 0) error = errno;
    w.ofp = stdout;
  }
  w.ofd = -1;
  // The next output of the run starts clean.
  w.werr = false;
  w.error = 0;
  if (failed) said(efp, who, "Can't write outfile", shown(name), error != 0 ? error : EIO);
  return !failed;
}

}  // namespace cli
