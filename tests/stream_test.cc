// A source and a stream of 200 MB each go through the programs as pipes: every byte comes
// out as it should, and the memory of the child stays small whatever the size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t total = std::size_t{200} << 20;
constexpr long rss_limit_kib = 16 * 1024;  // a memory bound, not a timing

struct Outcome {
  int status = -1;
  long maxrss_kib = 0;  // peak resident set of the child
  std::string err;
};

// Runs exe with args; feed() gives the next piece of standard input (empty at its end),
// sink() takes each piece of standard output as it comes.
Outcome pipe_through(const std::string& exe, const std::vector<std::string>& args,
                 const std::function<std::string_view()>& feed, const std::function<void(std::string_view)>& sink) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of a whole block could wait for the child, which waits for us to read.
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);

  Outcome r;
  std::string_view pending = feed();
  std::vector<char> buf(1 << 16);
  pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 3;
  if (pending.empty()) {
    close(in[1]);
    fds[0].fd = -1;
    --open;
  }
  while (open > 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    if (fds[0].fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in[1], pending.data(), pending.size());
      if (n < 0 && errno != EINTR && errno != EAGAIN) pending = {};
      if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
      if (pending.empty()) pending = feed();
      if (pending.empty()) {
        close(in[1]);
        fds[0].fd = -1;
        --open;
      }
    }
    for (int k = 1; k < 3; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLERR | POLLHUP))) continue;
      const ssize_t n = read(fds[k].fd, buf.data(), buf.size());
      if (n > 0) {
        const std::string_view got(buf.data(), static_cast<std::size_t>(n));
        if (k == 1)
          sink(got);
        else
          r.err.append(got);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) throw std::runtime_error("wait4");
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.maxrss_kib = ru.ru_maxrss;
  return r;
}

// total bytes of input, a block at a time, made of one unit repeated.
struct Repeat {
  std::string block;
  std::size_t left;
  Repeat(std::string_view unit, std::size_t bytes) : left(bytes / unit.size() * unit.size()) {
    while (block.size() < (1u << 16)) block += unit;
  }
  std::string_view next() {
    const std::size_t n = std::min(left, block.size());  // whole units: both are multiples
    left -= n;
    return std::string_view(block).substr(0, n);
  }
};

// Checks that the output is prefix, then unit repeated, then suffix, piece by piece.
struct Expect {
  std::string prefix, unit, suffix;
  std::size_t count;  // of unit
  std::size_t at = 0, bad = npos;
  static constexpr std::size_t npos = std::string::npos;
  std::size_t size() const { return prefix.size() + count * unit.size() + suffix.size(); }
  char byte(std::size_t i) const {
    if (i < prefix.size()) return prefix[i];
    i -= prefix.size();
    if (i < count * unit.size()) return unit[i % unit.size()];
    return suffix[i - count * unit.size()];
  }
  void take(std::string_view got) {
    for (char c : got) {
      if (bad == npos && (at >= size() || c != byte(at))) bad = at;
      ++at;
    }
  }
};

TEST(Stream, Source200MB) {
  // A drawing command per line; the first selects the PDI set, the last is followed by SI.
  const std::string line = "LINEA (0,0) (128,128)\n";
  Repeat in(line, total);
  Expect out{"\x0e", "\x28\x40\x40\x40\x52\x40\x40", "\x0f", in.left / line.size()};
  const Outcome r = pipe_through(PLASM_EXE, {"-s", "-"}, [&] { return in.next(); },
                             [&](std::string_view got) { out.take(got); });
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("Output to \"<stdout>\" ...\n", r.err);
  EXPECT_EQ(out.size(), out.at);
  EXPECT_EQ(Expect::npos, out.bad) << "first wrong byte at " << out.bad;
  EXPECT_LT(r.maxrss_kib, rss_limit_kib);
}

TEST(Stream, Stream200MB) {
  // A line per instruction, SO and the final SI silent.
  const std::string unit = "\x28\x40\x40\x40\x52\x40\x40";
  const std::size_t n = total / unit.size();
  std::string all_in = "\x0e";
  Repeat in(unit, total);
  bool first = true;
  Expect out{"* Reverse NAPLPS Assember Ver 1.20\n* NAPLPS code file \"<stdin>\"\n"
             "* Scale 256, Color value 8, Color Addr 16\n* .scale 256,256,8\n",
             "LINEA,(0,0),(128,128)\n", "", n};
  const Outcome r = pipe_through(UNPLASM_EXE, {"-"},
                             [&] {
                               if (first) {
                                 first = false;
                                 return std::string_view(all_in);
                               }
                               return in.next();
                             },
                             [&](std::string_view got) { out.take(got); });
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(out.size(), out.at);
  EXPECT_EQ(Expect::npos, out.bad) << "first wrong byte at " << out.bad;
  EXPECT_LT(r.maxrss_kib, rss_limit_kib);
}

}  // namespace
