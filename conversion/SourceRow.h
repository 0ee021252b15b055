#pragma once
// The source row being copied, field by field by position, whether the table's rows are held whole
// by the source query or streamed in batches.

#include "db/Field.h"
#include "db/Query.h"

namespace conversion {

class SourceRow {
public:
    virtual ~SourceRow() = default;
    virtual db::Field field(int index) const = 0;
};

// The current row of an open query.
class QueryRow : public SourceRow {
public:
    explicit QueryRow(const db::Query& query) : query_(query) {}
    db::Field field(int index) const override { return query_.field(index); }

private:
    const db::Query& query_;
};

}  // namespace conversion
