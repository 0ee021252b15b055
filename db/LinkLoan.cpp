/*
 * The loan's constructor hands every link over and its destructor adopts them back. A Hold does
 * the reverse on the borrower's thread and keeps a reference to the loan's vector.
 */
#include "db/LinkLoan.h"

#include <utility>

namespace db {

LinkLoan::LinkLoan(std::vector<Connection*> links) : links_(std::move(links)) {
    for (Connection* link : links_) link->handOver();
}

LinkLoan::~LinkLoan() {
    for (Connection* link : links_) link->adopt();
}

LinkLoan::Hold::Hold(const std::vector<Connection*>& links) : links_(links) {
    for (Connection* link : links_) link->adopt();
}

LinkLoan::Hold::~Hold() {
    for (Connection* link : links_) link->handOver();
}

}  // namespace db
