// The statuses of the Data Matrix decoder. Its stages return them: a Status, or a Result holding
// a value or the status that kept it from being computed. The libdmx_ functions hand them out.
#pragma once

#include <optional>
#include <utility>

namespace hbx::dmx {

enum [[nodiscard]] Status : int {
    StatusOk = 0,
    StatusMapNotSetUp = 1,        // the binary map of an area decode could not be set up
    StatusNoSymbol = 2,           // the search ended without a (further) symbol
    StatusNotMeasured = 3,        // an area decode ended without a measured symbol
    StatusBlockUncorrectable = 4, // a codeword block cannot be corrected
    StatusGeometry = 6,           // an unexpected geometric case or argument
    StatusOutsideImage = 7,       // a point outside the image
    StatusInvalid = 8,            // an invalid sample or count
    StatusColourNotSet = 9,
    StatusFailed = 10,            // an exception that is no status (a library error)
    StatusBookkeeping = 11,       // segment or corner bookkeeping failed
    StatusClockTrack = 12,        // a clock track is not usable
    StatusNoContrast = 14,        // the image has no grey contrast
    StatusNotAvailable = 15,      // a value is not available, or the candidate is no symbol
    StatusCancelled = 22,         // the continue callback asked to stop
    StatusBadCodewords = 23,      // an invalid codeword sequence
};

// A value, or the status (never StatusOk) that kept it from being computed. It has no conversion
// to bool on purpose: a Result<bool> must not be taken for its value.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status status) : status_(status) {}

    bool ok() const { return status_ == StatusOk; }
    Status status() const { return status_; }
    // Only when ok().
    T &operator*() { return *value_; }
    const T &operator*() const { return *value_; }
    T *operator->() { return &*value_; }
    const T *operator->() const { return &*value_; }
    T valueOr(T fallback) const { return ok() ? *value_ : fallback; }

private:
    std::optional<T> value_;
    Status status_ = StatusOk;
};

inline Status toStatus(Status s)
{
    return s;
}

template <class T>
Status toStatus(const Result<T> &r)
{
    return r.status();
}

} // namespace hbx::dmx

#define DMX_CONCAT_INNER(a, b) a##b
#define DMX_CONCAT(a, b) DMX_CONCAT_INNER(a, b)

// Returns from the enclosing function (which returns a Status or a Result) with the status of
// `expr` (a Status or a Result) unless it is StatusOk.
#define DMX_TRY(expr)                                                                                        \
    do {                                                                                                     \
        if (const ::hbx::dmx::Status dmx_status_ = ::hbx::dmx::toStatus(expr); dmx_status_ != ::hbx::dmx::StatusOk) \
            return dmx_status_;                                                                              \
    } while (0)

// `decl = value of expr` (a Result), or returns from the enclosing function with its status.
#define DMX_ASSIGN(decl, expr) DMX_ASSIGN_IMPL(DMX_CONCAT(dmx_result_, __LINE__), decl, expr)
#define DMX_ASSIGN_IMPL(tmp, decl, expr)                                                                     \
    auto tmp = (expr);                                                                                       \
    if (!tmp.ok())                                                                                           \
        return tmp.status();                                                                                 \
    decl = std::move(*tmp)
