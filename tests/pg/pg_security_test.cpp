// One database, many customers: after rdbcli --init as a superuser and --add-customer, a
// desk login sees and changes only its own customer's rows, whatever statement it sends,
// cannot change the schema, and the feed inserts requests without reading the users.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/LoginCheck.h"
#include "data/Queries.h"
#include "platform/MessageBox.h"
#include "res/Strings.h"
#include "tests/support/Fixture.h"
#include "tests/support/PgCluster.h"
#include "tests/support/StatementServer.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// rdbcli with `input` on its standard input; exit code and everything it printed.
std::pair<int, std::string> Cli(const std::vector<std::string>& args, const std::string& input = "") {
    std::string cmd = "printf '%s\\n' " + Quote(input) + " | " + Quote(RDBCLI_PATH);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return {-1, ""};
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A locked-down copy of the fixture with desk logins for `demo` (A) and `other` (B).
class PgSecurity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = StartStatementServer(ServerKind::Postgres).release();
        const std::string address = server_->Address();
        db_ = address.substr(address.rfind('/') + 1);
        PgCluster& c = SharedPgCluster();
        auto [code, out] = Cli({"--init", c.AdminUri(db_)});
        ASSERT_EQ(code, 0) << out;
        ASSERT_NE(out.find("row-level security"), std::string::npos) << out;
        // Twice: a second run changes nothing and does not fail.
        ASSERT_EQ(Cli({"--init", c.AdminUri(db_)}).first, 0);
        ASSERT_EQ(Cli({"--add-customer", c.AdminUri(db_), "demo", "cust_a"}, "pa'ss:1").first, 0);
        ASSERT_EQ(Cli({"--add-customer", c.AdminUri(db_), "other", "cust_b"}, "pb-2").first, 0);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static std::string DeskA() {
        return "postgresql://cust_a:pa%27ss%3A1@127.0.0.1:" + std::to_string(SharedPgCluster().Port()) + "/" + db_;
    }
    static Rows Admin(const std::string& sql) { return SharedPgCluster().Rows(sql, db_); }

    static StatementServer* server_;
    static std::string db_;
};
StatementServer* PgSecurity::server_ = nullptr;
std::string PgSecurity::db_;

TEST_F(PgSecurity, ADeskSeesNoneOfAnotherCustomersRowsFromAnyStatement) {
    EnvSession session(DeskA(), "", "");
    CKestrimEnv& env = session.Env();
    platform::ScriptedMessages boxes;
    int owner = 0;
    EXPECT_EQ(CheckLogin(env, "other", "opw", &owner), LoginResult::NotRegistered);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, res::kMsgUnregisteredUser);
    EXPECT_EQ(CheckLogin(env, "김상담@other", "zz", &owner), LoginResult::NotRegistered);
    ASSERT_EQ(CheckLogin(env, "demo", "pw", &owner), LoginResult::Accepted);

    // Its own rows are there: the policies hide B's rows, not everything.
    EXPECT_EQ(QueryRows(env, sql::NewCountSql("101", kDay1, kDay3, "")), (Rows{{"4"}}));
    EXPECT_EQ(QueryRows(env, sql::AgentListSql("demo")).size(), 2u);
    EXPECT_FALSE(QueryRows(env, sql::CallbackRateSql("demo", kDay1, kDay3)).empty());

    EXPECT_EQ(QueryRows(env, sql::NewCountSql("201", kDay1, kDay3, "")), (Rows{{"0"}}));
    for (sql::ListKind kind : {sql::ListKind::Unprocessed, sql::ListKind::Processed, sql::ListKind::All}) {
        EXPECT_TRUE(QueryRows(env, sql::CallbackListSql(false, kind, "201", kDay1, kDay3, "")).empty());
        EXPECT_TRUE(QueryRows(env, sql::CallbackListSql(true, kind, "201", kDay1, kDay3, "")).empty());
    }
    EXPECT_TRUE(QueryRows(env, sql::ServiceComboSql("other")).empty());
    EXPECT_TRUE(QueryRows(env, sql::DenyListSql(kDay1, kDay3, sql::kAllServicesId, "other")).empty());
    EXPECT_TRUE(QueryRows(env, sql::DenyListSql(kDay1, kDay3, "201", "other")).empty());
    EXPECT_TRUE(QueryRows(env, sql::AgentListSql("other")).empty());
    EXPECT_TRUE(QueryRows(env, sql::AgentNamesSql("other")).empty());
    EXPECT_TRUE(QueryRows(env, sql::AgentExistsSql("other", "김상담")).empty());
    EXPECT_TRUE(QueryRows(env, sql::DistStatusSql("other", kDay1, kDay3)).empty());
    // The rate function runs with the desk's rights: B's user ID reports nothing.
    EXPECT_TRUE(QueryRows(env, sql::CallbackRateSql("other", kDay1, kDay3)).empty());
    // Passwords: only A's own, whatever the statement asks for.
    EXPECT_EQ(QueryRows(env, "select USER_ID, PASSWORD from USER_INFO order by USER_ID"), (Rows{{"demo", "pw"}}));
    EXPECT_TRUE(QueryRows(env, "select PASSWORD from USER_AGENT_INFO where USER_ID <> 'demo'").empty());
    EXPECT_TRUE(QueryRows(env, "select count(*) from RST_INB where USER_ID <> 'demo'") == (Rows{{"0"}}));
}

TEST_F(PgSecurity, UpdatesAndDeletesAimedAtAnotherCustomerChangeNothing) {
    const Rows before = Admin("SELECT ACS_ID, IS_PRINT, COMMENT, AGENT_NM FROM RST_INB WHERE USER_ID = 'other' ORDER BY 1");
    const Rows agentsBefore = Admin("SELECT SEQ_NO, PASSWORD, DIST_COUNT FROM USER_AGENT_INFO WHERE USER_ID = 'other'");
    ASSERT_EQ(agentsBefore.size(), 1u);
    const int seq = std::stoi(agentsBefore[0][0]);
    {
        platform::ScriptedMessages boxes;
        EnvSession session(DeskA(), "demo", "");
        CKestrimEnv& env = session.Env();
        env.ExecuteSQL(sql::MarkProcessedSql("12"));
        env.ExecuteSQL(sql::UpdateCommentSql("A was here", "12"));
        env.ExecuteSQL(sql::UpdateAgentSql("이상담", "13"));
        env.ExecuteSQL(sql::AgentUpdateSql("stolen", 99, seq));
        env.ExecuteSQL(sql::AgentDeleteSql(seq));
        env.ExecuteSQL("delete from RST_INB where ACS_ID in (12, 13)");
        // Moving its own row to B, or adding rows for B, is refused outright.
        EXPECT_FALSE(env.ExecuteSQL("update RST_INB set USER_ID = 'other' where ACS_ID = 1"));
        EXPECT_FALSE(env.ExecuteSQL(sql::AgentInsertSql("other", "침입자", "x", 1)));
        // A's own update still lands.
        EXPECT_TRUE(env.ExecuteSQL(sql::UpdateCommentSql("mine", "3")));
    }
    EXPECT_EQ(Admin("SELECT ACS_ID, IS_PRINT, COMMENT, AGENT_NM FROM RST_INB WHERE USER_ID = 'other' ORDER BY 1"), before);
    EXPECT_EQ(Admin("SELECT SEQ_NO, PASSWORD, DIST_COUNT FROM USER_AGENT_INFO WHERE USER_ID = 'other'"), agentsBefore);
    EXPECT_EQ(Admin("SELECT USER_ID FROM RST_INB WHERE ACS_ID = 1"), (Rows{{"demo"}}));
    EXPECT_EQ(Admin("SELECT COMMENT FROM RST_INB WHERE ACS_ID = 3"), (Rows{{"mine"}}));
}

TEST_F(PgSecurity, NoDeskChangesTheSchemaAndTheFeedCannotReadUsers) {
    std::string error;
    rdb::pg::ConnPtr a = rdb::pg::Connect(DeskA(), 30000, &error);
    ASSERT_TRUE(a) << error;
    for (const char* ddl :
         {"CREATE TABLE stash (x int)", "CREATE TEMP TABLE stash (x int)", "DROP TABLE RST_INB",
          "ALTER TABLE RST_INB DISABLE ROW LEVEL SECURITY", "ALTER TABLE USER_INFO ADD COLUMN x int",
          "TRUNCATE RST_INB", "DROP POLICY desk_rows ON RST_INB",
          "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'SELECT 1'", "SET ROLE orvanta_owner",
          "DELETE FROM orvanta_customer", "UPDATE orvanta_customer SET USER_ID = 'other'"}) {
        EXPECT_FALSE(rdb::pg::Command(a.get(), ddl, &error)) << ddl;
    }
    EXPECT_EQ(Admin("SELECT rolpassword LIKE 'SCRAM-SHA-256$%' FROM pg_authid WHERE rolname = 'cust_a'"),
              (Rows{{"t"}}));
    // An existing role that is not this customer's desk login is never taken over.
    EXPECT_NE(Cli({"--add-customer", SharedPgCluster().AdminUri(db_), "demo", "postgres"}, "x").first, 0);
    EXPECT_NE(Cli({"--add-customer", SharedPgCluster().AdminUri(db_), "demo", "cust_b"}, "x").first, 0);

    SharedPgCluster().Exec("DROP ROLE IF EXISTS feeder; CREATE ROLE feeder LOGIN PASSWORD 'feed-pw' IN ROLE orvanta_feed");
    rdb::pg::ConnPtr feed = rdb::pg::Connect(
        "postgresql://feeder:feed-pw@127.0.0.1:" + std::to_string(SharedPgCluster().Port()) + "/" + db_, 30000, &error);
    ASSERT_TRUE(feed) << error;
    const std::string insert =
        "INSERT INTO RST_INB (SVC_ID, USER_ID, RECV_PHONE, CALLER_ID, DIAL_DATE, DIAL_TIME, IS_CALLBACK) "
        "VALUES ($1, $2, '0212345678', '01012345678', '20261204', '101010', '1') RETURNING ACS_ID";
    EXPECT_TRUE(rdb::pg::Exec(feed.get(), insert, {"201", "other"}, &error)) << error;
    EXPECT_TRUE(rdb::pg::Exec(feed.get(), insert, {"101", "demo"}, &error)) << error;
    // A request naming one customer's service under another customer is refused.
    EXPECT_FALSE(rdb::pg::Exec(feed.get(), insert, {"201", "demo"}, &error));
    EXPECT_FALSE(rdb::pg::Exec(feed.get(), "SELECT PASSWORD FROM USER_INFO", {}, &error));
    EXPECT_FALSE(rdb::pg::Exec(feed.get(), "SELECT CALLER_ID FROM RST_INB", {}, &error));
    EXPECT_EQ(Admin("SELECT count(*) FROM RST_INB WHERE DIAL_DATE = '20261204'"), (Rows{{"2"}}));
}

// An older or upgraded database still lets PUBLIC create in schema public (PostgreSQL 15
// no longer grants that by default): --init takes it away again, so a desk creates no table
// and no function anywhere, in that schema, a temporary one or a new one of its own.
TEST(PgLegacyGrants, InitOnADatabaseWherePublicMayCreateLeavesDesksUnableToCreate) {
    PgCluster& c = SharedPgCluster();
    const std::string db = "legacy_public_create";
    c.Exec("DROP DATABASE IF EXISTS " + db);
    c.Exec("CREATE DATABASE " + db);
    c.Exec("GRANT CREATE ON SCHEMA public TO PUBLIC", db);
    ASSERT_EQ(c.Rows("SELECT has_schema_privilege('public', 'public', 'CREATE')", db), (Rows{{"t"}}));
    auto [code, out] = Cli({"--init", c.AdminUri(db)});
    ASSERT_EQ(code, 0) << out;
    c.Exec("DROP ROLE IF EXISTS legacy_desk; CREATE ROLE legacy_desk LOGIN PASSWORD 'ld-pw' IN ROLE orvanta_desk");
    {
        std::string error;
        rdb::pg::ConnPtr desk = rdb::pg::Connect(
            "postgresql://legacy_desk:ld-pw@127.0.0.1:" + std::to_string(c.Port()) + "/" + db, 30000, &error);
        ASSERT_TRUE(desk) << error;
        for (const char* ddl :
             {"CREATE TABLE stash (x int)", "CREATE TABLE public.stash (x int)", "CREATE TEMP TABLE stash (x int)",
              "CREATE VIEW public.peek AS SELECT 1", "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'SELECT 1'",
              "CREATE FUNCTION public.f() RETURNS int LANGUAGE sql AS 'SELECT 1'",
              "CREATE FUNCTION pg_temp.f() RETURNS int LANGUAGE sql AS 'SELECT 1'", "CREATE SCHEMA mine"}) {
            EXPECT_FALSE(rdb::pg::Command(desk.get(), ddl, &error)) << ddl;
        }
        // The refusals are the server's, not a broken connection's.
        EXPECT_TRUE(rdb::pg::Exec(desk.get(), "SELECT 1", {}, &error)) << error;
    }
    EXPECT_EQ(c.Rows("SELECT nspname FROM pg_namespace WHERE has_schema_privilege('legacy_desk', oid, 'CREATE')", db),
              Rows{});
    c.Exec("DROP DATABASE " + db + " WITH (FORCE)");
    c.Exec("DROP ROLE legacy_desk");
}

}  // namespace
