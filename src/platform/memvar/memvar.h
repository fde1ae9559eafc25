// memvar: the runtime's memory variables and memory-variable files.
//
// Stands in for PUBLIC and PRIVATE variables, the M-> lookup by name, and the runtime's _SYMSAVE
// and _SYMLOAD. Those two are called SYMSAVE and SYMLOAD here: C++ reserves names that begin with
// an underscore and a capital.
// Contract:
//  - Names are case-insensitive (held upper case). A name is a letter or "_" followed by letters,
//    digits and "_".
//  - Publics live until released. Privates live in a PrivateScope: they exist from their
//    declaration until the scope ends and hide any variable of the same name outside it. Lookup
//    takes the innermost private first, then the public.
//  - A variable holds a Value or an object reference (a window or control the GUI keeps by name,
//    e.g. the main window in `maindlg`). Object references are not owned and never saved.
//  - A missing variable, or one that holds an object where a value is asked for, goes through
//    raiseError (subsystem "BASE").
//  - Main thread only; no locking.
//
// Memory-variable file (our own format; extension ".XPF" when the name has none), written
// atomically. Lines end in LF, fields are separated by one blank:
//     VOK2ZEM XPF 1                    magic line with the format version
//     C <NAME> <len> "<text>"          text of <len> bytes; inside the quotes every byte outside
//                                      0x20..0x7E and every "%" is written %XX (hex)
//     N <NAME> <number>                the shortest decimal that reads back to the same double;
//                                      "inf", "-inf", "nan"
//     L <NAME> T|F
//     D <NAME> <days>|-                days since 1970-01-01, "-" for the empty date
//     U <NAME>                         NIL
//     END <count> <crc32>              count of variable lines; CRC-32 (zlib's, 8 upper-case hex
//                                      digits) of every byte before this line; nothing follows
// A file that breaks any of this (foreign, truncated, hand-edited, damaged) is rejected as a
// whole: nothing is restored from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/value/value.h"

namespace plat {

namespace memvar_detail {
// An object reference as a variable holds it: the pointer, its type as stored, and a function that
// throws it as that type, so that a catch clause can take it as any public base class.
struct ObjectRef {
    void* object;
    const std::type_info* type;
    void (*offer)(void* object);
};
template <class T>
[[noreturn]] void offerAs(void* object) {
    throw static_cast<T*>(object);
}
template <class T>
ObjectRef refTo(T* object) {
    return {const_cast<void*>(static_cast<const void*>(object)), &typeid(T), &offerAs<T>};
}
const ObjectRef* objectOf(std::string_view name);
void declarePublic(std::string_view name, ObjectRef object);
void assign(std::string_view name, ObjectRef object);
}  // namespace memvar_detail

// Declares a public variable (PUBLIC name := value): creates it when missing and gives it the
// value in either case.
void declarePublic(std::string_view name, Value value = Value());
inline void declarePublic(std::string_view name, const char* text) {
    declarePublic(name, Value(text));
}
// A pointer would silently become the logical true: objects go through declarePublicObject.
template <class T>
void declarePublic(std::string_view name, T* object) = delete;

// Declares a public variable that holds an object reference.
template <class T>
void declarePublicObject(std::string_view name, T* object) {
    memvar_detail::declarePublic(name, memvar_detail::refTo(object));
}

// True when a variable of that name is visible (private or public).
bool memvarExists(std::string_view name);

// The value of the innermost visible variable. A missing variable or one holding an object
// raises an error; when the handler lets it pass, NIL comes back.
Value memvarGet(std::string_view name);

// Assigns the innermost visible variable; when there is none, a public is created.
void memvarAssign(std::string_view name, Value value);
inline void memvarAssign(std::string_view name, const char* text) {
    memvarAssign(name, Value(text));
}
template <class T>
void memvarAssign(std::string_view name, T* object) = delete;

template <class T>
void memvarAssignObject(std::string_view name, T* object) {
    memvar_detail::assign(name, memvar_detail::refTo(object));
}

// The object the innermost visible variable holds, as its stored type or any public base class of
// it (a PROGRESSBAR stored is found as plat::Static); nullptr when there is no such variable or
// it holds a value or an object of an unrelated type.
template <class T>
T* memvarObject(std::string_view name) {
    const memvar_detail::ObjectRef* r = memvar_detail::objectOf(name);
    if (r == nullptr) return nullptr;
    if (*r->type == typeid(T)) return static_cast<T*>(r->object);
    // The language knows the class graph only where a thrown pointer meets a catch clause.
    try {
        r->offer(r->object);
    } catch (T* p) {
        return p;
    } catch (...) {
    }
    return nullptr;
}

// Stands in for CLEAR MEMORY: releases every public variable.
// REQUIRES: no PrivateScope is alive.
void releaseAllMemvars();

// The private variables of one routine. Scopes nest like calls: the last one made ends first.
class PrivateScope {
  public:
    PrivateScope();
    ~PrivateScope();
    PrivateScope(const PrivateScope&) = delete;
    PrivateScope& operator=(const PrivateScope&) = delete;

    // PRIVATE name := value in this scope (a second declaration assigns the first).
    void declare(std::string_view name, Value value = Value());
    void declare(std::string_view name, const char* text) { declare(name, Value(text)); }
    template <class T>
    void declare(std::string_view name, T* object) = delete;
    template <class T>
    void declareObject(std::string_view name, T* object) {
        declareAny(name, memvar_detail::refTo(object));
    }

  private:
    void declareAny(std::string_view name, memvar_detail::ObjectRef content);
    std::size_t depth_;
};

// _SYMSAVE(cFile, lLike, cMask): writes the visible variables holding a value whose names match
// the mask (lLike true) or do not match it (false) into the file, replacing it atomically. The
// mask uses "*" and "?" without case. Returns true; a file that cannot be written raises an
// error (Retry writes again; Ignore returns false and leaves the old file).
bool SYMSAVE(std::string_view file, bool like, std::string_view mask);

// _SYMLOAD(cFile, lAdditive): restores the variables of the file. Each one is assigned as by
// memvarAssign (a stored name that does not exist becomes a public). Without lAdditive every
// variable is released first. A missing, unreadable or damaged file raises an error naming the
// file and restores nothing (Retry reads again; Ignore returns false).
bool SYMLOAD(std::string_view file, bool additive);

// The variables of a memory-variable file, in file order, without assigning any: for a caller
// that takes only the names it knows. Fails as SYMLOAD does; nullopt when the handler let the
// failure pass.
using MemvarList = std::vector<std::pair<std::string, Value>>;
std::optional<MemvarList> readMemvarFile(std::string_view file);

}  // namespace plat
