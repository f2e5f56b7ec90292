#pragma once

// Reads a fuzz input as a sequence of small decisions: bytes, numbers and texts. An
// exhausted input reads as zeros and empty texts, so every input is a complete one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tessal::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return position_ >= size_; }

    uint8_t byte() { return exhausted() ? 0 : data_[position_++]; }

    template <class T>
    T number() {
        unsigned char bytes[sizeof(T)] = {};
        const size_t available = std::min(sizeof bytes, size_ - std::min(position_, size_));
        if (available > 0) std::memcpy(bytes, data_ + position_, available);
        position_ += available;
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    // A text of up to `maxLength` bytes, its length read first.
    std::string text(size_t maxLength) {
        const size_t length = std::min<size_t>(byte(), maxLength);
        const size_t available = std::min(length, size_ - std::min(position_, size_));
        std::string t(reinterpret_cast<const char*>(data_ + position_), available);
        position_ += available;
        return t;
    }

    // The rest of the input as text.
    std::string rest() {
        std::string t(reinterpret_cast<const char*>(data_ + std::min(position_, size_)),
                      size_ - std::min(position_, size_));
        position_ = size_;
        return t;
    }

    template <class T>
    const T& pick(const std::vector<T>& choices) {
        return choices[byte() % choices.size()];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Stops the program on a broken invariant, so the fuzzer keeps the input.
[[noreturn]] void invariantBroken(const char* what, const char* file, int line);

inline void check(bool holds, const char* what, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    if (!holds) invariantBroken(what, file, line);
}

}  // namespace tessal::fuzz
