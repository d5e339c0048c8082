#pragma once
// Fixed-capacity record tables addressed by 1-based numbers.
//
// Records are appended and never moved: a record's number stays valid for the
// life of the table. Slot 0 and position 0 never hold a record. Every record is
// its own heap block, value-initialised (all fields zero) when added.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

template <typename T, typename Num, std::size_t Capacity, std::size_t FullHint>
class BasicSlotTable {
public:
    using number_type = Num;
    static constexpr std::size_t capacity = Capacity;

    BasicSlotTable() : maps_(std::make_unique<Maps>()) {}
    BasicSlotTable(BasicSlotTable&&) noexcept = default;
    BasicSlotTable& operator=(BasicSlotTable&&) noexcept = default;
    BasicSlotTable(const BasicSlotTable&) = delete;
    BasicSlotTable& operator=(const BasicSlotTable&) = delete;

    // Appends a zeroed record; returns its slot number, or 0 when the table is full.
    Num add() {
        Maps& m = *maps_;
        if (count_ >= Capacity) return 0;
        const std::size_t slot = hint_;
        m.records[slot] = std::make_unique<T>();
        m.in_use[slot] = static_cast<Num>(slot);
        m.refs[slot] = 0;
        ++count_;
        m.order[count_] = static_cast<Num>(slot);
        m.position[slot] = static_cast<Num>(count_);
        if (count_ == Capacity) {
            hint_ = FullHint;
        } else {
            std::size_t next = slot + 1;
            while (next <= Capacity && m.in_use[next] != 0) ++next;
            hint_ = next;
        }
        return static_cast<Num>(slot);
    }

    // The record at 1-based position n, or nullptr for 0, n > count or n > capacity.
    T* at(std::size_t n) {
        if (n == 0 || n > count_) return nullptr;
        return maps_->records[maps_->order[n]].get();
    }
    const T* at(std::size_t n) const {
        if (n == 0 || n > count_) return nullptr;
        return maps_->records[maps_->order[n]].get();
    }

    // The slot number stored at position n (0 when n is 0 or beyond count).
    Num slot_at(std::size_t n) const {
        if (n == 0 || n > count_) return 0;
        return maps_->order[n];
    }

    // Bookkeeping only; numbers 0 and beyond the capacity are ignored.
    void add_reference(std::size_t number) {
        if (number == 0 || number > Capacity) return;
        ++maps_->refs[number];
    }
    std::uint16_t references(std::size_t number) const {
        if (number == 0 || number > Capacity) return 0;
        return maps_->refs[number];
    }

    std::size_t count() const { return count_; }
    std::size_t next_free_hint() const { return hint_; }

    // Iteration over records in position order.
    template <typename F>
    void for_each(F&& f) {
        for (std::size_t n = 1; n <= count_; ++n) f(*at(n));
    }

private:
    struct Maps {
        std::array<std::unique_ptr<T>, Capacity + 1> records{};
        std::array<Num, Capacity + 1> in_use{};
        std::array<std::uint16_t, Capacity + 1> refs{};
        std::array<Num, Capacity + 1> order{};
        std::array<Num, Capacity + 1> position{};
    };
    std::unique_ptr<Maps> maps_;
    std::size_t hint_ = 1;
    std::size_t count_ = 0;
};

// Object tables of a Demo: 4096 records, 16-bit numbers.
template <typename T>
using SlotTable = BasicSlotTable<T, std::uint16_t, 4096, 4097>;
// Objects of one scene and clips of one track: 255 records, 8-bit numbers.
template <typename T>
using SmallSlotTable = BasicSlotTable<T, std::uint8_t, 255, 0>;

}  // namespace qv
