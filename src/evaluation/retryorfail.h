// For the life of the object, an error that the user does not retry ends the operation: Ignore
// would let a run go on to a wrong figure. The handler installed before still shows the error;
// whatever it answers but Retry (where the error allows it) throws plat::RuntimeError.
#pragma once

#include "platform/error/error.h"

namespace vok {

class RetryOrFail {
  public:
    RetryOrFail();
    ~RetryOrFail();
    RetryOrFail(const RetryOrFail&) = delete;
    RetryOrFail& operator=(const RetryOrFail&) = delete;

  private:
    plat::ErrorHandler outer_;
};

}  // namespace vok
