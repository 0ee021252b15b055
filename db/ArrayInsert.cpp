/*
 * Inserts gathered rows through array binding (STMT_ATTR_ARRAY_SIZE), with two statements prepared
 * once: a one-row insert and, when more than one row fits, an insert of rowsPerSet value lists.
 * Copies share those statements through a shared pointer but keep their own binds. execute sends
 * as many whole sets as fit through the wide statement, each array element carrying rowsPerSet
 * rows, then the rows left over through the one-row statement, and adds both results together.
 * bindRows points the binds straight into the gathered columns, while bindSets copies values out,
 * because the rows of one parameter lie rowsPerSet apart.
 */
#include "db/ArrayInsert.h"

#include <algorithm>

#include "db/Connection.h"

namespace db {

namespace {

// A statement takes at most this many parameters (the protocol counts them in two bytes).
constexpr std::size_t kMostParameters = 65535;

}  // namespace

// rowsPerSet is capped so that rowsPerSet × markers stays within 65535, and is at least 1. With 10
// markers and 10000 asked, it becomes min(10000, 6553) = 6553.
ArrayInsert::ArrayInsert(const InsertLink& link, std::string_view table, const std::vector<std::string>& columns,
                         std::size_t rowsPerSet, const ValueForms& forms, std::size_t markers)
    : statements_(std::make_shared<Statements>()),
      rowsPerSet_(std::max<std::size_t>(1, std::min(rowsPerSet, kMostParameters / markers))) {
    statements_->single = link.prepare(insertText(table, columns, 1, forms));
    // With one row per set there is no wide statement, and execute sends everything through the
    // one-row statement.
    if (rowsPerSet_ > 1) statements_->sets = link.prepare(insertText(table, columns, rowsPerSet_, forms));
}

// The copy shares the prepared statements; binds_ and setArrays_ start empty and are the copy's
// own.
ArrayInsert::ArrayInsert(const ArrayInsert& like) : statements_(like.statements_), rowsPerSet_(like.rowsPerSet_) {}

// One value list: each parameter reads its column's arrays from row `first` on.
void ArrayInsert::bindRows(GatheredRows& gathered, std::size_t first) {
    binds_.assign(gathered.columns.size(), MYSQL_BIND{});
    for (std::size_t c = 0; c < gathered.columns.size(); ++c) {
        GatheredColumn& column = gathered.columns[c];
        MYSQL_BIND& bind = binds_[c];
        setBufferType(bind, column.bindClass);
        // The pointers are offset by first, so array element e reads row first + e in place,
        // without a copy.
        bind.u.indicator = column.indicators.data() + first;
        if (column.bindClass == BindClass::Signed || column.bindClass == BindClass::Unsigned) {
            bind.buffer = column.slots.data() + first;
        } else if (column.bindClass == BindClass::Double) {
            bind.buffer = column.reals.data() + first;
        } else if (column.bindClass == BindClass::DateTime || column.bindClass == BindClass::Time) {
            bind.buffer = column.timePointers.data() + first;
        } else {
            bind.buffer = column.texts.data() + first;  // one pointer per row
            bind.length = column.lengths.data() + first;
        }
    }
}

// rowsPerSet value lists: parameter (t, c) reads rows first + t, first + t + rowsPerSet, ...
void ArrayInsert::bindSets(GatheredRows& gathered, std::size_t first, std::size_t count) {
    const std::size_t width = gathered.columns.size();
    // The binds are ordered by value list, then by column: parameter (t, c) is bind t × width + c.
    binds_.assign(rowsPerSet_ * width, MYSQL_BIND{});
    setArrays_.resize(rowsPerSet_ * width);
    for (std::size_t t = 0; t < rowsPerSet_; ++t) {
        for (std::size_t c = 0; c < width; ++c) {
            const GatheredColumn& column = gathered.columns[c];
            SetArrays& arrays = setArrays_[t * width + c];
            MYSQL_BIND& bind = binds_[t * width + c];
            // With rowsPerSet 3 and first 10, element 1 of value list 2 reads row 10 + 3 + 2 = 15.
            const auto row = [&](std::size_t e) { return first + e * rowsPerSet_ + t; };
            setBufferType(bind, column.bindClass);
            arrays.indicators.resize(count);
            // The values are copied into contiguous arrays, because one parameter's rows lie
            // rowsPerSet apart in the gathered columns.
            for (std::size_t e = 0; e < count; ++e) arrays.indicators[e] = column.indicators[row(e)];
            bind.u.indicator = arrays.indicators.data();
            if (column.bindClass == BindClass::Signed || column.bindClass == BindClass::Unsigned) {
                arrays.slots.resize(count);
                for (std::size_t e = 0; e < count; ++e) arrays.slots[e] = column.slots[row(e)];
                bind.buffer = arrays.slots.data();
            } else if (column.bindClass == BindClass::Double) {
                arrays.reals.resize(count);
                for (std::size_t e = 0; e < count; ++e) arrays.reals[e] = column.reals[row(e)];
                bind.buffer = arrays.reals.data();
            } else if (column.bindClass == BindClass::DateTime || column.bindClass == BindClass::Time) {
                arrays.timePointers.resize(count);
                for (std::size_t e = 0; e < count; ++e) arrays.timePointers[e] = column.timePointers[row(e)];
                bind.buffer = arrays.timePointers.data();
            } else {
                arrays.texts.resize(count);
                arrays.lengths.resize(count);
                for (std::size_t e = 0; e < count; ++e) {
                    arrays.texts[e] = column.texts[row(e)];
                    arrays.lengths[e] = column.lengths[row(e)];
                }
                bind.buffer = arrays.texts.data();
                bind.length = arrays.lengths.data();
            }
        }
    }
}

// Runs statement over `elements` array elements, bound already.
BatchResult ArrayInsert::run(const InsertLink& link, MYSQL_STMT* statement, std::size_t elements) {
    unsigned int arraySize = static_cast<unsigned int>(elements);
    if (mysql_stmt_attr_set(statement, STMT_ATTR_ARRAY_SIZE, &arraySize) != 0 ||
        mysql_stmt_bind_param(statement, binds_.data()) != 0)
        link.raise(statement);
    return link.execute(statement);
}

BatchResult ArrayInsert::execute(const InsertLink& link, GatheredRows& gathered, std::size_t first,
                                 std::size_t count) {
    Statements& statements = *statements_;
    // With count 10 and rowsPerSet 4, two sets send rows first to first + 7, and the one-row
    // statement sends the last 2.
    const std::size_t sets = statements.sets ? count / rowsPerSet_ : 0;
    BatchResult before;  // of the whole sets, when the rows left over follow
    if (sets > 0) {
        bindSets(gathered, first, sets);
        before = run(link, statements.sets.get(), sets);
        // A rejected batch, or sets that covered every row, end here without running the one-row
        // statement.
        if (!before.accepted() || sets * rowsPerSet_ == count) return before;
        // The warning text is read now, before the next statement's run replaces the link's
        // warnings.
        if (before.warnings > 0) before.firstWarning = link.connection().firstWarningText();
    }
    const std::size_t rest = first + sets * rowsPerSet_;
    bindRows(gathered, rest);
    BatchResult result = run(link, statements.single.get(), count - sets * rowsPerSet_);
    result.affectedRows += before.affectedRows;
    result.warnings += before.warnings;
    result.firstWarning = before.firstWarning;
    return result;
}

}  // namespace db
