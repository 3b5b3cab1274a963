// One database, many customers: after rdbcli --init as a superuser and --add-customer, a
// desk login sees and changes only its own customer's rows, whatever statement it sends,
// cannot change the schema, and the feed inserts requests without reading the users.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/LoginCheck.h"
#include "data/Queries.h"
#include "platform/MessageBox.h"
#include "res/Strings.h"
#include "tests/support/Fixture.h"
#include "tests/support/PgCluster.h"
#include "tests/support/StatementServer.h"
#include "tests/support/ScriptedMessages.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char kFeedInsert[] =
    "INSERT INTO RST_INB (SVC_ID, USER_ID, RECV_PHONE, CALLER_ID, DIAL_DATE, DIAL_TIME, IS_CALLBACK) "
    "VALUES ($1, $2, '0212345678', '01012345678', '20261204', '101010', '1') RETURNING ACS_ID";

// The first "rows=N" of a plan: the planner's estimate for the statement.
long EstimatedRows(PGconn* conn, const std::string& sql) {
    std::string error;
    rdb::pg::ResultPtr r = rdb::pg::Exec(conn, "EXPLAIN " + sql, {}, &error);
    if (!r || PQntuples(r.get()) == 0) return -1;
    const std::string line = PQgetvalue(r.get(), 0, 0);
    const size_t at = line.find("rows=");
    return at == std::string::npos ? -1 : std::atol(line.c_str() + at + 5);
}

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
    static std::string DeskB() {
        return "postgresql://cust_b:pb-2@127.0.0.1:" + std::to_string(SharedPgCluster().Port()) + "/" + db_;
    }
    static Rows Admin(const std::string& sql) { return SharedPgCluster().Rows(sql, db_); }
    static rdb::pg::ConnPtr Login(const std::string& uri) {
        std::string error;
        rdb::pg::ConnPtr c = rdb::pg::Connect(uri, 30000, &error);
        EXPECT_TRUE(c) << error;
        return c;
    }
    // A feed login created the way the README says, then given its limits by --init.
    static std::string Feed(const std::string& name) {
        SharedPgCluster().Exec("DROP ROLE IF EXISTS " + name + "; CREATE ROLE " + name +
                               " LOGIN PASSWORD 'feed-pw' IN ROLE orvanta_feed");
        EXPECT_EQ(Cli({"--init", SharedPgCluster().AdminUri(db_)}).first, 0);
        return "postgresql://" + name + ":feed-pw@127.0.0.1:" + std::to_string(SharedPgCluster().Port()) + "/" + db_;
    }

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
    const std::string insert = kFeedInsert;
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

// The desk's own writes still work; everything else that would let A choose keys, squat on
// a service, lock a table, store large objects, take the operators' lock or read other
// sessions is refused, and B and the feed keep working.
TEST_F(PgSecurity, ADeskLoginHoldsOnlyWhatItsStatementsUse) {
    {
        platform::ScriptedMessages boxes;
        EnvSession session(DeskA(), "demo", "");
        CKestrimEnv& env = session.Env();
        EXPECT_TRUE(env.ExecuteSQL(sql::MarkProcessedSql("3")));
        EXPECT_TRUE(env.ExecuteSQL(sql::UpdateAgentSql("김상담", "3")));
        EXPECT_TRUE(env.ExecuteSQL(sql::AgentInsertSql("demo", "새상담", "np", 2)));
        const Rows added = Admin("SELECT SEQ_NO FROM USER_AGENT_INFO WHERE AGENT_NM = '새상담'");
        ASSERT_EQ(added.size(), 1u);
        const int seq = std::stoi(added[0][0]);
        EXPECT_TRUE(env.ExecuteSQL(sql::AgentUpdateSql("np2", 5, seq)));
        EXPECT_EQ(Admin("SELECT PASSWORD, DIST_COUNT FROM USER_AGENT_INFO WHERE SEQ_NO = " + added[0][0]),
                  (Rows{{"np2", "5"}}));
        EXPECT_TRUE(env.ExecuteSQL(sql::AgentDeleteSql(seq)));
        EXPECT_TRUE(Admin("SELECT 1 FROM USER_AGENT_INFO WHERE AGENT_NM = '새상담'").empty());
    }
    EXPECT_EQ(Admin("SELECT IS_PRINT, AGENT_NM FROM RST_INB WHERE ACS_ID = 3"), (Rows{{"1", "김상담"}}));

    rdb::pg::ConnPtr a = Login(DeskA());
    ASSERT_TRUE(a);
    std::string error;
    for (const char* table : {"RST_INB", "SERVICE_INFO", "USER_INFO"})
        for (const char* mode : {"ACCESS EXCLUSIVE", "EXCLUSIVE", "SHARE", "SHARE ROW EXCLUSIVE"}) {
            const std::string lock = std::string("BEGIN; LOCK TABLE ") + table + " IN " + mode + " MODE";
            EXPECT_FALSE(rdb::pg::Command(a.get(), lock, &error)) << lock;
            rdb::pg::Command(a.get(), "ROLLBACK", nullptr);
        }
    for (const char* refused : {
             "INSERT INTO RST_INB (SVC_ID, USER_ID, DIAL_DATE, DIAL_TIME) VALUES (101, 'demo', '20261201', '1')",
             "INSERT INTO RST_INB (ACS_ID, SVC_ID, USER_ID, DIAL_DATE, DIAL_TIME) "
             "VALUES (900001, 101, 'demo', '20261201', '1')",
             "INSERT INTO SERVICE_INFO (SVC_ID, SVC_NM, USER_ID) VALUES (777, 'squat', 'demo')",
             "INSERT INTO USER_INFO (USER_ID, USER_NM, PASSWORD) VALUES ('squat', 's', 's')",
             "INSERT INTO USER_AGENT_INFO (SEQ_NO, USER_ID, AGENT_NM) VALUES (900001, 'demo', 'squat')",
             "UPDATE RST_INB SET SVC_ID = 201 WHERE ACS_ID = 3", "UPDATE RST_INB SET CALLER_ID = 'x' WHERE ACS_ID = 3",
             "UPDATE USER_AGENT_INFO SET SEQ_NO = 900001", "UPDATE USER_INFO SET PASSWORD = 'x'",
             "UPDATE SERVICE_INFO SET USER_ID = 'demo'", "DELETE FROM RST_INB WHERE ACS_ID = 3",
             "DELETE FROM SERVICE_INFO", "DELETE FROM USER_INFO", "SELECT nextval('rst_inb_acs_id_seq')",
             "SELECT nextval('user_agent_info_seq_no_seq')", "SELECT setval('rst_inb_acs_id_seq', 1)",
             "SELECT lo_create(0)", "SELECT lo_from_bytea(0, 'x')", "SELECT lo_creat(-1)",
             "SELECT pg_advisory_lock(31359469478896993)", "SELECT pg_try_advisory_xact_lock(31359469478896993)",
             "SELECT count(*) FROM pg_stat_activity", "SELECT n_tup_ins FROM pg_stat_user_tables",
             "SET temp_file_limit = '100GB'"}) {
        EXPECT_FALSE(rdb::pg::Command(a.get(), refused, &error)) << refused;
    }
    EXPECT_EQ(lo_creat(a.get(), 0x60000), 0u);  // the client library's own large-object call
    EXPECT_TRUE(Admin("SELECT 1 FROM SERVICE_INFO WHERE SVC_ID = 777").empty());
    EXPECT_EQ(Admin("SELECT count(*) FROM pg_largeobject_metadata"), (Rows{{"0"}}));

    // The feed files B's request and B adds an agent as before.
    rdb::pg::ConnPtr feed = Login(Feed("feeder_keys"));
    ASSERT_TRUE(feed);
    EXPECT_TRUE(rdb::pg::Exec(feed.get(), kFeedInsert, {"201", "other"}, &error)) << error;
    rdb::pg::ConnPtr b = Login(DeskB());
    ASSERT_TRUE(b);
    EXPECT_TRUE(rdb::pg::Command(b.get(), sql::AgentInsertSql("other", "새상담", "b", 1), &error)) << error;
    SharedPgCluster().Exec("DELETE FROM USER_AGENT_INFO WHERE AGENT_NM = '새상담'; DELETE FROM RST_INB WHERE "
                           "DIAL_DATE = '20261204'; DROP ROLE feeder_keys",
                           db_);
}

// EXPLAIN's estimates read the planner's statistics whatever the row-level security: none
// are kept of callers' numbers or memos, and --init removes those gathered before.
TEST_F(PgSecurity, EstimatesTellADeskNothingOfAnotherCustomersCallers) {
    PgCluster& c = SharedPgCluster();
    c.Exec("INSERT INTO RST_INB (SVC_ID, USER_ID, CALLER_ID, COMMENT, DIAL_DATE, DIAL_TIME) "
           "SELECT 201, 'other', '01077770000', '비밀 메모', '20250101', '101010' FROM generate_series(1, 400)",
           db_);
    // A database locked down before: its columns still gathered statistics.
    c.Exec("ALTER TABLE RST_INB ALTER COLUMN CALLER_ID SET STATISTICS -1, ALTER COLUMN COMMENT SET STATISTICS -1; "
           "ANALYZE RST_INB",
           db_);
    rdb::pg::ConnPtr a = Login(DeskA());
    ASSERT_TRUE(a);
    const std::string known = "SELECT * FROM RST_INB WHERE CALLER_ID = '01077770000'";
    const std::string unknown = "SELECT * FROM RST_INB WHERE CALLER_ID = '01000000000'";
    ASSERT_GT(EstimatedRows(a.get(), known), EstimatedRows(a.get(), unknown));  // the leak, before --init

    ASSERT_EQ(Cli({"--init", c.AdminUri(db_)}).first, 0);
    c.Exec("ANALYZE RST_INB", db_);
    EXPECT_EQ(EstimatedRows(a.get(), known), EstimatedRows(a.get(), unknown));
    EXPECT_EQ(EstimatedRows(a.get(), "SELECT * FROM RST_INB WHERE COMMENT = '비밀 메모'"),
              EstimatedRows(a.get(), "SELECT * FROM RST_INB WHERE COMMENT = '없는 메모'"));
    EXPECT_EQ(Admin("SELECT a.attname::text FROM pg_statistic s JOIN pg_attribute a ON a.attrelid = s.starelid "
                    "AND a.attnum = s.staattnum WHERE s.starelid = 'rst_inb'::regclass "
                    "AND a.attname IN ('caller_id', 'comment', 'recv_phone', 'user_id', 'svc_id', 'agent_nm')"),
              Rows{});
    EXPECT_EQ(Admin("SELECT count(*) FROM pg_statistic s JOIN pg_attribute a ON a.attrelid = s.starelid "
                    "AND a.attnum = s.staattnum WHERE s.starelid = 'user_agent_info'::regclass "
                    "AND a.attname = 'password'"),
              (Rows{{"0"}}));
    c.Exec("DELETE FROM RST_INB WHERE DIAL_DATE = '20250101'", db_);
}

// What one login may take: its limits come with --add-customer, a desk cannot lift the
// temporary-file limit, and at its connection limit B and the feed still get in.
TEST_F(PgSecurity, OneCustomerLoginCannotUseUpTheServer) {
    PgCluster& c = SharedPgCluster();
    EXPECT_EQ(Admin("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'cust_b'"), (Rows{{"40"}}));
    rdb::pg::ConnPtr a = Login(DeskA());
    ASSERT_TRUE(a);
    std::string error;
    rdb::pg::ResultPtr r = rdb::pg::Exec(
        a.get(), "SELECT current_setting('temp_file_limit'), current_setting('idle_in_transaction_session_timeout'), "
                 "current_setting('tcp_keepalives_idle'), current_setting('tcp_keepalives_count')",
        {}, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "256MB");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "10s");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 2), "60");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 3), "6");
    // A runaway sort is stopped at the limit instead of filling the server's disk.
    r = rdb::pg::Exec(a.get(), "SELECT count(*) FROM (SELECT g FROM generate_series(1, 40000000) g ORDER BY g DESC) x",
                      {}, &error);
    EXPECT_FALSE(r);
    EXPECT_NE(error.find("temp_file_limit"), std::string::npos) << error;

    // The connection limit, lowered the documented way, is kept when the password changes.
    // The desk's client keeps its connections of the earlier tests open: two above those.
    const int open = std::stoi(Admin("SELECT count(*) FROM pg_stat_activity WHERE usename = 'cust_a'")[0][0]);
    struct Restore {
        ~Restore() { SharedPgCluster().Exec("ALTER ROLE cust_a CONNECTION LIMIT 40; DROP ROLE IF EXISTS feeder_slots"); }
    } restore;
    c.Exec("ALTER ROLE cust_a CONNECTION LIMIT " + std::to_string(open + 2));
    ASSERT_EQ(Cli({"--add-customer", c.AdminUri(db_), "demo", "cust_a"}, "pa'ss:1").first, 0);
    EXPECT_EQ(Admin("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'cust_a'"), (Rows{{std::to_string(open + 2)}}));
    std::vector<rdb::pg::ConnPtr> held;
    for (int i = 0; i < 2; ++i) held.push_back(Login(DeskA()));
    EXPECT_FALSE(rdb::pg::Connect(DeskA(), 30000, &error));
    EXPECT_NE(error.find("too many connections"), std::string::npos) << error;
    rdb::pg::ConnPtr b = Login(DeskB());
    ASSERT_TRUE(b);
    EXPECT_TRUE(rdb::pg::Exec(b.get(), "SELECT count(*) FROM RST_INB", {}, &error)) << error;
    EXPECT_TRUE(Login(Feed("feeder_slots")));
}

// The connection limit's special values: 0, an operator's lock-out, survives a password
// change; -1 (no limit) is no limit the operator chose, so --add-customer sets the default.
TEST_F(PgSecurity, AddCustomerKeepsALockedOutLoginLockedAndLimitsAnUnlimitedOne) {
    PgCluster& c = SharedPgCluster();
    struct Restore {
        ~Restore() { SharedPgCluster().Exec("ALTER ROLE cust_b CONNECTION LIMIT 40"); }
    } restore;
    c.Exec("ALTER ROLE cust_b CONNECTION LIMIT 0");
    ASSERT_EQ(Cli({"--add-customer", c.AdminUri(db_), "other", "cust_b"}, "pb-2").first, 0);
    EXPECT_EQ(Admin("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'cust_b'"), (Rows{{"0"}}));
    std::string error;
    EXPECT_FALSE(rdb::pg::Connect(DeskB(), 30000, &error));
    EXPECT_NE(error.find("too many connections"), std::string::npos) << error;

    c.Exec("ALTER ROLE cust_b CONNECTION LIMIT -1");
    ASSERT_EQ(Cli({"--add-customer", c.AdminUri(db_), "other", "cust_b"}, "pb-2").first, 0);
    EXPECT_EQ(Admin("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'cust_b'"), (Rows{{"40"}}));
    EXPECT_TRUE(Login(DeskB()));
}

// The desk's largest list, a month of a service with 100,000 requests, fits its limits.
TEST_F(PgSecurity, TheLargestListFitsTheLimits) {
    PgCluster& c = SharedPgCluster();
    c.Exec("INSERT INTO SERVICE_INFO (SVC_ID, SVC_NM, USER_ID) VALUES (109, '대량', 'demo'); "
           "INSERT INTO RST_INB (SVC_ID, USER_ID, RECV_PHONE, CALLER_ID, COMMENT, DIAL_DATE, DIAL_TIME, COMM_TIME, "
           "IS_CALLBACK) SELECT 109, 'demo', '0212345678', '010' || (10000000 + g), repeat('메모', 20), "
           "'202511' || lpad((1 + g % 30)::text, 2, '0'), lpad((g % 240000)::text, 6, '0'), '42', '1' "
           "FROM generate_series(1, 100000) g",
           db_);
    {
        platform::ScriptedMessages boxes;
        EnvSession session(DeskA(), "demo", "");
        EXPECT_EQ(QueryRows(session.Env(), sql::CallbackListSql(false, sql::ListKind::All, "109", "20251101", "20251130", ""))
                      .size(),
                  100000u);
        EXPECT_EQ(QueryRows(session.Env(), sql::NewCountSql("109", "20251101", "20251130", "")), (Rows{{"100000"}}));
    }
    c.Exec("DELETE FROM RST_INB WHERE SVC_ID = 109; DELETE FROM SERVICE_INFO WHERE SVC_ID = 109", db_);
}

// The feed never waits for ever behind a lock; --init waits a bounded time and says who
// holds what it waits for.
TEST_F(PgSecurity, TheFeedAndTheOperatorsToolsWaitABoundedTime) {
    PgCluster& c = SharedPgCluster();
    rdb::pg::ConnPtr feed = Login(Feed("feeder_wait"));
    ASSERT_TRUE(feed);
    rdb::pg::ConnPtr admin = c.Admin(db_);
    std::string error;
    ASSERT_TRUE(rdb::pg::Command(admin.get(), "BEGIN; LOCK TABLE RST_INB IN ACCESS EXCLUSIVE MODE", &error)) << error;
    const auto start = std::chrono::steady_clock::now();
    const std::optional<bool> inserted = FinishesWithin(feed.get(), kFeedInsert, {"201", "other"}, 30, &error);
    ASSERT_TRUE(inserted.has_value()) << "the feed's insert still waits after 30 s";
    EXPECT_FALSE(*inserted);
    EXPECT_NE(error.find("lock timeout"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    rdb::pg::Command(admin.get(), "ROLLBACK", nullptr);
    c.Exec("DROP ROLE feeder_wait");

    // A desk left a transaction open on a table that --init must change; an operator holds
    // the tools' lock.
    rdb::pg::ConnPtr a = Login(DeskA());
    ASSERT_TRUE(a);
    ASSERT_TRUE(rdb::pg::Command(a.get(), "BEGIN; SELECT count(*) FROM RST_INB", &error)) << error;
    setenv("PGOPTIONS", "-c lock_timeout=2s", 1);
    auto [code, out] = Cli({"--init", c.AdminUri(db_)});
    EXPECT_NE(code, 0);
    EXPECT_NE(out.find("login cust_a"), std::string::npos) << out;
    rdb::pg::Command(a.get(), "ROLLBACK", nullptr);

    rdb::pg::ConnPtr holder = rdb::pg::Connect(c.AdminUri(db_) + "&application_name=nightly-report", 30000, &error);
    ASSERT_TRUE(holder) << error;
    ASSERT_TRUE(rdb::pg::Command(holder.get(), "SELECT pg_advisory_lock(31359469478896993)", &error)) << error;
    const auto before = std::chrono::steady_clock::now();
    std::tie(code, out) = Cli({"--init", c.AdminUri(db_)});
    unsetenv("PGOPTIONS");
    EXPECT_NE(code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    EXPECT_NE(out.find("application 'nightly-report'"), std::string::npos) << out;
    EXPECT_NE(out.find("pid " + std::to_string(PQbackendPID(holder.get()))), std::string::npos) << out;
    holder.reset();
    EXPECT_EQ(Cli({"--init", c.AdminUri(db_)}).first, 0);
}

// A desk adds agents without their key: adding and deleting in a loop spends nothing of the
// 32-bit key shared by every customer, desks of two customers adding at once both succeed,
// and an administrator's explicit key is kept.
TEST_F(PgSecurity, AgentKeysCannotBeUsedUpAndNeverCollide) {
    rdb::pg::ConnPtr a = Login(DeskA());
    rdb::pg::ConnPtr b = Login(DeskB());
    ASSERT_TRUE(a && b);
    std::string error;
    auto next = [] { return std::stoi(Admin("SELECT coalesce(max(SEQ_NO), 0) + 1 FROM USER_AGENT_INFO")[0][0]); };
    const int first = next();
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(rdb::pg::Command(a.get(), sql::AgentInsertSql("demo", "루프", "p", 1), &error)) << error;
        const Rows added = Admin("SELECT SEQ_NO FROM USER_AGENT_INFO WHERE AGENT_NM = '루프'");
        ASSERT_EQ(added, (Rows{{std::to_string(first)}})) << "insert " << i;
        ASSERT_TRUE(rdb::pg::Command(a.get(), sql::AgentDeleteSql(first), &error)) << error;
    }
    EXPECT_EQ(next(), first);

    // A's insert holds the key until its transaction ends; B's waits for it, then takes the
    // next one.
    ASSERT_TRUE(rdb::pg::Command(a.get(), "BEGIN; " + sql::AgentInsertSql("demo", "동시A", "p", 1), &error)) << error;
    ASSERT_EQ(PQsendQuery(b.get(), sql::AgentInsertSql("other", "동시B", "p", 1).c_str()), 1);
    for (int i = 0; i < 200 && Admin("SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = " +
                                     std::to_string(PQbackendPID(b.get())))[0][0] == "0";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(rdb::pg::Command(a.get(), "COMMIT", &error)) << error;
    rdb::pg::ResultPtr r(PQgetResult(b.get()));
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(r.get());
    while (PGresult* extra = PQgetResult(b.get())) PQclear(extra);
    EXPECT_EQ(Admin("SELECT AGENT_NM, SEQ_NO - " + std::to_string(first) +
                    " FROM USER_AGENT_INFO WHERE AGENT_NM IN ('동시A', '동시B') ORDER BY SEQ_NO"),
              (Rows{{"동시A", "0"}, {"동시B", "1"}}));

    // A snapshot taken before the lock could miss the key before it: refused, and the error
    // names no key.
    ASSERT_TRUE(rdb::pg::Command(a.get(), "BEGIN ISOLATION LEVEL REPEATABLE READ", &error)) << error;
    EXPECT_FALSE(rdb::pg::Command(a.get(), sql::AgentInsertSql("demo", "스냅샷", "p", 1), &error));
    EXPECT_EQ(error.find("SEQ_NO"), std::string::npos) << error;
    EXPECT_EQ(error.find("seq_no"), std::string::npos) << error;
    rdb::pg::Command(a.get(), "ROLLBACK", nullptr);

    // An administrator's explicit key stays; the desks continue after it.
    SharedPgCluster().Exec(
        "INSERT INTO USER_AGENT_INFO (SEQ_NO, USER_ID, AGENT_NM) VALUES (70000, 'other', '관리자키')", db_);
    ASSERT_TRUE(rdb::pg::Command(a.get(), sql::AgentInsertSql("demo", "뒤", "p", 1), &error)) << error;
    EXPECT_EQ(Admin("SELECT SEQ_NO FROM USER_AGENT_INFO WHERE AGENT_NM IN ('관리자키', '뒤') ORDER BY 1"),
              (Rows{{"70000"}, {"70001"}}));
    SharedPgCluster().Exec("DELETE FROM USER_AGENT_INFO WHERE AGENT_NM IN ('동시A', '동시B', '관리자키', '뒤')", db_);
}

}  // namespace
