/*
 * A per-thread stack of names: each CallScope pushes on construction and pops on destruction, and
 * callChain copies it innermost first.
 */
#include "platform/error/callchain.h"

namespace plat {
namespace {
thread_local std::vector<const char*> tChain;
}  // namespace

CallScope::CallScope(const char* name) { tChain.push_back(name); }

CallScope::~CallScope() { tChain.pop_back(); }

std::vector<std::string> callChain() { return {tChain.rbegin(), tChain.rend()}; }

}  // namespace plat
