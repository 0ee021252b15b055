#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conversion/SourceRow.h"
#include "db/Field.h"
#include "db/Query.h"
#include "db/RowStream.h"
#include "values/RegionalSettings.h"

namespace conversion {

// The source's rows, one at a time: held whole by the source query, or streamed in batches.
class SourceRows {
public:
    // more: once the rows open are through, opens the next part of the table on the same query or
    // stream (a split table's next key range, the same columns): false when there is none.
    SourceRows(db::Query& source, db::RowStream* stream, std::function<bool()> more = {})
        : source_(source), stream_(stream), more_(std::move(more)) {}

    // Calls copy(row) for every row, in the source's order.
    template <typename Copy>
    void forEach(Copy&& copy) {
        do forEachOpen(copy);
        while (more_ && more_());
    }

private:
    template <typename Copy>
    void forEachOpen(Copy& copy) {
        if (!stream_) {
            const QueryRow row(source_);
            for (source_.first(); !source_.eof(); source_.next()) copy(row);
            return;
        }
        const std::size_t fields = static_cast<std::size_t>(source_.fieldCount());
        std::vector<std::string> names;
        std::vector<db::FieldKind> kinds;
        for (std::size_t i = 0; i < fields; ++i) {
            names.push_back(source_.fieldName(static_cast<int>(i)));
            kinds.push_back(source_.fieldKind(static_cast<int>(i)));
        }
        while (std::unique_ptr<db::RowBatch> batch = stream_->next()) {
            for (std::size_t r = 0; r < batch->rowCount(); ++r) copy(BatchRow(*batch, r, names, kinds, source_.settings()));
            stream_->recycle(std::move(batch));
        }
    }

    class BatchRow : public SourceRow {
    public:
        BatchRow(const db::RowBatch& batch, std::size_t row, const std::vector<std::string>& names,
                 const std::vector<db::FieldKind>& kinds, const values::RegionalSettings& settings)
            : batch_(batch), row_(row), names_(names), kinds_(kinds), settings_(settings) {}
        db::Field field(int index) const override {
            const auto at = static_cast<std::size_t>(index);
            const db::FieldBytes bytes = batch_.field(row_, at);
            return db::Field(names_[at], kinds_[at], bytes.data, bytes.length, settings_);
        }

    private:
        const db::RowBatch& batch_;
        std::size_t row_;
        const std::vector<std::string>& names_;
        const std::vector<db::FieldKind>& kinds_;
        const values::RegionalSettings& settings_;
    };

    db::Query& source_;
    db::RowStream* stream_;
    std::function<bool()> more_;
};

}  // namespace conversion
