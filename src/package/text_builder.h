#pragma once
// The growing text: printf-style pieces appended to a NUL-terminated buffer
// that doubles its capacity when full. Needs: nothing.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>


namespace qv {

// Pieces are formatted into a 4096-byte scratch first; an expansion that needs
// more (with its NUL) is formatted again into a block of exactly that size.
constexpr std::uint32_t kFormatScratchSize = 4096;

class GrowingText {
public:
    // The buffer starts with `initial_capacity` bytes (at least 1) and length 0.
    explicit GrowingText(std::uint32_t initial_capacity);

    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t length() const { return length_; }
    const char* c_str() const { return buffer_.get(); }
    std::string_view view() const { return std::string_view(buffer_.get(), length_); }
    std::string str() const { return std::string(buffer_.get(), length_); }

    // Appends `size` bytes followed by a NUL; while length + size + 3 exceeds the
    // capacity, the capacity doubles.
    void append(const char* bytes, std::uint32_t size);

private:
    std::unique_ptr<char[]> buffer_;
    std::uint32_t capacity_;
    std::uint32_t length_ = 0;
};

// Appends the printf-style expansion of format and arguments. Expansions that
// fail (an encoding error) append nothing.
void append_format(GrowingText& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void append_vformat(GrowingText& text, const char* format, va_list args);


}  // namespace qv
