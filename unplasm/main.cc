/*
 * Runs the command line on one fresh state; run's result becomes the exit status.
 */
#include "unplasm/unplasm.h"

int main(int argc, char* argv[]) {
  unplasm::Unplasm u;
  return unplasm::run(u, argc, argv);
}
