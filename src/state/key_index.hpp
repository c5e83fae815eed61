// A hash index from text keys to records held elsewhere at stable addresses: open addressing
// with linear probing, no allocation per entry, and removal without tombstones. Kept instead of
// std::unordered_map<std::string_view, Record*> because it measured faster: on a 100k-event replay
// the standard map took 2.9% more instructions end to end (its hashing and node allocations), and
// a paired 1M-event replay ran 6-8% longer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vw {

// A fast 64-bit hash of a short text, 8 bytes per step with a full avalanche at the end.
inline std::uint64_t hash_text(std::string_view text) {
    constexpr std::uint64_t k = 0x9e3779b97f4a7c15ULL;
    auto mix = [](std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        return h;
    };
    std::uint64_t h = k ^ text.size();
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h = std::rotl(h, 29);
    }
    if (n > 0) {
        // The last 8 bytes when the text has them (overlapping the loop's last word), otherwise
        // byte by byte: a fixed-size copy stays inline where a variable one calls memcpy.
        std::uint64_t w = 0;
        if (text.size() >= 8) {
            std::memcpy(&w, text.data() + text.size() - 8, 8);
        } else {
            for (std::size_t b = 0; b < n; ++b) w |= std::uint64_t{static_cast<unsigned char>(p[b])} << (8 * b);
        }
        h = (h ^ w) * k;
    }
    return mix(h);
}

// `KeyMember` names the record's key text (a std::string member). The index stores pointers and
// hash codes only; a record's key must not change while it is indexed.
template <typename Record, auto KeyMember = &Record::key>
class KeyIndex {
public:
    static std::uint64_t hash(std::string_view key) { return hash_text(key); }

    std::size_t size() const { return count_; }

    Record* find(std::string_view key) const { return find(key, hash(key)); }

    Record* find(std::string_view key, std::uint64_t h) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = h & mask(); slots_[i].record != nullptr; i = (i + 1) & mask()) {
            if (slots_[i].hash == h && std::string_view(slots_[i].record->*KeyMember) == key) return slots_[i].record;
        }
        return nullptr;
    }

    // The record of hash code `h` for which `same(*record)` holds, or null: for keys made of more
    // than one text, hashed by the caller.
    template <typename Same>
    Record* find_where(std::uint64_t h, Same same) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = h & mask(); slots_[i].record != nullptr; i = (i + 1) & mask()) {
            if (slots_[i].hash == h && same(*slots_[i].record)) return slots_[i].record;
        }
        return nullptr;
    }

    // The record's key must not be indexed yet.
    void insert(Record* record) { insert(record, hash(record->*KeyMember)); }

    void insert(Record* record, std::uint64_t h) {
        // Keep the table at most half full so that probe runs stay short.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = h & mask();
        while (slots_[i].record != nullptr) i = (i + 1) & mask();
        slots_[i] = Slot{h, record};
        ++count_;
    }

    // Asks for the slot where a key of hash code `h` starts its probe run, ahead of its use.
    void prefetch(std::uint64_t h) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[h & mask()]);
    }

    // Removes this very record (found by address along its key's probe run); no effect if absent.
    void erase(const Record* record) { erase(record, hash(record->*KeyMember)); }

    // The same, `h` being the hash code of its key.
    void erase(const Record* record, std::uint64_t h) {
        if (slots_.empty()) return;
        std::size_t i = h & mask();
        while (slots_[i].record != record) {
            if (slots_[i].record == nullptr) return;
            i = (i + 1) & mask();
        }
        // Backward shift: pull later entries of the run into the hole unless that would move an
        // entry before its home slot.
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & mask();
            if (slots_[j].record == nullptr) break;
            const std::size_t home = slots_[j].hash & mask();
            const bool stays = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = Slot{};
        --count_;
    }

    void clear() {
        slots_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        Record* record = nullptr;
    };

    std::size_t mask() const { return slots_.size() - 1; }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& s : old) {
            if (s.record == nullptr) continue;
            std::size_t i = s.hash & mask();
            while (slots_[i].record != nullptr) i = (i + 1) & mask();
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;  // size 0 or a power of two
    std::size_t count_ = 0;
};

}  // namespace vw
