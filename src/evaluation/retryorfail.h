// For the life of the object, an error that the user does not retry ends the operation: Ignore
// would let a run go on to a wrong figure. The handler installed before still shows the error;
// whatever it answers but Retry (where the error allows it) throws plat::RuntimeError.
#pragma once

#include <string>

#include "platform/error/error.h"

namespace vok {

class RetryOrFail {
  public:
    // `ending`: how the operation ends and what it leaves as it was ("die Auswertung: ..."); a
    // full disk's message says it (ErrorInfo::unchanged) after "Damit endet " or, where Retry is
    // offered, "Ohne Wiederholen endet ".
    explicit RetryOrFail(std::string ending = {});
    ~RetryOrFail();
    RetryOrFail(const RetryOrFail&) = delete;
    RetryOrFail& operator=(const RetryOrFail&) = delete;

  private:
    plat::ErrorHandler outer_;
    std::string ending_;
};

}  // namespace vok
