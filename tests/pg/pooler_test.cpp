// The desk through a connection pooler in transaction pooling: the whole statement suite
// runs through it (this program routes every suite database through the pooler), and
// nothing a desk statement sets outlives its transaction on the shared server connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>

#include "data/Queries.h"
#include "rdb/pg/PgRoles.h"
#include "rdb/pg/PgSchema.h"
#include "tests/pg/TlsFiles.h"
#include "tests/support/Fixture.h"
#include "tests/support/PgBouncerProcess.h"
#include "tests/support/PgCluster.h"
#include "tests/support/StatementServer.h"

namespace {

PgBouncerProcess* g_pooler = nullptr;

std::string ThroughPooler(const std::string& db) {
    return "postgresql://" + std::string(kDeskLogin) + ":" + kDeskPassword + "@127.0.0.1:" +
           std::to_string(g_pooler->Port()) + "/" + db;
}

// One pooler for the program, with a single server connection per database, so every
// desk of a test shares one server session.
class PoolerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        pooler_ = std::make_unique<PgBouncerProcess>();
        ASSERT_TRUE(pooler_->Start(SharedPgCluster(), {kDeskLogin}, {"default_pool_size = 1"})) << pooler_->ErrorText();
        g_pooler = pooler_.get();
        SetPgDeskAddress(&ThroughPooler);
    }
    void TearDown() override {
        SetPgDeskAddress(nullptr);
        g_pooler = nullptr;
        pooler_.reset();
    }

private:
    std::unique_ptr<PgBouncerProcess> pooler_;
};
const auto* const kPooler = ::testing::AddGlobalTestEnvironment(new PoolerEnvironment);

TEST(PgPooler, NoSessionStateOutlivesADeskStatement) {
    std::unique_ptr<StatementServer> server = StartStatementServer(ServerKind::Postgres);
    ASSERT_NE(server->Address().find(":" + std::to_string(g_pooler->Port()) + "/"), std::string::npos);
    const std::string db = server->Address().substr(server->Address().rfind('/') + 1);
    {
        EnvSession session(server->Address());
        // A count, a list, a call and an update: each sets its statement limit.
        EXPECT_EQ(QueryRows(session.Env(), sql::NewCountSql("101", kDay1, kDay3, "")), (std::vector<std::vector<std::string>>{{"4"}}));
        EXPECT_FALSE(QueryRows(session.Env(), sql::CallbackRateSql("demo", kDay1, kDay3)).empty());
        EXPECT_TRUE(session.Env().ExecuteSQL(sql::UpdateCommentSql("pooled", "3")));
    }
    // The next client gets the same server session (pool of one): the desk's limit is gone.
    std::string error;
    rdb::pg::ConnPtr other = rdb::pg::Connect(ThroughPooler(db), 30000, &error);
    ASSERT_TRUE(other) << error;
    rdb::pg::ResultPtr r = rdb::pg::Exec(other.get(), "SHOW statement_timeout", {}, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "0");
    EXPECT_EQ(SharedPgCluster().Rows("SELECT COMMENT FROM RST_INB WHERE ACS_ID = 3", db),
              (std::vector<std::vector<std::string>>{{"pooled"}}));
}


// The sample pooler set-up for many customers: the pooler reads desk logins' secrets from
// the server through the look-up in deploy/pgbouncer-auth.sql (installed with the stock
// psql, as the README says). A customer's desk logs in through it with its own password and
// keeps its identity on the pooled server connection (row-level security depends on it);
// a superuser or any role that is not a desk login cannot log in through the pooler, even
// with the right password.
TEST(PgPooler, AuthLookupServesCustomersDeskLoginsOnly) {
    PgCluster& cluster = SharedPgCluster();
    const std::string db = "pooler_auth";
    cluster.Exec("DROP DATABASE IF EXISTS " + db);
    cluster.Exec("CREATE DATABASE " + db);
    {
        rdb::pg::ConnPtr admin = cluster.Admin(db);
        ASSERT_TRUE(admin);
        std::string message;
        ASSERT_NE(rdb::pg::EnsureSchema(admin.get(), &message), rdb::pg::InitResult::Failed) << message;
        ASSERT_EQ(rdb::pg::LockDown(admin.get(), &message), rdb::pg::LockResult::Done) << message;
        ASSERT_TRUE(rdb::pg::AddCustomer(admin.get(), "demo", "desk_auth_a", "pw-a-\xed\x95\x9c", &message)) << message;
    }
    cluster.CreateLogin("admin_auth", "pw-admin", /*superuser=*/true);
    cluster.CreateLogin("plain_auth", "pw-plain");
    const std::string psql = PgCluster::BinDir() + "/psql -X -q -v ON_ERROR_STOP=1 -v auth_password=\"'auth-pw-9'\" -d '" +
                             cluster.AdminUri(db) + "' -f " ORVANTA_SOURCE_DIR "/deploy/pgbouncer-auth.sql 2>&1";
    for (int i = 0; i < 2; ++i)  // installing twice is harmless
        ASSERT_EQ(std::system(psql.c_str()), 0) << psql;

    PgBouncerProcess pooler;
    ASSERT_TRUE(pooler.Start(cluster, {}, {"auth_user = pgbouncer_auth",
                                           "auth_query = SELECT usename, passwd FROM pgbouncer.get_auth($1)"},
                             {{"pgbouncer_auth", "auth-pw-9"}}))
        << pooler.ErrorText();
    auto login = [&](const std::string& user, const std::string& password, std::string* error) {
        return rdb::pg::Connect("postgresql://" + user + ":" + password + "@127.0.0.1:" + std::to_string(pooler.Port()) +
                                    "/" + db + "?connect_timeout=10",
                                30000, error);
    };
    std::string error;
    {
        rdb::pg::ConnPtr desk = login("desk_auth_a", "pw-a-%ED%95%9C", &error);
        ASSERT_TRUE(desk) << error;
        rdb::pg::ResultPtr r = rdb::pg::Exec(desk.get(), "SELECT session_user, (SELECT count(*) FROM USER_INFO)", {}, &error);
        ASSERT_TRUE(r) << error;
        EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "desk_auth_a");
    }
    EXPECT_FALSE(login("desk_auth_a", "pw-a-", &error));
    EXPECT_FALSE(login("admin_auth", "pw-admin", &error));
    EXPECT_FALSE(login("plain_auth", "pw-plain", &error));
    // The look-up login may run the function and read nothing else.
    cluster.CreateLogin("pgbouncer_auth", "auth-pw-9");
    rdb::pg::ConnPtr lookup = rdb::pg::Connect(cluster.TcpUri(db, "pgbouncer_auth") + "?password=auth-pw-9", 30000, &error);
    ASSERT_TRUE(lookup) << error;
    EXPECT_FALSE(rdb::pg::Exec(lookup.get(), "SELECT count(*) FROM USER_INFO", {}, &error));
    EXPECT_FALSE(rdb::pg::Exec(lookup.get(), "SELECT rolpassword FROM pg_authid", {}, &error));
    // Only plain customer logins: not a desk-group member with powers or without a customer,
    // nor a customer's login once it is given powers.
    cluster.Exec("DROP ROLE IF EXISTS desk_auth_x; CREATE ROLE desk_auth_x LOGIN PASSWORD 'x' IN ROLE orvanta_desk");
    cluster.Exec("DROP ROLE IF EXISTS desk_auth_r; CREATE ROLE desk_auth_r LOGIN REPLICATION BYPASSRLS PASSWORD 'x' "
                 "IN ROLE orvanta_desk");
    {
        rdb::pg::ConnPtr admin = cluster.Admin(db);
        std::string message;
        ASSERT_TRUE(rdb::pg::AddCustomer(admin.get(), "other", "desk_auth_b", "pw-b", &message)) << message;
    }
    auto handedOut = [&](const std::string& user) {
        rdb::pg::ResultPtr r = rdb::pg::Exec(lookup.get(), "SELECT count(*) FROM pgbouncer.get_auth($1)", {user}, &error);
        EXPECT_TRUE(r) << error;
        return r ? std::string(PQgetvalue(r.get(), 0, 0)) == "1" : false;
    };
    EXPECT_TRUE(handedOut("desk_auth_b"));
    for (const char* user : {"admin_auth", "plain_auth", "desk_auth_x", "desk_auth_r"}) EXPECT_FALSE(handedOut(user)) << user;
    for (const char* power : {"CREATEROLE", "BYPASSRLS", "REPLICATION", "CREATEDB"}) {
        cluster.Exec(std::string("ALTER ROLE desk_auth_b ") + power);
        EXPECT_FALSE(handedOut("desk_auth_b")) << power;
        cluster.Exec(std::string("ALTER ROLE desk_auth_b NO") + power);
    }
    EXPECT_TRUE(handedOut("desk_auth_b"));
    // Nor large objects for the look-up login, nor the connections the look-up makes to the
    // pooler's console (dblink, beside the function): no connection anywhere from the server.
    EXPECT_FALSE(rdb::pg::Exec(lookup.get(), "SELECT lo_create(0)", {}, &error));
    EXPECT_FALSE(rdb::pg::Exec(lookup.get(), "SELECT pgbouncer.dblink_connect('x', 'dbname=postgres')", {}, &error));
    EXPECT_FALSE(rdb::pg::Exec(lookup.get(), "SELECT pgbouncer.dblink_get_connections()", {}, &error));
    EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
}

// The shipped pg_hba.conf lines for desks, for database db.
std::string ShippedHbaLines(const std::string& db) {
    std::ifstream in(ORVANTA_SOURCE_DIR "/deploy/pg_hba-desks.conf");
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (const size_t at = line.find(" orvanta "); at != std::string::npos) line.replace(at + 1, 7, db);
        out += line + "\n";
    }
    return out;
}

// Customer A's desk, a stolen password enough, through the shipped pooler and pg_hba.conf
// arrangement: it cannot reach the server past the pooler, cannot lock a table B or the
// feed needs, and whatever it leaves running or open is ended by the pooler, whatever it
// SETs; meanwhile B's desk and the feed are answered.
TEST(PgPooler, OneCustomersDeskHoldsUpNoOtherThroughThePooler) {
    const int queryTimeout = ShippedPoolerSetting("query_timeout");
    const int idleTimeout = ShippedPoolerSetting("idle_transaction_timeout");
    // Above the desk's own 30 s statement limit, so a desk sees its own limit first.
    ASSERT_GT(queryTimeout, 30);
    ASSERT_GT(idleTimeout, 0);
    ASSERT_LT(idleTimeout, queryTimeout);
    ASSERT_GT(ShippedPoolerSetting("max_user_connections"), 0);

    PgCluster& cluster = SharedPgCluster();
    std::unique_ptr<StatementServer> server = StartStatementServer(ServerKind::Postgres);
    const std::string db = server->Address().substr(server->Address().rfind('/') + 1);
    {
        rdb::pg::ConnPtr admin = cluster.Admin(db);
        std::string message;
        ASSERT_EQ(rdb::pg::LockDown(admin.get(), &message), rdb::pg::LockResult::Done) << message;
        ASSERT_TRUE(rdb::pg::AddCustomer(admin.get(), "demo", "pool_a", "pw-a", &message)) << message;
        ASSERT_TRUE(rdb::pg::AddCustomer(admin.get(), "other", "pool_b", "pw-b", &message)) << message;
    }
    const std::string psql = PgCluster::BinDir() + "/psql -X -q -v ON_ERROR_STOP=1 -v auth_password=\"'auth-pw-9'\" -d '" +
                             cluster.AdminUri(db) + "' -f " ORVANTA_SOURCE_DIR "/deploy/pgbouncer-auth.sql 2>&1";
    ASSERT_EQ(std::system(psql.c_str()), 0) << psql;
    const std::string hba = cluster.HbaText();
    cluster.SetHbaText(ShippedHbaLines(db) + hba);
    cluster.CreateLogin("pool_feed", "feed-pw");
    cluster.Exec("GRANT orvanta_feed TO pool_feed");

    PgBouncerProcess pooler;
    pooler.ReachServerBySocket();
    // The shipped limits, shortened in the same proportion (a statement may wait behind an
    // idle transaction until the pooler ends that) so the test need not wait for them.
    ASSERT_TRUE(pooler.Start(cluster, {},
                             {"auth_user = pgbouncer_auth",
                              "auth_query = SELECT usename, passwd FROM pgbouncer.get_auth($1)", "default_pool_size = 1",
                              "reserve_pool_size = 1", "max_user_connections = 2", "query_timeout = 6",
                              "idle_transaction_timeout = 2"},
                             {{"pgbouncer_auth", "auth-pw-9"}}))
        << pooler.ErrorText();
    auto pooled = [&](const std::string& user, const std::string& password) {
        std::string error;
        rdb::pg::ConnPtr c = rdb::pg::Connect("postgresql://" + user + ":" + password + "@127.0.0.1:" +
                                                  std::to_string(pooler.Port()) + "/" + db + "?connect_timeout=10",
                                              30000, &error);
        EXPECT_TRUE(c) << error;
        return c;
    };
    const std::string count = "SELECT count(*) FROM RST_INB WHERE SVC_ID = 201";
    auto answeredWithin = [&](PGconn* conn, const std::string& sql, int seconds) {
        std::string error;
        const std::optional<bool> done = FinishesWithin(conn, sql, {}, seconds, &error);
        EXPECT_TRUE(done.has_value()) << sql << " still waits after " << seconds << " s";
        EXPECT_EQ(done.value_or(false), true) << sql << ": " << error;
        return done.has_value() && *done;
    };
    std::string error;
    EXPECT_FALSE(rdb::pg::Connect("postgresql://pool_a:pw-a@127.0.0.1:" + std::to_string(cluster.Port()) + "/" + db,
                                  30000, &error));
    EXPECT_NE(error.find("pg_hba.conf rejects"), std::string::npos) << error;
    rdb::pg::ConnPtr a = pooled("pool_a", "pw-a");
    rdb::pg::ConnPtr b = pooled("pool_b", "pw-b");
    ASSERT_TRUE(a && b);
    rdb::pg::ConnPtr feed =
        rdb::pg::Connect(cluster.TcpUri(db, "pool_feed") + "?password=feed-pw", 30000, &error);
    ASSERT_TRUE(feed) << error;
    const std::string insert =
        "INSERT INTO RST_INB (SVC_ID, USER_ID, RECV_PHONE, CALLER_ID, DIAL_DATE, DIAL_TIME, IS_CALLBACK) "
        "VALUES (201, 'other', '0212345678', '01012345678', '20261202', '101010', '1') RETURNING ACS_ID";

    // The tables B's count and the feed's insert need cannot be locked by A.
    EXPECT_FALSE(rdb::pg::Command(a.get(), "BEGIN; LOCK TABLE RST_INB IN ACCESS EXCLUSIVE MODE", &error));
    rdb::pg::Command(a.get(), "ROLLBACK", nullptr);

    // A long statement, its limits lifted by A's own SET: ended by the pooler.
    ASSERT_TRUE(rdb::pg::Command(a.get(), "SET statement_timeout = 0; SET lock_timeout = 0", &error)) << error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(PQsendQuery(a.get(), "SELECT pg_sleep(3600)"), 1);
    EXPECT_TRUE(answeredWithin(b.get(), count, 5));
    EXPECT_TRUE(rdb::pg::Exec(feed.get(), insert, {}, &error)) << error;
    while (PQisBusy(a.get()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        pollfd p{PQsocket(a.get()), POLLIN, 0};
        poll(&p, 1, 100);
        PQconsumeInput(a.get());
    }
    EXPECT_FALSE(PQisBusy(a.get())) << "A's sleep outlived the pooler's query_timeout";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    while (PGresult* r = PQgetResult(a.get())) PQclear(r);

    // The one table A may lock (it deletes agents), held in a transaction left open: B's
    // agent list waits no longer than the pooler's idle limit, well inside its own limit.
    a = pooled("pool_a", "pw-a");
    ASSERT_TRUE(a);
    ASSERT_TRUE(rdb::pg::Command(a.get(), "BEGIN; LOCK TABLE USER_AGENT_INFO IN ACCESS EXCLUSIVE MODE", &error)) << error;
    const auto locked = std::chrono::steady_clock::now();
    EXPECT_TRUE(answeredWithin(b.get(), sql::AgentListSql("other"), 30));
    EXPECT_LT(std::chrono::steady_clock::now() - locked, std::chrono::seconds(6));
    EXPECT_FALSE(rdb::pg::Command(a.get(), "SELECT 1", &error));  // A was disconnected

    a.reset();
    b.reset();
    pooler.Stop();
    cluster.SetHbaText(hba);
}

#ifdef RDBCLI_PATH
// deploy/pgbouncer.ini line for line, with only the values of `values` replaced (each
// [databases] entry: its host= and port=). Every key of `values` that the file does not set
// is added to *missing, so the sample cannot drift from what the test starts.
std::string ShippedPoolerConfig(const std::map<std::string, std::string>& values, const std::string& serverHost,
                                uint16_t serverPort, std::vector<std::string>* missing) {
    std::ifstream in(ORVANTA_SOURCE_DIR "/deploy/pgbouncer.ini");
    std::map<std::string, bool> seen;
    bool databases = false, entry = false;
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find(" = ");
        if (line.rfind("[", 0) == 0) {
            databases = line == "[databases]";
        } else if (eq != std::string::npos && line[0] != ';') {
            const std::string key = line.substr(0, eq);
            if (databases) {
                std::istringstream words(line.substr(eq + 3));
                std::string value, word;
                int replaced = 0;
                while (words >> word) {
                    if (word.rfind("host=", 0) == 0) word = "host=" + serverHost, ++replaced;
                    if (word.rfind("port=", 0) == 0) word = "port=" + std::to_string(serverPort), ++replaced;
                    value += (value.empty() ? "" : " ") + word;
                }
                if (replaced != 2) missing->push_back(key + " host= port=");
                entry = true;
                line = key + " = " + value;
            } else if (const auto v = values.find(key); v != values.end()) {
                seen[key] = true;
                line = key + " = " + v->second;
            }
        }
        out += line + "\n";
    }
    if (!entry) missing->push_back("[databases]");
    for (const auto& [key, value] : values)
        if (!seen[key]) missing->push_back(key);
    return out;
}

// The shipped pooler hba lines, the desks' network being network.
std::string ShippedPoolerHba(const std::string& network) {
    std::ifstream in(ORVANTA_SOURCE_DIR "/deploy/pgbouncer-hba.conf");
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("hostssl", 0) == 0)
            if (const size_t at = line.find("10.0.0.0/24"); at != std::string::npos) line.replace(at, 11, network);
        out += line + "\n";
    }
    return out;
}

// The sample pooler configuration as a whole, as a site installs it: the look-up login from
// pgbouncer-auth.sql, a database prepared with rdbcli, the desks' pg_hba.conf lines. A
// customer's desk counts its own new records through it over TLS, checked against the CA;
// without TLS the pooler refuses it.
TEST(PgPooler, TheShippedConfigurationServesACustomersDeskOverTls) {
    PgCluster& cluster = SharedPgCluster();
    std::unique_ptr<StatementServer> fixture = StartStatementServer(ServerKind::Postgres);  // makes suite_fixture
    const std::string db = "orvanta";  // the sample's own database name, kept
    cluster.Exec("DROP DATABASE IF EXISTS " + db);
    cluster.Exec("CREATE DATABASE " + db + " TEMPLATE suite_fixture");
    const std::string rdbcli = RDBCLI_PATH;
    const std::string uri = cluster.AdminUri(db);
    ASSERT_EQ(std::system((rdbcli + " --init '" + uri + "' >/dev/null").c_str()), 0);
    for (const char* customer : {"demo sample_a", "other sample_b"}) {
        const std::string cmd = "printf '%s\\n' 'pw-sample-1' | " + rdbcli + " --add-customer '" + uri + "' " + customer +
                                " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    const std::string psql = PgCluster::BinDir() + "/psql -X -q -v ON_ERROR_STOP=1 -v auth_password=\"'auth-pw-9'\" -d '" +
                             uri + "' -f " ORVANTA_SOURCE_DIR "/deploy/pgbouncer-auth.sql 2>&1";
    ASSERT_EQ(std::system(psql.c_str()), 0) << psql;
    const std::string hba = cluster.HbaText();
    cluster.SetHbaText(ShippedHbaLines(db) + hba);

    TempDir certs;
    ASSERT_TRUE(MakeCertificates(certs));
    PgBouncerProcess pooler;
    const uint16_t port = FreeLoopbackPort();
    const std::string dir = pooler.Dir();
    std::vector<std::string> missing;
    const std::string ini = ShippedPoolerConfig({{"listen_addr", "127.0.0.1"},
                                                 {"listen_port", std::to_string(port)},
                                                 {"unix_socket_dir", dir},
                                                 {"auth_file", dir + "/userlist.txt"},
                                                 {"auth_hba_file", dir + "/pgbouncer-hba.conf"},
                                                 {"client_tls_key_file", dir + "/server.key"},
                                                 {"client_tls_cert_file", dir + "/server.crt"},
                                                 {"logfile", dir + "/pgbouncer.log"},
                                                 {"pidfile", dir + "/pgbouncer.pid"}},
                                                cluster.Dir(), cluster.Port(), &missing);
    EXPECT_EQ(missing, std::vector<std::string>{});
    ASSERT_TRUE(pooler.StartWithConfig(ini, port,
                                       {{"userlist.txt", "\"pgbouncer_auth\" \"auth-pw-9\"\n"},
                                        {"pgbouncer-hba.conf", ShippedPoolerHba("127.0.0.1/32")},
                                        {"server.key", Slurp(certs.File("server.key"))},
                                        {"server.crt", Slurp(certs.File("server.crt"))}}))
        << pooler.ErrorText();

    const std::string base = "postgresql://sample_a:pw-sample-1@";
    const std::string tail = ":" + std::to_string(port) + "/" + db + "?connect_timeout=10&sslmode=verify-full&sslrootcert=" +
                             certs.File("ca.crt");
    std::string error;
    for (const char* host : {"127.0.0.1", "localhost"}) {
        rdb::pg::ConnPtr desk = rdb::pg::Connect(base + host + tail, 30000, &error);
        ASSERT_TRUE(desk) << host << ": " << error << "\n" << pooler.LogText();
        EXPECT_EQ(PQsslInUse(desk.get()), 1);
        // The customer's next statement finds the server connection of the last one (its pool
        // of one), not a new server login per statement.
        std::vector<std::string> pids;
        for (int i = 0; i < 2; ++i) {
            rdb::pg::ResultPtr r = rdb::pg::Exec(desk.get(), "SELECT pg_backend_pid()", {}, &error);
            ASSERT_TRUE(r) << error;
            pids.push_back(PQgetvalue(r.get(), 0, 0));
        }
        EXPECT_EQ(pids[0], pids[1]) << host;
        // The desk's own count of its service's new records, none of the other customer's.
        EnvSession session(base + host + tail);
        EXPECT_EQ(QueryRows(session.Env(), sql::NewCountSql("101", kDay1, kDay3, "")), (std::vector<std::vector<std::string>>{{"4"}})) << host;
        EXPECT_EQ(QueryRows(session.Env(), sql::NewCountSql("201", kDay1, kDay3, "")), (std::vector<std::vector<std::string>>{{"0"}})) << host;
    }
    EXPECT_NE(cluster.Rows("SELECT count(*) FROM RST_INB WHERE SVC_ID = 201 AND IS_CALLBACK = '1' AND IS_DELETE = '0' "
                           "AND IS_PRINT = '0' AND DIAL_DATE BETWEEN '" + std::string(kDay1) + "' AND '" + kDay3 + "'",
                           db)[0][0],
              "0");
    // The certificate names the pooler's address and nothing else; the desk's wrong password
    // and a connection without TLS are refused.
    EXPECT_FALSE(rdb::pg::Connect("postgresql://sample_a:pw-sample-1@example.org:" + std::to_string(port) + "/" + db +
                                      "?hostaddr=127.0.0.1&sslmode=verify-full&sslrootcert=" + certs.File("ca.crt"),
                                  30000, &error));
    EXPECT_NE(error.find("does not match host name"), std::string::npos) << error;
    EXPECT_FALSE(rdb::pg::Connect("postgresql://sample_a:pw-sample-2@127.0.0.1" + tail, 30000, &error));
    EXPECT_FALSE(rdb::pg::Connect("postgresql://sample_a:pw-sample-1@127.0.0.1:" + std::to_string(port) + "/" + db +
                                      "?connect_timeout=10&sslmode=disable",
                                  30000, &error));
    EXPECT_NE(error.find("SSL required"), std::string::npos) << error;

    pooler.Stop();
    cluster.SetHbaText(hba);
    cluster.Exec("DROP DATABASE " + db + " WITH (FORCE)");
}
#endif

}  // namespace
