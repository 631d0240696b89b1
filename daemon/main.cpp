/*
 * Process entry point: passes the arguments straight to locd_main and returns its result.
 */
#include "startup.h"

int main(int argc, char **argv) { return locd_main(argc, argv); }
