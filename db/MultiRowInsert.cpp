#include "db/MultiRowInsert.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/Connection.h"

namespace db {

namespace {

// Statements of other sizes than those kept are rare (a MyISAM statement resumed after a refused
// row, a table's last rows); the least recently used go, so the server holds a bounded number.
constexpr std::size_t kKeptStatements = 24;

// The server goes over every parameter of a statement several times per execution, and its work
// per row grows with the statement past a few thousand parameters (measured on MariaDB 10.11 with
// rows of 11 columns: 4095-row statements took it about 1.6 times the CPU of 511-row ones), so
// statements stay at this size unless a row alone has more.
constexpr std::size_t kParametersPerStatement = 8191;

// The texts of a batch are copied into slots of a fixed room per column, so that they stay where
// the statements were bound to them; past this many bytes for the batch they are bound where they
// were gathered instead, and every statement is bound anew.
constexpr std::size_t kTextAreaBytes = std::size_t{4} << 20;

std::size_t roomFor(std::size_t bytes) { return std::bit_ceil(std::max<std::size_t>(bytes, 8)); }

}  // namespace

MultiRowInsert::MultiRowInsert(const InsertLink& link, std::string_view table, const std::vector<std::string>& columns,
                               const ValueForms& forms, std::size_t markers)
    : table_(table), columnNames_(columns), forms_(forms) {
    const std::size_t head = insertHead(table, columns).size();
    const std::size_t valueList = markerList(columns.size(), forms).size();
    // Rows within the parameters a statement may have, and its text within the packet.
    const std::size_t packet = link.connection().maxPacketBytes();
    const std::size_t room = packet > head + 1 ? packet - 1 - head : 0;
    largestRows_ = std::max<std::size_t>(1, std::min(kParametersPerStatement / markers, room / (valueList + 1)));
    statementFor(link, 1);
}

MultiRowInsert::MultiRowInsert(const MultiRowInsert& like)
    : table_(like.table_), columnNames_(like.columnNames_), forms_(like.forms_), largestRows_(like.largestRows_) {}

std::size_t MultiRowInsert::reservedRows() const {
    return std::min<std::size_t>(largestRows_, kParametersPerStatement);
}

void MultiRowInsert::prepareAhead(const InsertLink& link, std::size_t rows) {
    if (rows > 0) statementFor(link, std::min(rows, largestRows_));
}

MultiRowInsert::SizedStatement& MultiRowInsert::statementFor(const InsertLink& link, std::size_t rows) {
    ++uses_;
    for (SizedStatement& kept : sized_) {
        if (kept.rows != rows) continue;
        kept.lastUse = uses_;
        return kept;
    }
    if (sized_.size() >= kKeptStatements) {
        const auto oldest = std::min_element(sized_.begin(), sized_.end(), [](const auto& a, const auto& b) {
            return a.lastUse < b.lastUse;
        });
        sized_.erase(oldest);
    }
    SizedStatement made;
    made.rows = rows;
    made.lastUse = uses_;
    made.statement = link.prepare(insertText(table_, columnNames_, rows, forms_));
    return sized_.emplace_back(std::move(made));
}

void MultiRowInsert::layOut(GatheredRows& gathered) {
    rooms_.resize(gathered.columns.size());
    layOutTexts(gathered);
    bindValues(gathered);
}

// Each text column gets a room per row that fits this batch's longest text; rooms only change when
// a text outgrows its room or the rooms take too much memory.
void MultiRowInsert::layOutTexts(GatheredRows& gathered) {
    std::vector<GatheredColumn>& columns = gathered.columns;
    const std::size_t rows = gathered.rows;
    std::vector<std::size_t> needed(columns.size(), 0);
    bool outgrown = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const GatheredColumn& column = columns[c];
        if (!isText(column.bindClass)) continue;
        std::size_t longest = 0;
        for (std::size_t i = 0; i < rows; ++i) longest = std::max<std::size_t>(longest, column.lengths[i]);
        needed[c] = roomFor(longest);
        outgrown = outgrown || needed[c] > rooms_[c].textRoom;
    }
    if (outgrown || rows * textRowRoom_ > kTextAreaBytes) {
        textRowRoom_ = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            rooms_[c].textRoom = needed[c];
            rooms_[c].textOffset = textRowRoom_;
            textRowRoom_ += needed[c];
        }
    }
    textsInArea_ = rows * textRowRoom_ <= kTextAreaBytes;
    if (!textsInArea_) return;
    if (textArea_.size() < rows * textRowRoom_) textArea_.resize(rows * textRowRoom_);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        GatheredColumn& column = columns[c];
        if (!isText(column.bindClass)) continue;
        for (std::size_t i = 0; i < rows; ++i) {
            char* slot = textArea_.data() + i * textRowRoom_ + rooms_[c].textOffset;
            std::memcpy(slot, column.texts[i], column.lengths[i]);
            column.texts[i] = slot;
        }
    }
}

// One parameter per value of every gathered row, row by row, column by column: the rows
// [first, first + n) of any statement are the slice from first * width on. A NULL is told by its
// indicator, read as the parameter's is_null flag, so that it leaves the type alone; an all-NULL
// batch keeps its column's type. Bumps the layout when anything differs from before.
void MultiRowInsert::bindValues(GatheredRows& gathered) {
    std::vector<GatheredColumn>& columns = gathered.columns;
    const std::size_t width = columns.size();
    const std::size_t rows = gathered.rows;
    if (binds_.size() < rows * width) binds_.resize(rows * width);
    bool changed = false;
    const auto set = [&changed](auto& field, auto value) {
        if (field == value) return;
        field = value;
        changed = true;
    };
    for (std::size_t c = 0; c < width; ++c)
        if (columns[c].bindClass != BindClass::Null) rooms_[c].boundClass = columns[c].bindClass;
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t c = 0; c < width; ++c) {
            GatheredColumn& column = columns[c];
            const ColumnRoom& room = rooms_[c];
            MYSQL_BIND& bind = binds_[row * width + c];
            MYSQL_BIND wanted{};
            setBufferType(wanted, room.boundClass);
            if (room.boundClass == BindClass::Null) wanted.buffer_type = MYSQL_TYPE_NULL;
            wanted.is_null = reinterpret_cast<my_bool*>(&column.indicators[row]);
            switch (room.boundClass) {
                case BindClass::Signed:
                case BindClass::Unsigned:
                    wanted.buffer = &column.slots[row];
                    break;
                case BindClass::Double:
                    wanted.buffer = &column.reals[row];
                    break;
                case BindClass::DateTime:
                case BindClass::Time:
                    wanted.buffer = &column.times[row];
                    break;
                case BindClass::String:
                case BindClass::Decimal:
                    // A NULL of a batch whose column had a text before: no text to point at.
                    wanted.buffer = column.bindClass == BindClass::Null ? nullptr : column.texts[row];
                    wanted.buffer_length = textsInArea_ ? room.textRoom : column.lengths[row];
                    wanted.length = &column.lengths[row];
                    break;
                case BindClass::Null:
                case BindClass::NotBindable:
                    break;
            }
            set(bind.buffer_type, wanted.buffer_type);
            set(bind.buffer, wanted.buffer);
            set(bind.buffer_length, wanted.buffer_length);
            set(bind.length, wanted.length);
            set(bind.is_null, wanted.is_null);
            set(bind.is_unsigned, wanted.is_unsigned);
        }
    }
    if (changed) ++layout_;
}

BatchResult MultiRowInsert::execute(const InsertLink& link, GatheredRows& gathered, std::size_t first,
                                    std::size_t count) {
    const std::size_t width = gathered.columns.size();
    BatchResult before;  // of the statements accepted so far
    for (;;) {
        const std::size_t rows = std::min(count, largestRows_);
        SizedStatement& sizedStatement = statementFor(link, rows);
        MYSQL_STMT* statement = sizedStatement.statement.get();
        if (sizedStatement.boundLayout != layout_ || sizedStatement.boundFirst != first) {
            if (mysql_stmt_bind_param(statement, binds_.data() + first * width) != 0) link.raise(statement);
            sizedStatement.boundLayout = layout_;
            sizedStatement.boundFirst = first;
        }
        BatchResult result = link.execute(statement);
        // After a refusal the statement is bound afresh, its types sent again.
        if (!result.accepted()) sizedStatement.boundLayout = 0;
        result.affectedRows += before.affectedRows;
        result.warnings += before.warnings;
        if (!before.firstWarning.empty()) result.firstWarning = before.firstWarning;
        if (!result.accepted() || rows == count) return result;
        if (result.firstWarning.empty() && result.warnings > 0)
            result.firstWarning = link.connection().firstWarningText();
        before = result;
        first += rows;
        count -= rows;
    }
}

}  // namespace db
