// Errors as values: a message with a chain of causes, and Result<T> to carry either.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vw {

struct Error {
    std::string message;
    std::vector<std::string> causes;  // outermost first

    Error() = default;
    explicit Error(std::string msg) : message(std::move(msg)) {}
    Error(std::string msg, std::string cause) : message(std::move(msg)) { causes.push_back(std::move(cause)); }

    // Wraps this error under a new message: the old message becomes the first cause.
    Error wrap(std::string outer) const {
        Error e(std::move(outer));
        e.causes.push_back(message);
        e.causes.insert(e.causes.end(), causes.begin(), causes.end());
        return e;
    }

    // "message: cause: cause".
    std::string text() const {
        std::string s = message;
        for (const auto& c : causes) {
            s += ": ";
            s += c;
        }
        return s;
    }
};

template <typename T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error err) : v_(std::move(err)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// For operations that give nothing back but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace vw
