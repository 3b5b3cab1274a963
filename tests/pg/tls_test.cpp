// Desks over TLS: a cluster with a certificate from a CA made here, remote logins accepted
// only over TLS with SCRAM. verify-full with that CA connects; another CA or no TLS at all
// is refused with a message that says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "data/Queries.h"
#include "rdb/pg/PgSchema.h"
#include "tests/support/Fixture.h"
#include "tests/support/PgCluster.h"
#include "tests/pg/TlsFiles.h"

namespace {
bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MakeCertificates(const TempDir& dir) {
    const std::string d = dir.Path() + "/";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
    std::ofstream(d + "san.cnf") << "subjectAltName = IP:127.0.0.1, DNS:localhost\n";
    return Run("openssl req -x509" + key + " -keyout " + d + "ca.key -out " + d + "ca.crt -subj '/CN=Orvanta test CA'") &&
           Run("openssl req -x509" + key + " -keyout " + d + "other.key -out " + d + "other.crt -subj '/CN=Some other CA'") &&
           Run("openssl req" + key + " -keyout " + d + "server.key -out " + d + "server.csr -subj '/CN=localhost'") &&
           Run("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.crt -CAkey " + d + "ca.key -CAcreateserial -days 2 -out " +
               d + "server.crt -extfile " + d + "san.cnf");
}

namespace {

TEST(PgTls, VerifyFullConnectsWithItsCaAndRefusesAnotherCaOrNoTls) {
    TempDir certs;
    ASSERT_TRUE(MakeCertificates(certs));
    PgCluster cluster;
    PgCluster::Options options;
    options.confLines = {"ssl = on", "ssl_cert_file = 'server.crt'", "ssl_key_file = 'server.key'"};
    options.hbaLines = {"hostnossl all all all reject", "hostssl all all 127.0.0.1/32 scram-sha-256"};
    options.dataFiles = {{"server.crt", Slurp(certs.File("server.crt"))}, {"server.key", Slurp(certs.File("server.key"))}};
    ASSERT_TRUE(cluster.Start(options)) << cluster.ErrorText();
    cluster.CreateLogin("tls_desk", "t-pw");
    cluster.Exec("CREATE DATABASE tls OWNER tls_desk");
    const std::string base = "postgresql://tls_desk:t-pw@127.0.0.1:" + std::to_string(cluster.Port()) + "/tls";
    std::string error;
    {
        rdb::pg::ConnPtr owner = rdb::pg::Connect(base + "?sslmode=verify-full&sslrootcert=" + certs.File("ca.crt"), 30000, &error);
        ASSERT_TRUE(owner) << error;
        std::string message;
        ASSERT_EQ(rdb::pg::EnsureSchema(owner.get(), &message), rdb::pg::InitResult::Created) << message;
        ASSERT_TRUE(rdb::pg::Command(owner.get(), "INSERT INTO USER_INFO VALUES ('demo', '데모', 'pw')", &error)) << error;
    }

    // The desk's own transport over TLS, checked by the server.
    const std::string good = base + "?sslmode=verify-full&sslrootcert=" + certs.File("ca.crt");
    {
        EnvSession session(good);
        EXPECT_EQ(QueryRows(session.Env(), sql::LoginSql("demo", "")),
                  (std::vector<std::vector<std::string>>{{"demo", "데모", "", "pw"}}));
    }
    EXPECT_EQ(cluster.Rows("SELECT count(*) FROM pg_stat_ssl s JOIN pg_stat_activity a USING (pid) "
                           "WHERE a.usename = 'tls_desk' AND NOT s.ssl"),
              (std::vector<std::vector<std::string>>{{"0"}}));

    EXPECT_FALSE(rdb::pg::Connect(base + "?sslmode=verify-full&sslrootcert=" + certs.File("other.crt"), 30000, &error));
    EXPECT_NE(error.find("certificate verify failed"), std::string::npos) << error;
    // The name in the certificate must be the host the desk asked for.
    EXPECT_FALSE(rdb::pg::Connect("postgresql://tls_desk:t-pw@example.org:" + std::to_string(cluster.Port()) +
                                      "/tls?hostaddr=127.0.0.1&sslmode=verify-full&sslrootcert=" +
                                      certs.File("ca.crt"),
                                  30000, &error));
    EXPECT_NE(error.find("does not match host name"), std::string::npos) << error;
    EXPECT_FALSE(rdb::pg::Connect(base + "?sslmode=disable", 30000, &error));
    EXPECT_NE(error.find("no encryption"), std::string::npos) << error;
}

}  // namespace
