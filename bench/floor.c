/* The floor for the benchmark: the least a program can do for the size-99 run. It reads
   standard input once, builds the same prompt, heading and star, and writes them in one call.
   Rows are blanked one at a time: one memset of the whole printout would run as a single
   `rep stosb`, which callgrind counts once per byte, inflating the floor thirty-fold for that
   step and flattering every ratio taken against it. */
#include <string.h>
#include <unistd.h>

enum { Size = 99, RowBytes = 3 * Size + 2 };

static const char Prompt[] = "Zadej rozmer matice: ";
static const char Heading[] = "Tisk matice\r\n";
static char Out[sizeof Prompt - 1 + sizeof Heading - 1 + Size * RowBytes];

int main(void) {
  char in[4096];
  if (read(0, in, sizeof in) < 0) {
    return 1;
  }
  char* p = Out;
  memcpy(p, Prompt, sizeof Prompt - 1);
  p += sizeof Prompt - 1;
  memcpy(p, Heading, sizeof Heading - 1);
  p += sizeof Heading - 1;
  const int middle = (Size + 1) / 2;
  for (int i = 1; i <= Size; ++i, p += RowBytes) {
    memset(p, ' ', RowBytes);
    p[3 * i - 1] = '*';
    p[3 * (Size + 1 - i) - 1] = '*';
    p[3 * middle - 1] = '*';
    if (i == middle) {
      for (int j = 1; j <= Size; ++j) {
        p[3 * j - 1] = '*';
      }
    }
    p[RowBytes - 2] = '\r';
    p[RowBytes - 1] = '\n';
  }
  return write(1, Out, sizeof Out) == (long)sizeof Out ? 0 : 1;
}
