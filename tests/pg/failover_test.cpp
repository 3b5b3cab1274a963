// A primary with a synchronous streaming standby; the desk names both hosts and asks for
// the writable one. The primary dies, the standby is promoted, and the desk carries on
// with unchanged settings; every update it saw acknowledged is on the new primary.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/Queries.h"
#include "rdb/pg/PgSchema.h"
#include "tests/support/Fixture.h"
#include "tests/support/PgCluster.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

bool WaitFor(const PgCluster& cluster, const std::string& sql, const std::string& want, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            const Rows rows = cluster.Rows(sql);
            if (!rows.empty() && rows[0][0] == want) return true;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(PgFailover, TheDeskCarriesOnOnThePromotedStandbyWithEveryAcknowledgedUpdate) {
    PgCluster primary;
    PgCluster::Options p;
    p.confLines = {"synchronous_commit = on"};
    p.hbaLines = {"local replication all trust"};
    ASSERT_TRUE(primary.Start(p)) << primary.ErrorText();
    primary.CreateLogin("fo_desk", "fo-pw");
    primary.Exec("CREATE DATABASE fo OWNER fo_desk");
    {
        std::string error, message;
        rdb::pg::ConnPtr conn = rdb::pg::Connect(
            "postgresql://fo_desk:fo-pw@127.0.0.1:" + std::to_string(primary.Port()) + "/fo", 30000, &error);
        ASSERT_TRUE(conn) << error;
        ASSERT_EQ(rdb::pg::EnsureSchema(conn.get(), &message), rdb::pg::InitResult::Created) << message;
        ASSERT_TRUE(rdb::pg::Command(conn.get(),
                                     "INSERT INTO SERVICE_INFO (SVC_ID, SVC_NM, USER_ID) VALUES (101, '상담', 'demo'); "
                                     "INSERT INTO RST_INB (SVC_ID, USER_ID, DIAL_DATE, DIAL_TIME, IS_CALLBACK) "
                                     "SELECT 101, 'demo', '20261201', '090000', '1' FROM generate_series(1, 40)",
                                     &error))
            << error;
    }
    PgCluster standby;
    PgCluster::Options s;
    s.baseBackupFrom = "host=" + primary.Dir() + " port=" + std::to_string(primary.Port()) +
                       " user=postgres application_name=standby1";
    ASSERT_TRUE(standby.Start(s)) << standby.ErrorText();
    // From now on nothing is acknowledged before the standby has it (set only now: with no
    // standby yet, every commit would wait).
    primary.Exec("ALTER SYSTEM SET synchronous_standby_names = 'standby1'");
    primary.Exec("SELECT pg_reload_conf()");
    ASSERT_TRUE(WaitFor(primary, "SELECT sync_state FROM pg_stat_replication WHERE application_name = 'standby1'",
                        "sync", 30));

    const std::string desk = "postgresql://fo_desk:fo-pw@127.0.0.1:" + std::to_string(primary.Port()) + ",127.0.0.1:" +
                             std::to_string(standby.Port()) + "/fo?target_session_attrs=read-write";
    EnvSession session(desk);
    std::vector<int> acknowledged;
    for (int id = 1; id <= 20; ++id)
        if (session.Env().ExecuteSQL(sql::UpdateCommentSql("before " + std::to_string(id), std::to_string(id))))
            acknowledged.push_back(id);
    EXPECT_EQ(acknowledged.size(), 20u);

    ASSERT_TRUE(primary.Stop("immediate"));
    standby.Exec("SELECT pg_promote(true, 60)");
    ASSERT_TRUE(WaitFor(standby, "SELECT pg_is_in_recovery()", "f", 60));

    // The same session, the same address: the next calls reach the new primary.
    EXPECT_EQ(QueryRows(session.Env(), sql::NewCountSql("101", "20261201", "20261201", "")), (Rows{{"40"}}));
    for (int id = 21; id <= 40; ++id) {
        EXPECT_TRUE(session.Env().ExecuteSQL(sql::UpdateCommentSql("after " + std::to_string(id), std::to_string(id))));
        acknowledged.push_back(id);
    }
    for (int id : acknowledged) {
        const std::string want = (id <= 20 ? "before " : "after ") + std::to_string(id);
        EXPECT_EQ(standby.Rows("SELECT COMMENT FROM RST_INB WHERE ACS_ID = " + std::to_string(id), "fo"), (Rows{{want}}))
            << id;
    }
}

}  // namespace
