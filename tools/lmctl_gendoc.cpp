// Writes lmctl's manual page or its bash completion to standard output,
// from the same tables as lmctl's help texts.
#include <cstdio>
#include <cstring>

#include "lmctl_doc.h"

int main(int argc, char **argv) {
  std::string out;
  if (argc == 3 && strcmp(argv[1], "man") == 0) out = lmctl_man(argv[2]);
  else if (argc == 2 && strcmp(argv[1], "bash-completion") == 0) out = lmctl_bash_completion();
  else {
    fprintf(stderr, "usage: lmctl_gendoc man VERSION | bash-completion\n");
    return 2;
  }
  return fputs(out.c_str(), stdout) < 0 || fflush(stdout) != 0 ? 1 : 0;
}
