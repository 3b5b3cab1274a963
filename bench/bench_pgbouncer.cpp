// Many desks on one PostgreSQL server through a transaction pooler: every desk sends the
// new-record count of its own service for today every PERIOD seconds, all from one process
// (an event loop over libpq's asynchronous calls). pgbench runs the same translated count at
// the same rate and client count through the same pooler as the floor; then the pooler is
// restarted and every desk must get a count answered again; then DIRECT desks go straight
// to the server.
//
//   build/bench/bench_pgbouncer [--records N] [--desks N] [--seconds S] [--period S] [--direct N]
//
// Defaults: 10,000,000 records over 2,000 services of 1,000 customers, 10,000 desks, 60 s,
// 11 s, 1,000 direct desks. Needs an open-file limit above the desk count (raised to the
// hard limit here); run as root or as a user who may start PostgreSQL and the pooler.
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/Queries.h"
#include "rdb/engine/DialectAdapter.h"
#include "rdb/pg/PgConn.h"
#include "rdb/pg/PgSchema.h"
#include "tests/support/PgBouncerProcess.h"
#include "tests/support/PgCluster.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
    std::vector<double> latencies;  // ms
    long errors = 0;
    void Print(const char* what) {
        std::sort(latencies.begin(), latencies.end());
        auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
        std::printf("%-28s counts %7zu  p50 %7.2f ms  p99 %7.2f ms  max %8.2f ms  errors %ld\n", what,
                    latencies.size(), at(0.5), at(0.99), latencies.empty() ? 0.0 : latencies.back(), errors);
    }
};

struct Desk {
    PGconn* conn = nullptr;
    bool connecting = false;
    bool busy = false;
    Clock::time_point next, sent;
    std::string sql;
    bool answeredSinceRestart = false;
};

// Starts a non-blocking login.
void Begin(Desk& d, const std::string& uri) {
    if (d.conn != nullptr) PQfinish(d.conn);
    d.conn = PQconnectStart(uri.c_str());
    d.connecting = d.conn != nullptr && PQstatus(d.conn) != CONNECTION_BAD;
    d.busy = false;
}

// Runs every desk for `seconds`, each counting every `period` seconds from its own phase.
// untilAllAnswered: stop as soon as every desk had an answer (the restart phase).
double Run(std::vector<Desk>& desks, const std::string& uri, double seconds, double period, Stats* stats,
           bool untilAllAnswered) {
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<pollfd> fds(desks.size());
    size_t answered = 0;
    for (size_t i = 0; i < desks.size(); ++i)
        desks[i].next = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(period * static_cast<double>(i) / desks.size()));
    while (Clock::now() < end) {
        const auto now = Clock::now();
        for (size_t i = 0; i < desks.size(); ++i) {
            Desk& d = desks[i];
            fds[i] = {-1, 0, 0};
            if (d.conn == nullptr || PQstatus(d.conn) == CONNECTION_BAD) {
                if (!d.connecting || d.conn == nullptr || PQstatus(d.conn) == CONNECTION_BAD) {
                    if (now >= d.next) {
                        ++stats->errors;
                        Begin(d, uri);
                        d.next = now + std::chrono::milliseconds(200 + static_cast<int>(i % 800));
                    }
                    continue;
                }
            }
            if (d.connecting) {
                const PostgresPollingStatusType s = PQconnectPoll(d.conn);
                if (s == PGRES_POLLING_OK) {
                    d.connecting = false;
                    PQsetnonblocking(d.conn, 1);
                } else if (s == PGRES_POLLING_FAILED) {
                    if (stats->errors < 3) std::fprintf(stderr, "login: %s", PQerrorMessage(d.conn));
                    d.connecting = false;
                    continue;
                } else {
                    fds[i] = {PQsocket(d.conn), static_cast<short>(s == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
                    continue;
                }
            }
            if (!d.busy && now >= d.next) {
                if (PQsendQuery(d.conn, d.sql.c_str()) == 1) {
                    d.busy = true;
                    d.sent = now;
                } else {
                    ++stats->errors;
                }
                d.next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
            }
            if (d.busy) fds[i] = {PQsocket(d.conn), POLLIN, 0};
        }
        poll(fds.data(), fds.size(), 5);
        for (size_t i = 0; i < desks.size(); ++i) {
            Desk& d = desks[i];
            if (!d.busy || fds[i].revents == 0) continue;
            if (!PQconsumeInput(d.conn)) {
                ++stats->errors;
                d.busy = false;
                continue;
            }
            bool ok = true;
            while (!PQisBusy(d.conn)) {
                PGresult* r = PQgetResult(d.conn);
                if (r == nullptr) {
                    d.busy = false;
                    if (ok) {
                        stats->latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - d.sent).count());
                        if (!d.answeredSinceRestart) {
                            d.answeredSinceRestart = true;
                            ++answered;
                        }
                    } else {
                        ++stats->errors;
                    }
                    break;
                }
                if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                    if (ok && stats->errors < 3) std::fprintf(stderr, "error: %s", PQresultErrorMessage(r));
                    ok = false;
                }
                PQclear(r);
            }
        }
        if (untilAllAnswered && answered == desks.size())
            return std::chrono::duration<double>(Clock::now() - start).count();
    }
    return untilAllAnswered ? -1 : seconds;
}

// Proportional memory of the processes whose command line starts with `name` (kB).
long PssKb(const char* name) {
    long total = 0;
    FILE* p = popen(("pgrep -f '^" + std::string(name) + "'").c_str(), "r");
    if (p == nullptr) return 0;
    for (int pid; std::fscanf(p, "%d", &pid) == 1;) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Pss:", 0) == 0) total += std::atol(line.c_str() + 4);
    }
    pclose(p);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    long records = 10000000, desksWanted = 10000, direct = 1000;
    double seconds = 60, period = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--records") records = std::atol(argv[i + 1]);
        else if (a == "--desks") desksWanted = std::atol(argv[i + 1]);
        else if (a == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (a == "--period") period = std::atof(argv[i + 1]);
        else if (a == "--direct") direct = std::atol(argv[i + 1]);
    }
    // One descriptor per desk; the pooler started from here inherits the limit.
    rlimit nofile{};
    getrlimit(RLIMIT_NOFILE, &nofile);
    nofile.rlim_cur = nofile.rlim_max;
    setrlimit(RLIMIT_NOFILE, &nofile);
    std::printf("open-file limit %lu\n", static_cast<unsigned long>(nofile.rlim_cur));

    PgCluster cluster;
    PgCluster::Options o;
    o.confLines = {"max_connections = " + std::to_string(direct + 100), "shared_buffers = 256MB"};
    if (!cluster.Start(o)) return std::fprintf(stderr, "%s\n", cluster.ErrorText().c_str()), 1;
    cluster.CreateLogin("desk", "bench-pw");
    cluster.Exec("CREATE DATABASE bench OWNER desk");
    const std::string today = cluster.Rows("SELECT to_char(now(), 'YYYYMMDD')")[0][0];
    {
        std::string error, message;
        rdb::pg::ConnPtr c = rdb::pg::Connect(cluster.AdminUri("bench"), 60000, &error);
        if (!c || rdb::pg::EnsureSchema(c.get(), &message) == rdb::pg::InitResult::Failed)
            return std::fprintf(stderr, "%s%s\n", error.c_str(), message.c_str()), 1;
        const auto t = Clock::now();
        // 2,000 services of 1,000 customers; records spread over 100 days ending today.
        const std::string fill =
            "INSERT INTO USER_INFO SELECT 'u' || g, 'customer ' || g, 'pw' FROM generate_series(1, 1000) g;"
            "INSERT INTO SERVICE_INFO (SVC_ID, SVC_NM, USER_ID, SVC_TYPE) SELECT g, 'svc ' || g, 'u' || ((g - 1) / 2 + 1), 1 "
            "FROM generate_series(1, 2000) g;"
            "INSERT INTO RST_INB (SVC_ID, USER_ID, RECV_PHONE, CALLER_ID, DIAL_DATE, DIAL_TIME, IS_CALLBACK, IS_PRINT) "
            "SELECT g % 2000 + 1, 'u' || ((g % 2000) / 2 + 1), '0212345678', '01012345678', "
            "to_char(now() - ((g / 2000) % 100) * interval '1 day', 'YYYYMMDD'), '093000', "
            "CASE WHEN g % 3 = 0 THEN '1' ELSE '0' END, CASE WHEN g % 7 = 0 THEN '1' ELSE '0' END "
            "FROM generate_series(1, " + std::to_string(records) + ") g;"
            "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO desk;";
        if (!rdb::pg::Command(c.get(), fill, &error) || !rdb::pg::Command(c.get(), "VACUUM ANALYZE", &error))
            return std::fprintf(stderr, "%s\n", error.c_str()), 1;
        std::printf("%ld records over 2000 services of 1000 customers in %.0f s\n", records,
                    std::chrono::duration<double>(Clock::now() - t).count());
    }
    auto countSql = [&](long svc) {
        rdb::Translation t;
        std::string error;
        rdb::TranslateToPostgres(sql::NewCountSql(std::to_string(svc), today, today, ""), &t, &error);
        return t.sql;
    };

    PgBouncerProcess pooler;
    if (!pooler.Start(cluster, {"desk"},
                      {"max_client_conn = " + std::to_string(desksWanted + 100), "default_pool_size = 8"}))
        return std::fprintf(stderr, "%s\n", pooler.ErrorText().c_str()), 1;
    const std::string pooled = "postgresql://desk:bench-pw@127.0.0.1:" + std::to_string(pooler.Port()) + "/bench";

    std::vector<Desk> desks(static_cast<size_t>(desksWanted));
    for (size_t i = 0; i < desks.size(); ++i) {
        // What the transport sends: the statement's own limit, then the count.
        desks[i].sql = "SELECT set_config('statement_timeout', '30000', true);" + countSql(static_cast<long>(i % 2000) + 1);
        Begin(desks[i], pooled);
    }
    Stats login;
    auto t0 = Clock::now();
    const double loggedIn = Run(desks, pooled, 600, 1, &login, true);
    std::printf("%zu desks logged in through the pooler in %.1f s (first count answered)\n", desks.size(),
                loggedIn >= 0 ? loggedIn : std::chrono::duration<double>(Clock::now() - t0).count());

    Stats steady;
    Run(desks, pooled, seconds, period, &steady, false);
    steady.Print("desks via pooler");
    std::printf("memory: PostgreSQL %ld kB, pooler %ld kB (proportional set size)\n", PssKb("/usr/lib/postgresql"),
                PssKb(PgBouncerProcess::Program().c_str()));

    // pgbench: the same count, a random service, the same rate and client count.
    {
        std::ofstream script(cluster.Dir() + "/count.sql");
        std::string one = countSql(1);
        const std::string needle = "r.SVC_ID = 1 ";
        const size_t at = one.find(needle);
        if (at != std::string::npos) one.replace(at, needle.size(), "r.SVC_ID = :svc ");
        script << "\\set svc random(1, 2000)\n" << one << ";\n";
    }
    {
        const double rate = static_cast<double>(desks.size()) / period;
        const std::string cmd = "cd " + cluster.Dir() + " && PGPASSWORD=bench-pw " + PgCluster::BinDir() +
                                "/pgbench -n -h 127.0.0.1 -p " + std::to_string(pooler.Port()) +
                                " -U desk -c " + std::to_string(desks.size()) + " -j 1 -R " + std::to_string(rate) +
                                " -T " + std::to_string(static_cast<int>(seconds)) + " -f count.sql -l --log-prefix=pgb bench 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
        Stats floor;
        // Log lines: client tx latency_us script_no time_epoch time_us [schedule_lag]
        FILE* ls = popen(("cat " + cluster.Dir() + "/pgb.*").c_str(), "r");
        for (long c, tx, us, sn, e, eu; std::fscanf(ls, "%ld %ld %ld %ld %ld %ld%*[^\n]", &c, &tx, &us, &sn, &e, &eu) == 6;)
            floor.latencies.push_back(us / 1000.0);
        pclose(ls);
        const size_t failed = out.find("number of failed transactions");
        if (failed != std::string::npos) floor.errors = std::atol(out.c_str() + out.find(':', failed) + 1);
        floor.Print("pgbench via pooler (floor)");
        steady.Print("desks via pooler (again)");
    }

    // The pooler restarts: every desk loses its connection and logs in again.
    for (Desk& d : desks) d.answeredSinceRestart = false;
    pooler.Restart();
    Stats after;
    const double back = Run(desks, pooled, 120, period, &after, true);
    std::printf("after a pooler restart: every desk answered again within %.1f s (%ld errors on the way)\n", back,
                after.errors);
    for (Desk& d : desks) PQfinish(d.conn), d.conn = nullptr;
    pooler.Stop();

    // Straight to the server.
    const std::string straight = "postgresql://desk:bench-pw@127.0.0.1:" + std::to_string(cluster.Port()) + "/bench";
    std::vector<Desk> directDesks(static_cast<size_t>(direct));
    for (size_t i = 0; i < directDesks.size(); ++i) {
        directDesks[i].sql = desks[i % desks.size()].sql;
        Begin(directDesks[i], straight);
    }
    Stats dl;
    Run(directDesks, straight, 600, 1, &dl, true);
    Stats ds;
    Run(directDesks, straight, seconds, period, &ds, false);
    ds.Print("desks straight to server");
    std::printf("memory: PostgreSQL %ld kB with %ld connections\n", PssKb("/usr/lib/postgresql"), direct);
    for (Desk& d : directDesks) PQfinish(d.conn);
    return 0;
}
