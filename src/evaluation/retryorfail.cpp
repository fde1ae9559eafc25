/*
 * For the object's lifetime, installs an error handler that passes each error, with a full disk's
 * message extended by ending_, to the handler it replaced, and throws RuntimeError for any answer
 * but an allowed Retry; the destructor reinstalls the replaced handler.
 */
#include "evaluation/retryorfail.h"

#include <utility>

namespace vok {

RetryOrFail::RetryOrFail(std::string ending)
    : outer_(plat::setErrorHandler([this](const plat::ErrorInfo& given) {
          plat::ErrorInfo info = given;
          if (plat::diskFull(info.osCode) && !ending_.empty())
              info.unchanged =
                  (info.canRetry ? "Ohne Wiederholen endet " : "Damit endet ") + ending_;
          if (outer_ && outer_(info) == plat::ErrorAction::Retry && info.canRetry)
              return plat::ErrorAction::Retry;
          throw plat::RuntimeError(info);
      })),
      ending_(std::move(ending)) {}

RetryOrFail::~RetryOrFail() { plat::setErrorHandler(std::move(outer_)); }

}  // namespace vok
