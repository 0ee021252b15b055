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
#include "values/Text.h"

namespace conversion {

namespace {

// One destination column resolved for the whole table: how its value is read and from where.
struct ColumnBinding {
    ColumnForm form;
    int sourceField;  // -1: the source table lacks the column
    bool destinationClock = false;  // see ColumnPlan
};

// While a table's session is on UTC for its instants, a wall clock bound for a TIMESTAMP column is
// read in the session's own zone, converted by the server: the first value is the bound text when it
// is a date-time, else NULL (no conversion, no warning), the second the zone, the third the bound
// value as it is, which then goes as before. The cast keeps a fraction of a second that a prepared
// statement would otherwise cut.
constexpr const char* kDestinationClockForm = "coalesce(convert_tz(cast(? as datetime(6)),?,'+00:00'),?)";

// The plan's forms and source fields, one per column that takes part, in the insert's order.
std::vector<ColumnBinding> resolveBindings(const TablePlan& plan) {
    std::vector<ColumnBinding> bindings;
    for (const ColumnPlan& column : plan.columns)
        if (column.takesPart) bindings.push_back({column.form(), column.sourceField, column.destinationClock});
    return bindings;
}

// The row's values, one per binding, in column order.
void bindRow(const std::vector<ColumnBinding>& bindings, const SourceRow& source, std::vector<db::ParamValue>& values) {
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const ColumnBinding& binding = bindings[i];
        if (binding.sourceField < 0) {
            bindColumnValue(binding.form, nullptr, values[i]);
        } else {
            const db::Field field = source.field(binding.sourceField);
            bindColumnValue(binding.form, &field, values[i]);
        }
    }
}

// The value the "controle" rule rebinds: that of the plan's "controle" column among the columns the
// insert names; none when the table has no such column.
db::ParamValue* controleValue(const TablePlan& plan, std::vector<db::ParamValue>& values) {
    std::size_t value = 0;
    for (const ColumnPlan& column : plan.columns) {
        if (!column.takesPart) continue;
        if (column.controle) return &values[value];
        ++value;
    }
    return nullptr;
}

// One table's copy: its columns resolved once, then every source row bound and inserted.
class TableCopier {
public:
    // ownZone: the destination session's own zone, for wall clocks into TIMESTAMP columns while the
    // session is on UTC (see UtcSession).
    TableCopier(db::Query& source, db::Connection& destination, RunObserver& observer, Ticker& ticker,
                const TablePlan& plan, const InsertStatement& statement, const CopyOptions& options,
                TableTraits traits, RowTotal& total, TableResult& result, const std::string& ownZone)
        : source_(source),
          destination_(destination),
          observer_(observer),
          table_(plan.table),
          result_(result),
          ticker_(ticker),
          total_(total),
          stop_(options.stop),
          transactional_(traits.transactional),
          bindings_(resolveBindings(plan)),
          values_(bindings_.size()),
          clocks_(bindings_.size()) {
        std::vector<std::string> names;
        for (const InsertColumn& column : statement.columns) names.push_back(column.name);
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].sourceField < 0) result_.missingColumns.push_back(names[i]);
        // Without a "controle" column the rule fails when a row asks it to rebind one.
        if (plan.controleRule) controle_.emplace(source_, controleValue(plan, values_));
        zone_.setText(ownZone);
        std::vector<db::ColumnType> types;  // per value
        for (std::size_t i = 0; i < bindings_.size(); ++i) {
            const db::ColumnType type = statement.columns[i].type.parameterType();
            if (bindings_[i].destinationClock) {
                forms_.resize(i + 1);
                forms_[i] = kDestinationClockForm;
                valuePointers_.insert(valuePointers_.end(), {&clocks_[i], &zone_, &values_[i]});
                types.insert(types.end(), {db::ColumnType::Other, db::ColumnType::Other, type});
            } else {
                valuePointers_.push_back(&values_[i]);
                types.push_back(type);
            }
        }
        if (!forms_.empty()) forms_.resize(bindings_.size());
        // A table without transactions keeps what a failed copy wrote: its rows before, to tell.
        if (!transactional_) rowsBefore_ = countRows(destination_, table_).value_or(0);
        // A table whose only column is "idponto" has nothing to bind: its rows go one by one.
        if (!options.oneInsertPerRow && !statement.columns.empty()) {
            traits.columnTypes = std::move(types);
            traits.valueForms = forms_;
            bulk_.emplace(destination_, table_, names, traits, options.bulk);
        } else {
            head_ = db::insertHead(table_, names);
        }
    }

    // Copies every row, then lets the table go (`lock`: a table without transactions held since
    // before its delete); a failure leaves (the table's transaction, if any, is then rolled back).
    void run(SourceRows& rows, std::optional<TableLock>& lock) {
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

private:
    void tellTally() {
        result_.refused = tally_.refused;
        result_.firstRefusal = tally_.firstRefusal;
        result_.adjusted = tally_.adjusted;
        result_.firstWarning = tally_.firstWarning;
    }

    // The copy failed or was stopped: the rows read so far, and the rows that stay in the table.
    // A transaction takes back all of them; a table without one keeps what the server took, which
    // a count tells (the link may have lost a statement's answer, not its rows), else the rows it
    // acknowledged.
    void tellWhatStays() noexcept {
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

    // The table's rows now: on the run's link, which holds the table, or after that link was lost
    // on a link of its own. Nothing when neither can count them.
    std::optional<long long> rowsNowIn() {
        // A stop interrupts the link's statements every little while: a count may meet one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                return countRows(destination_, table_);
            } catch (const db::BrokenConnection&) {
                break;  // the server let go of the link and of its hold on the table
            } catch (const std::exception&) {
                if (attempt == 2) return std::nullopt;  // the link still holds the table: no other may count
            }
        }
        db::LinkSettings settings = destination_.linkSettings();
        settings.connectTimeoutSeconds = 5;
        db::Connection counter("TableCount");
        counter.setLinkSettings(settings);
        counter.connect();
        // A server that has not noticed the lost link yet may still hold the table for it.
        counter.executeStatement("set session lock_wait_timeout = 5");
        return countRows(counter, table_);
    }

    static std::optional<long long> countRows(db::Connection& link, const std::string& table) {
        const auto rows = link.textRows("select count(*) from " + db::quoteIdentifier(table));
        if (rows.empty() || rows.front().empty() || !rows.front().front()) return std::nullopt;
        return std::stoll(*rows.front().front());
    }

    // The counter shows once the table's count is in, which a big table's copy does not wait for;
    // meanwhile the status tells that it is being counted. The last row's always shows, with the
    // true total.
    void showCounter(bool last = false) {
        const std::optional<long long> total = last ? std::optional(total_.wait(stop_)) : total_.ifKnown();
        if (!total) {
            if (!counting_) counting_.emplace(observer_, "Contando registros: " + table_);
            return;
        }
        counting_.reset();
        observer_.progress(table_, n_, *total);
    }

    void copyRow(const SourceRow& row) {
        ++n_;
        if (ticker_.due()) {
            showCounter();
            ticker_.tickNow();
            stopIfRequested(stop_);
        }
        bindRow(bindings_, row, values_);
        if (controle_) controle_->apply(row);
        for (std::size_t i = 0; i < bindings_.size(); ++i) {
            if (!bindings_[i].destinationClock) continue;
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

    db::Query& source_;
    db::Connection& destination_;
    RunObserver& observer_;
    const std::string& table_;
    TableResult& result_;
    Ticker& ticker_;
    RowTotal& total_;
    const StopRequest* stop_;
    const bool transactional_;
    long long rowsBefore_ = 0;  // without transactions: the table's rows before its copy
    long long sentRows_ = 0;  // one row at a time: the rows the server answered
    const std::vector<ColumnBinding> bindings_;
    std::vector<db::ParamValue> values_;  // the row's values, in column order
    std::vector<db::ParamValue> clocks_;  // per column: a wall clock to convert (destinationClock only)
    db::ParamValue zone_;  // the zone it is read in
    db::ValueForms forms_;  // none unless a column has a wall clock to convert
    std::vector<const db::ParamValue*> valuePointers_;  // one per marker
    std::optional<ControleRule> controle_;  // only in "pontos"
    std::optional<StepNotice> counting_;    // while the counter waits for the table's count
    std::optional<BulkWriter> bulk_;
    std::string head_;       // one row at a time: "insert into `T`(`a`,`b`) values "
    std::string statement_;  // one row's insert, its memory reused row after row
    InsertTally tally_;
    long long n_ = 0;
};

}  // namespace

void copyTableRows(SourceRows& rows, std::optional<TableLock>& lock, db::Query& source,
                   db::Connection& destination, RunObserver& observer, Ticker& ticker, const TablePlan& plan, const InsertStatement& statement,
                   const CopyOptions& options, TableTraits traits, RowTotal& total, TableResult& result,
                   const std::string& ownZone) {
    TableCopier(source, destination, observer, ticker, plan, statement, options, traits, total, result, ownZone)
        .run(rows, lock);
}

}  // namespace conversion
