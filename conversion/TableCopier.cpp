#include "conversion/TableCopier.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "conversion/ColumnRules.h"
#include "conversion/ControleRule.h"
#include "conversion/ServerDateText.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/InsertText.h"
#include "db/RowCount.h"
#include "db/SideLink.h"
#include "values/Text.h"

namespace conversion {

namespace {

// While a table's session is on UTC for its instants, a wall clock bound for a TIMESTAMP column is
// read in the session's own zone, converted by the server: the first value is the bound text when it
// is a date-time, else NULL (no conversion, no warning), the second the zone, the third the bound
// value as it is, which then goes as before. The cast keeps a fraction of a second that a prepared
// statement would otherwise cut.
constexpr const char* kDestinationClockForm = "coalesce(convert_tz(cast(? as datetime(6)),?,'+00:00'),?)";

// The columns the insert names, in the destination's order: the plan's own, not a copy.
std::vector<const ColumnPlan*> insertColumns(const TablePlan& plan) {
    std::vector<const ColumnPlan*> columns;
    for (const ColumnPlan& column : plan.columns)
        if (column.takesPart()) columns.push_back(&column);
    return columns;
}

// The "controle" rule's value among those of the insert's columns; none when the table has no such column.
db::ParamValue* controleValue(const std::vector<const ColumnPlan*>& columns, std::vector<db::ParamValue>& values) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->controle) return &values[i];
    return nullptr;
}

}  // namespace

TableCopier::TableCopier(RunContext& run, Lane& lane, const TablePlan& plan, OpenedSource& opened, TableResult& result,
                         const std::string& ownZone)
    : destination_(lane.destination),
      observer_(lane.observer()),
      table_(plan.table),
      target_(plan.target()),
      result_(result),
      ticker_(lane.ticker),
      total_(opened.total),
      stop_(run.stop()),
      transactional_(plan.transactional),
      columns_(insertColumns(plan)),
      values_(columns_.size()),
      clocks_(columns_.size()) {
    std::vector<std::string> names;
    for (const ColumnPlan* column : columns_) {
        names.push_back(column->name);
        if (column->sourceField < 0 && !column->numberedByRun) result_.missingColumns.push_back(column->name);
    }
    // Without a "controle" column the rule fails when a row asks it to rebind one.
    if (plan.controleRule) controle_.emplace(lane.reader, controleValue(columns_, values_), plan.table);
    zone_.setText(ownZone);
    TableTraits traits{transactional_, opened.expected, {}, {}};
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const db::ColumnType type = columns_[i]->type.parameterType();
        if (columns_[i]->destinationClock) {
            forms_.resize(i + 1);
            forms_[i] = kDestinationClockForm;
            valuePointers_.insert(valuePointers_.end(), {&clocks_[i], &zone_, &values_[i]});
            traits.columnTypes.insert(traits.columnTypes.end(), {db::ColumnType::Other, db::ColumnType::Other, type});
        } else {
            valuePointers_.push_back(&values_[i]);
            traits.columnTypes.push_back(type);
        }
    }
    if (!forms_.empty()) forms_.resize(columns_.size());
    // A table without transactions keeps what a failed copy wrote: its rows before, to tell.
    if (!transactional_) rowsBefore_ = db::countRows(destination_, target_).value_or(0);
    // A table whose only column is "idponto" has nothing to bind: its rows go one by one.
    if (!run.options.oneInsertPerRow && !columns_.empty()) {
        traits.valueForms = forms_;
        bulk_.emplace(destination_, target_, names, traits, run.options.bulk);
    } else {
        head_ = db::insertHead(target_, names);
    }
}

void TableCopier::run(SourceRows& rows, std::optional<TableLock>& lock) {
    try {
        rows.forEach([this](const SourceRow& row) { copyRow(row); });
        if (n_ > 0) showCounter(true);
        {
            // The last statements, and MyISAM writing out its table as it is unlocked.
            const StepNotice writing(observer_, "Gravando registros: " + table_);
            if (bulk_) {
                bulk_->finish();
                tally_ = bulk_->tally();
            }
            if (lock) lock->release();
        }
    } catch (...) {
        tellWhatStays();
        throw;
    }
    result_.read = n_;
    result_.inserted = n_ - tally_.refused;
    tellTally();
}

void TableCopier::tellTally() {
    result_.refused = tally_.refused;
    result_.firstRefusal = tally_.firstRefusal;
    result_.adjusted = tally_.adjusted;
    result_.firstWarning = tally_.firstWarning;
}

// The copy failed or was stopped: the rows read so far, and the rows that stay in the table.
// A transaction takes back all of them; a table without one keeps what the server took, which
// a count tells (the link may have lost a statement's answer, not its rows), else the rows it
// acknowledged.
void TableCopier::tellWhatStays() noexcept {
    result_.read = n_;
    long long acknowledged = sentRows_ - tally_.refused;
    if (bulk_) {
        bulk_->abandon();
        tally_ = bulk_->tally();
        acknowledged = static_cast<long long>(bulk_->storedRows()) - rowsBefore_;
    }
    tellTally();
    if (transactional_) return;
    result_.inserted = std::max(0LL, acknowledged);
    try {
        if (const auto now = rowsNowIn()) result_.inserted = std::max(0LL, *now - rowsBefore_);
    } catch (...) {
        // what the server acknowledged is all there is to tell
    }
}

// The table's rows now: on the lane's link, which holds the table, or after that link was lost
// on a link of its own. Nothing when neither can count them.
std::optional<long long> TableCopier::rowsNowIn() {
    // A stop interrupts the link's statements every little while: a count may meet one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            return db::countRows(destination_, target_);
        } catch (const db::BrokenConnection&) {
            break;  // the server let go of the link and of its hold on the table
        } catch (const std::exception&) {
            if (attempt == 2) return std::nullopt;  // the link still holds the table: no other may count
        }
    }
    db::Connection counter("TableCount");
    db::logInSideLink(counter, destination_.linkSettings());
    return db::countRows(counter, target_);
}

// The counter shows once the table's count is in, which a big table's copy does not wait for;
// meanwhile the status tells that it is being counted. The last row's always shows, with the
// true total.
void TableCopier::showCounter(bool last) {
    const std::optional<long long> total = last ? std::optional(total_.wait(stop_)) : total_.ifKnown();
    if (!total) {
        if (!counting_) counting_.emplace(observer_, "Contando registros: " + table_);
        return;
    }
    counting_.reset();
    observer_.progress(table_, n_, *total);
}

void TableCopier::copyRow(const SourceRow& row) {
    ++n_;
    if (ticker_.due()) {
        showCounter();
        ticker_.tickNow();
        stopIfRequested(stop_);
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const ColumnPlan& column = *columns_[i];
        if (column.numberedByRun) {
            values_[i].setInteger(nextNumber_++);
        } else if (column.sourceField < 0) {
            bindColumnValue(column.form, nullptr, values_[i]);
        } else {
            const db::Field field = row.field(column.sourceField);
            bindColumnValue(column.form, &field, values_[i]);
        }
    }
    if (controle_) controle_->apply(row);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!columns_[i]->destinationClock) continue;
        const db::ParamValue& value = values_[i];
        if (value.kind == db::ParamValue::Kind::Text && isServerDateTimeText(value.text))
            clocks_[i].copyText(value.text);
        else
            clocks_[i].clear();
    }
    if (bulk_) {
        bulk_->addRow(valuePointers_);
        return;
    }
    statement_.assign(head_);
    db::appendValueList(statement_, valuePointers_, destination_, forms_);
    sendRow(destination_, statement_, tally_);
    ++sentRows_;
}
}  // namespace conversion
