#pragma once

#include <exception>
#include <string>

// The base library's exception: thrown only on misuse of owning pointers
// (base/SafePointer.h). Callers that catch it do so as std::exception.
class QKRuntimeError : public std::exception {
public:
    // Keeps a copy of `message`; a null message gives an empty text.
    explicit QKRuntimeError(const char* const& message) : message_(message ? message : "") {}
    QKRuntimeError(const QKRuntimeError&) = default;
    QKRuntimeError& operator=(const QKRuntimeError&) = default;
    ~QKRuntimeError() override;

    // The message; valid as long as this object lives.
    const char* what() const noexcept override;

private:
    std::string message_;
};
