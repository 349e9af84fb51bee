// The read-ahead of an input: blocks of a stream, or bytes in memory.
#include "cli/cli.h"

namespace cli {

namespace {

// The conversion starts afresh with each input.
void restart_utf8(FromUtf8& u, const unsigned char* p, const unsigned char* e, bool eof) {
  iconv(u.cd, nullptr, nullptr, nullptr, nullptr);
  u.line = 1;
  u.left_out = false;
  u.left = 0;
  u.at_start = true;
  u.eof = eof;
  u.rp = p;
  u.rend = e;
}

}  // namespace

void set_input(Input& in, std::FILE* fp) {
  in.ifp = fp;
  in.ip = in.iend = in.ibuf.data();
  in.ended = false;
  in.rderr = false;
  if (in.from_utf8.on) restart_utf8(in.from_utf8, in.from_utf8.raw.data(), in.from_utf8.raw.data(), false);
  if (fp == stdin && !in.rest.empty()) {
    // What an earlier "-" read ahead past its end comes first.
    in.iend = std::copy(in.rest.begin(), in.rest.end(), in.ibuf.begin());
    in.rest.clear();
  }
}

void set_input(Input& in, std::string_view bytes) {
  in.ifp = nullptr;
  in.ip = reinterpret_cast<const unsigned char*>(bytes.data());
  in.iend = in.ip + bytes.size();
  in.ended = false;
  in.rderr = false;
  if (in.from_utf8.on) {
    // The bytes are to be converted: none is in hand yet.
    restart_utf8(in.from_utf8, in.ip, in.iend, true);
    in.ip = in.iend = in.ibuf.data();
  }
}

int fill(Input& in) {
  if (in.from_utf8.on) return fill_utf8(in);
  if (in.ended || in.ifp == nullptr) {
    in.ended = true;
    return -1;
  }
  const std::size_t n = fread_unlocked(in.ibuf.data(), 1, in.ibuf.size(), in.ifp);
  // A short read is the end, or a read error, which ends the input where it struck.
  if (n < in.ibuf.size()) {
    in.ended = true;
    if (ferror_unlocked(in.ifp)) in.rderr = true;
  }
  in.ip = in.ibuf.data();
  in.iend = in.ip + n;
  return n != 0 ? *in.ip++ : -1;
}

void end_input(Input& in) {
  // Standard input is read on by a later "-": keep what was read ahead of it.
  if (in.ifp == stdin) in.rest.assign(in.ip, in.iend);
  in.ip = in.iend;
  in.ended = true;
}

}  // namespace cli
