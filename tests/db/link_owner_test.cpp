// A link has one owner at a time: the thread that uses it first, or another while that one lends it
// (db::LinkLoan). Every build stops the program when another thread uses the link, the default
// build (NDEBUG) too: the death tests below run in each, and fail where the check is missing.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "db/Connection.h"
#include "db/LinkLoan.h"

namespace {

// A link's escaping works without a login, which makes it the lightest use of the link.
void use(db::Connection& link) {
    std::string out;
    link.appendEscaped(out, "it's");
    EXPECT_EQ(out, "it\\'s");
}

// Lent, used by the borrower, back with the owner; and lent again.
TEST(LinkOwner, LentLinkIsUsedByTheBorrowingThreadAndComesBackEachTime) {
    db::Connection link("ConexaoPortaria");
    use(link);
    for (int round = 0; round < 2; ++round) {
        {
            const db::LinkLoan loan({&link});
            std::thread worker([&] {
                const db::LinkLoan::Hold hold = loan.borrow();
                use(link);
            });
            worker.join();
        }
        use(link);
    }
}

TEST(LinkOwner, UnusedLinkIsTheFirstUsersOwn) {
    db::Connection link("ConexaoVelmora");  // made here, used only by the worker
    std::thread worker([&] { use(link); });
    worker.join();
}

class LinkOwnerDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LinkOwnerDeathTest, AnotherThreadsUseStopsTheProgram) {
    EXPECT_DEATH(
        {
            db::Connection link("ConexaoPortaria");
            use(link);
            std::thread stranger([&] { use(link); });
            stranger.join();
        },
        "db::Connection ConexaoPortaria: link used on a thread that does not own it");
}

TEST_F(LinkOwnerDeathTest, OwnersUseWhileTheLinkIsLentStopsTheProgram) {
    EXPECT_DEATH(
        {
            db::Connection link("ConexaoPortaria");
            use(link);
            const db::LinkLoan loan({&link});
            use(link);
        },
        "link used after it was handed over, before a thread adopted it");
}

TEST_F(LinkOwnerDeathTest, SecondBorrowerWhileTheFirstHoldsTheLinkStopsTheProgram) {
    EXPECT_DEATH(
        {
            db::Connection link("ConexaoVelmora");
            use(link);
            const db::LinkLoan loan({&link});
            std::thread first([&] {
                const db::LinkLoan::Hold hold = loan.borrow();
                std::thread second([&] { const db::LinkLoan::Hold other = loan.borrow(); });
                second.join();
            });
            first.join();
        },
        "db::Connection ConexaoVelmora: link adopted while another thread owns it");
}

}  // namespace
