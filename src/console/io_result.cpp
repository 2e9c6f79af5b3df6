// The I/O result.
#include "console/io_result.h"

IoCode InOutRes;

IoCode IoResult() {
  const IoCode result = InOutRes;
  InOutRes = IoCode{};
  return result;
}
