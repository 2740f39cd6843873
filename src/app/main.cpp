/*
 * Passes the command line to Run and exits with its result.
 */
#include "Program.h"

int main(int argc, char** argv) { return curve::app::Run(argc, argv); }
