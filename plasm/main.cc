/*
 * Runs one assembly on a fresh state and exits with its status.
 */
#include "plasm/plasm.h"

int main(int argc, char** argv) {
  plasm::Plasm p;
  return plasm::run(p, argc, argv);
}
