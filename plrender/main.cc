#include "plrender/render.h"

int main(int argc, char** argv) { return plrender::run(argc, argv); }
