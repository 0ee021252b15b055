#pragma once
// One lane's part of a split table (SplitTable.h): its branch started on the lane's destination
// link, the key ranges it takes copied as a table's rows are (the same plan, rules and insert
// path), then the branch prepared and ended as the coordinator decides. The coordinator, the
// first branch to join, logs the table's lines, writes the run's mark, commits first, ends what
// branches whose links were lost left prepared, and tells the table's result.

#include <optional>
#include <string>

#include "conversion/Lane.h"
#include "conversion/RunContext.h"
#include "conversion/SplitTable.h"

namespace conversion {

class BranchRun {
public:
    BranchRun(RunContext& run, Lane& lane, SplitTable& split) : run_(run), lane_(lane), split_(split) {}

    // Returns once the lane's part is over. true: this lane was the coordinator, and the table's
    // lines are whole. A failure leaves once the branch is ended as far as its link allows.
    bool run();
    // Whether this lane took the first branch, whose lines the table's are.
    bool coordinator() const { return branch_ == 0; }

private:
    enum class State { None, Active, Idle, Prepared, Ended };

    void copyPart(const KeyRange& first);
    void prepare();
    bool coordinate();
    void follow();
    void abandon() noexcept;
    void rollBackOrphans() noexcept;
    void end(bool commit);

    RunContext& run_;
    Lane& lane_;
    SplitTable& split_;
    int branch_ = -1;
    BranchId id_;
    State state_ = State::None;
    TableResult share_;
};

}  // namespace conversion
