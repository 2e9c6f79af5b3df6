// The I/O result and the raising of EInOutError.
#include "console/io_result.h"

#include "console/os.h"

IoCode InOutRes;

IoCode IoResult() {
  const IoCode result = InOutRes;
  InOutRes = IoCode{};
  return result;
}

// Not inlined, so that the return address is the place of the failed check.
[[gnu::noinline]] void RaiseInOutError(IoCode failure) {
  const auto position = static_cast<std::uint32_t>(OsCodeOffset(__builtin_return_address(0)));
  throw EInOutError{failure, position};
}
