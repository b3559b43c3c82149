#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace velnora::whisper {

// A failure the engine can describe to a person ("config.json: d_model is missing").
struct Error {
    QString message;
};

// Either a value or an Error; the engine never throws for bad input.
template <typename T>
class Expected {
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

inline Error makeError(const QString& message) { return Error{message}; }

} // namespace velnora::whisper
