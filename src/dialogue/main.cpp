// The program's entry: it takes no arguments and hands everything to the run.
#include "dialogue/dialogue.h"

int main() {
  RunProgram();
}
