// Helpers for the table tests: a scratch folder and raw file access.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/error/error.h"
#include "support/scratch_dir.h"

namespace plat::table::testing {

using TempDir = testsupport::ScratchDir;
using testsupport::readFile;
using testsupport::writeFile;

// Runs `f` and returns the error it raised (genCode -1 when none).
inline ErrorInfo raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.info();
    }
    ErrorInfo none;
    none.genCode = -1;
    return none;
}

}  // namespace plat::table::testing
