// The I/O result and the raising of EInOutError.
#include "console/io_result.h"

#include "console/os.h"

int InOutRes = 0;

int IoResult() {
  const int code = InOutRes;
  InOutRes = 0;
  return code;
}

// Not inlined, so that the return address is the place of the failed check.
[[gnu::noinline]] void RaiseInOutError(int code) {
  const auto position = static_cast<std::uint32_t>(OsCodeOffset(__builtin_return_address(0)));
  throw EInOutError{code, position};
}
