#include "db/PreparedInsert.h"

#include <limits>

#include "db/ArrayInsert.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/GatheredRows.h"
#include "db/Identifier.h"
#include "db/InsertLink.h"
#include "db/MultiRowInsert.h"

namespace db {

// The gathered rows and the one way they travel.
struct PreparedInsert::Impl {
    InsertLink link;
    GatheredRows gathered;
    std::unique_ptr<ArrayInsert> array;        // one of these two
    std::unique_ptr<MultiRowInsert> multiRow;
    bool readyToSend = false;  // the gathered rows laid out for the client library

    explicit Impl(Connection& connection) : link(connection) {}

    void prepareSending() {
        if (readyToSend) return;
        readyToSend = true;
        gathered.layOut();
        if (multiRow) multiRow->layOut(gathered);
    }
};

PreparedInsert::PreparedInsert(Connection& connection, std::string_view table, const std::vector<std::string>& columns,
                               std::size_t rowsPerSet, const std::vector<ColumnType>& columnTypes, InsertPath path,
                               const ValueForms& forms)
    : impl_(std::make_unique<Impl>(connection)) {
    const std::size_t markers = markerCount(columns.size(), forms);
    if (markers == 0) throw Error(sqlErrorMessage("insert into " + quoteIdentifier(table) + " has no column to bind"));
    Impl& d = *impl_;
    connection.connect();
    if (path == InsertPath::MultiRow || !connection.offersArrayBinding()) {
        d.multiRow = std::make_unique<MultiRowInsert>(d.link, table, columns, forms, markers);
        // The multi-row statements stay bound to the gathered arrays: room for a statement's rows.
        d.gathered.setUp(markers, columnTypes, d.multiRow->reservedRows());
    } else {
        d.array = std::make_unique<ArrayInsert>(d.link, table, columns, rowsPerSet, forms, markers);
        d.gathered.setUp(markers, columnTypes, 0);
    }
}

PreparedInsert::PreparedInsert(const PreparedInsert& like, Shared)
    : impl_(std::make_unique<Impl>(like.impl_->link.connection())) {
    const Impl& from = *like.impl_;
    Impl& d = *impl_;
    std::vector<ColumnType> types;
    for (const GatheredColumn& column : from.gathered.columns) types.push_back(column.type);
    if (from.multiRow) {
        d.multiRow = std::make_unique<MultiRowInsert>(*from.multiRow);
        d.gathered.setUp(types.size(), types, d.multiRow->reservedRows());
    } else {
        d.array = std::make_unique<ArrayInsert>(*from.array);
        d.gathered.setUp(types.size(), types, 0);
    }
}

PreparedInsert::~PreparedInsert() = default;

void PreparedInsert::prepareAhead(std::size_t rows) {
    Impl& d = *impl_;
    d.link.checkOwner();
    if (d.multiRow) d.multiRow->prepareAhead(d.link, rows);
}

bool PreparedInsert::multiRow() const { return impl_->multiRow != nullptr; }

std::size_t PreparedInsert::largestStatementRows() const {
    return impl_->multiRow ? impl_->multiRow->largestRows() : std::numeric_limits<std::size_t>::max();
}

std::size_t PreparedInsert::rowCount() const { return impl_->gathered.rows; }

std::size_t PreparedInsert::gatheredBytes() const { return impl_->gathered.bytes.size(); }

PreparedInsert::Add PreparedInsert::addRow(std::span<const ParamValue* const> values) {
    Impl& d = *impl_;
    const Add added = d.gathered.add(values);
    if (added == Add::Added) d.readyToSend = false;
    return added;
}

void PreparedInsert::prepareToSend() { impl_->prepareSending(); }

BatchResult PreparedInsert::execute(std::size_t first, std::size_t count) {
    Impl& d = *impl_;
    d.link.checkOwner();
    const std::size_t rows = d.gathered.rows;
    if (count == 0 || first > rows || count > rows - first)
        throw Error("PreparedInsert: rows " + std::to_string(first) + "+" + std::to_string(count) + " of " +
                    std::to_string(rows) + " gathered");
    d.prepareSending();
    if (d.multiRow) return d.multiRow->execute(d.link, d.gathered, first, count);
    return d.array->execute(d.link, d.gathered, first, count);
}

void PreparedInsert::clear() {
    Impl& d = *impl_;
    d.gathered.clear();
    d.readyToSend = false;
}

}  // namespace db
