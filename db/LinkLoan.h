#pragma once
// Links lent by the thread that owns them to another thread for a while, as one scoped object: the
// loan is made on the owner's thread (the links are let go), the borrower holds them for its work
// through borrow() (they are its own until what borrow() returns goes), and the owner has them
// back when the loan ends. Made and ended on the owner's thread; borrowed on one other thread at a
// time, and returned before the loan ends (the borrower's thread joined first).

#include <vector>

#include "db/Connection.h"

namespace db {

class LinkLoan {
public:
    // The calling thread, which owns `links`, lets them go.
    explicit LinkLoan(std::vector<Connection*> links);
    // The calling thread owns them again.
    ~LinkLoan();
    LinkLoan(const LinkLoan&) = delete;
    LinkLoan& operator=(const LinkLoan&) = delete;

    // The borrower's hold on the links: its thread owns them while this lives, and lets them go
    // again when it goes.
    class Hold {
    public:
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        friend class LinkLoan;
        explicit Hold(const std::vector<Connection*>& links);
        const std::vector<Connection*>& links_;
    };

    // On the borrowing thread, for as long as it works on the links.
    [[nodiscard]] Hold borrow() const { return Hold(links_); }

private:
    std::vector<Connection*> links_;
};

}  // namespace db
