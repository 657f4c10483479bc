#pragma once

#include "core/failure_cause.h"

#include <cassert>
#include <optional>
#include <utility>

namespace x3f {

// What a call that can fail came to: its value, or the cause of its
// failure (the step and the system's error, or the rule that refused).
// The one shape every function of the disk layer answers in, so that a
// cause travels as a value from the call that failed to the log line, and
// never through errno. Ignoring one is a compile warning: a dropped cause
// is a failure the user is never told.
//
//     Result<UniqueFd> opened = openSomething();
//     if (!opened)
//         return opened.cause();
//     use(*opened);
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : _value(std::move(value)) {}
    // A failure names its error, its step or its rule, at least: an empty
    // cause is nothing a user could be told.
    Result(FailureCause cause) : _cause(cause) { assert(_cause.known() || _cause.error); }

    bool ok() const { return _value.has_value(); }
    explicit operator bool() const { return ok(); }

    T &value() & { return *_value; }
    const T &value() const & { return *_value; }
    T &&value() && { return std::move(*_value); }
    T &operator*() & { return *_value; }
    const T &operator*() const & { return *_value; }
    T &&operator*() && { return std::move(*_value); }
    T *operator->() { return &*_value; }
    const T *operator->() const { return &*_value; }

    // Empty when ok().
    const FailureCause &cause() const { return _cause; }

private:
    std::optional<T> _value;
    FailureCause _cause;
};

// A step that gives nothing back but can fail: done (`return {};`), or
// why not.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(FailureCause cause) : _failed(true), _cause(cause) { assert(_cause.known() || _cause.error); }

    bool ok() const { return !_failed; }
    explicit operator bool() const { return ok(); }

    // Empty when ok().
    const FailureCause &cause() const { return _cause; }

private:
    bool _failed = false;
    FailureCause _cause;
};

} // namespace x3f
