/*
 * Builds text piece by piece in one heap buffer that stays NUL-terminated after each append.
 * append_format passes its arguments to append_vformat, which expands them on the stack or, when
 * too long, in a heap block, and gives the result to GrowingText::append, where the buffer grows.
 */
#include "package/text_builder.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {

// A capacity of 0 would leave no room for the NUL and could never grow by doubling.
GrowingText::GrowingText(std::uint32_t initial_capacity)
    : buffer_(new char[initial_capacity > 0 ? initial_capacity : 1]),
      capacity_(initial_capacity > 0 ? initial_capacity : 1) {
    buffer_[0] = '\0';
}

void GrowingText::append(const char* bytes, std::uint32_t size) {
    // Summed in 64 bits so it cannot wrap. With capacity 16 and length 10, 4 more bytes need 17,
    // so the capacity becomes 32.
    const std::uint64_t needed = static_cast<std::uint64_t>(length_) + size + 3;
    if (needed > 0xFFFFFFFFu) return;  // past what a 32-bit length can describe
    if (needed > capacity_) {
        std::uint64_t grown = capacity_;
        while (needed > grown) grown *= 2;
        if (grown > 0xFFFFFFFFu) grown = 0xFFFFFFFFu;
        std::unique_ptr<char[]> bigger(new char[static_cast<std::size_t>(grown)]);
        // The extra byte carries the NUL along.
        std::memcpy(bigger.get(), buffer_.get(), static_cast<std::size_t>(length_) + 1);
        // Frees the old block, so `bytes` must not point into this text.
        buffer_ = std::move(bigger);
        capacity_ = static_cast<std::uint32_t>(grown);
    }
    if (size > 0) std::memcpy(buffer_.get() + length_, bytes, size);
    length_ += size;
    buffer_[length_] = '\0';
}

void append_vformat(GrowingText& text, const char* format, va_list args) {
    // The scratch lives on the stack, so appending is reentrant and thread-safe.
    char scratch[kFormatScratchSize];
    va_list again;
    // The first vsnprintf uses up args; a second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(scratch, sizeof scratch, format, args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // n leaves out the NUL, so 4095 characters are the most that fit.
    if (static_cast<std::uint32_t>(n) < kFormatScratchSize) {
        text.append(scratch, static_cast<std::uint32_t>(n));
    } else {
        std::vector<char> block(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(block.data(), block.size(), format, again);
        text.append(block.data(), static_cast<std::uint32_t>(n));
    }
    va_end(again);
}

void append_format(GrowingText& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    append_vformat(text, format, args);
    va_end(args);
}

}  // namespace qv
