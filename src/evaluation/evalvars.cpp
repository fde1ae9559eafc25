/*
 * Declares the evaluation's three private variables in a scope the caller gives, and reads them
 * back by name through the memvar store. The readers therefore work only while that scope is
 * alive.
 */
#include "evaluation/evalvars.h"

#include "platform/memvar/memvar.h"

namespace vok::evalvars {

namespace {

constexpr const char* kDataFolder = "nPfad";
constexpr const char* kCentral = "lzen";
constexpr const char* kBranch = "lfil";

bool flag(const char* name) {
    const plat::Value v = plat::memvarGet(name);
    // A value of any other type reads as false instead of raising an error.
    return v.isLogical() && v.logical();
}

}  // namespace

void declare(plat::PrivateScope& scope, const std::string& dataFolder, bool central, bool branch) {
    scope.declare(kDataFolder, plat::Value(dataFolder));
    scope.declare(kCentral, plat::Value(central));
    scope.declare(kBranch, plat::Value(branch));
}

std::string dataFolder() { return plat::memvarGet(kDataFolder).text(); }
bool central() { return flag(kCentral); }
bool branch() { return flag(kBranch); }

}  // namespace vok::evalvars
