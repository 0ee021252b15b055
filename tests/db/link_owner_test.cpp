// A link has one owner at a time: the thread that uses it first, until it hands the link over and
// another adopts it. Builds without NDEBUG stop the program when another thread uses the link; the
// death tests below exist only there (the sanitizer builds are Debug builds).

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "db/Connection.h"

namespace {

// A link's escaping works without a login, which makes it the lightest use of the link.
void use(db::Connection& link) {
    std::string out;
    link.appendEscaped(out, "it's");
    EXPECT_EQ(out, "it\\'s");
}

TEST(LinkOwner, HandedOverLinkIsUsedByTheAdoptingThreadAndComesBack) {
    db::Connection link("ConexaoPortaria");
    use(link);
    link.handOver();
    std::thread worker([&] {
        link.adopt();
        use(link);
        link.handOver();
    });
    worker.join();
    link.adopt();
    use(link);
}

TEST(LinkOwner, UnusedLinkIsTheFirstUsersOwn) {
    db::Connection link("ConexaoVelmora");  // made here, used only by the worker
    std::thread worker([&] { use(link); });
    worker.join();
}

#ifndef NDEBUG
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

TEST_F(LinkOwnerDeathTest, UseAfterHandingOverStopsTheProgram) {
    EXPECT_DEATH(
        {
            db::Connection link("ConexaoPortaria");
            use(link);
            link.handOver();
            use(link);
        },
        "link used after it was handed over, before a thread adopted it");
}

TEST_F(LinkOwnerDeathTest, AdoptingAnOwnedLinkStopsTheProgram) {
    EXPECT_DEATH(
        {
            db::Connection link("ConexaoVelmora");
            use(link);
            std::thread stranger([&] { link.adopt(); });
            stranger.join();
        },
        "db::Connection ConexaoVelmora: link adopted while another thread owns it");
}
#endif

}  // namespace
