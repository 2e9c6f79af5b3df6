// The program's entry: the first argument may ask for an option's text; everything else is the
// run's.
#include "dialogue/dialogue.h"

int main(int argc, char* argv[]) {
  RunProgram(RequestFromArguments(argc, argv));
}
