#pragma once
// Rows of a result read together: each field's bytes as the server sent them, with their length,
// NULL kept apart. The bytes live in the batch, back to back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// One field of one row; data == nullptr is NULL (as db::Field takes it).
struct FieldBytes {
    const char* data = nullptr;
    std::size_t length = 0;
    bool isNull() const { return data == nullptr; }
    std::string_view bytes() const { return data ? std::string_view(data, length) : std::string_view(); }
};

class RowBatch {
public:
    std::size_t rowCount() const { return fieldCount_ ? cells_.size() / fieldCount_ : 0; }
    std::size_t fieldCount() const { return fieldCount_; }
    std::size_t byteCount() const { return bytes_.size(); }
    std::size_t capacityBytes() const { return bytes_.capacity(); }  // what its bytes hold on to

    FieldBytes field(std::size_t row, std::size_t column) const {
        const Cell& cell = cells_[row * fieldCount_ + column];
        if (cell.length == kNull) return {};
        return {bytes_.data() + cell.offset, cell.length};
    }

    // Filling, by the reader: clear, then a row at a time.
    void clear(std::size_t fieldCount) {
        fieldCount_ = fieldCount;
        cells_.clear();
        bytes_.clear();
    }
    // values[i] == nullptr is NULL.
    void appendRow(const char* const* values, const unsigned long* lengths) {
        for (std::size_t i = 0; i < fieldCount_; ++i) {
            if (!values[i]) {
                cells_.push_back({0, kNull});
                continue;
            }
            cells_.push_back({static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(lengths[i])});
            bytes_.append(values[i], lengths[i]);
        }
    }

private:
    // A batch closes once it passes its byte bound, and one row is at most the server's packet
    // limit (1 GiB), so offsets fit 32 bits.
    static constexpr std::uint32_t kNull = 0xFFFFFFFFu;
    struct Cell {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::size_t fieldCount_ = 0;
    std::vector<Cell> cells_;
    std::string bytes_;
};

}  // namespace db
