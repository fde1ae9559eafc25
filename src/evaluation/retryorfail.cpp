#include "evaluation/retryorfail.h"

#include <utility>

namespace vok {

RetryOrFail::RetryOrFail()
    : outer_(plat::setErrorHandler([this](const plat::ErrorInfo& info) {
          if (outer_ && outer_(info) == plat::ErrorAction::Retry && info.canRetry)
              return plat::ErrorAction::Retry;
          throw plat::RuntimeError(info);
      })) {}

RetryOrFail::~RetryOrFail() { plat::setErrorHandler(std::move(outer_)); }

}  // namespace vok
