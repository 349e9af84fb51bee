// The fonts of a test run, opened once by the tests' main.
#pragma once

namespace plrender {

struct Fonts;
extern Fonts* test_fonts;

}  // namespace plrender
